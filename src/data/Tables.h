#pragma once
// The fields of the register's tables as the data module's queries declare them: name, type,
// size, display label. The schema script (schema.sql) creates the same columns.
#include "db/DbField.h"

#include <vector>

namespace ktn::data {

const std::vector<db::FieldDef>& yesilKartFields();
const std::vector<db::FieldDef>& basvurularFields();
const std::vector<db::FieldDef>& opduserFields();
const std::vector<db::FieldDef>& sysVarFields();
std::vector<db::FieldDef> withoutLabels(const std::vector<db::FieldDef>& defs);

} // namespace ktn::data
