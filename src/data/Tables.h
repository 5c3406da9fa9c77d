#pragma once
// The register's tables, declared once: each column's name, type, size, display label, whether
// a value is required, and where the table's grid shows it. The data module's field lists, the
// windows' grid columns and the application columns a history row keeps are all derived from
// here; the schema script (schema.sql) creates the same columns, which a test compares with
// what the server reports.
#include "db/DbField.h"

#include <QString>

#include <vector>

namespace ktn::data {

struct ColumnDecl {
    const char* name;
    db::FieldType type;
    int size;          // characters of a text column
    const char* label; // UTF-8; nullptr: the name is shown
    bool required;
    int grid = 0;      // place in the table's grid, from 1; 0: not in it
    int width = 0;     // that grid column's width in pixels; 0: the grid's default
    bool field = true; // declared as a field of the data module's query (its own keys are not)
};

struct TableDecl {
    const char* name;
    std::vector<ColumnDecl> columns;
    // The column of that name (letter case ignored), or nullptr.
    const ColumnDecl* find(QAnyStringView column) const;
};

const TableDecl& yesilKartTable();
const TableDecl& basvurularTable();
const TableDecl& opduserTable();
const TableDecl& sysVarTable();
const TableDecl& bilgilerTable();
const TableDecl& degisiklikGecmisiTable();
// The import's group marks (RegisterWriter).
const TableDecl& aktarimGrubuTable();
// The access log (AccessLog.h).
const TableDecl& erisimKayitlariTable();
const std::vector<const TableDecl*>& allTables();

// The fields a query over the table declares, in the table's order.
std::vector<db::FieldDef> fieldDefs(const TableDecl& table, bool withLabels = true);

struct GridColumn {
    QString fieldName;
    int width; // 0: the grid's default
};
// The table's grid columns in their order.
std::vector<GridColumn> gridColumns(const TableDecl& table);

const std::vector<db::FieldDef>& yesilKartFields();
const std::vector<db::FieldDef>& basvurularFields();
const std::vector<db::FieldDef>& opduserFields();
const std::vector<db::FieldDef>& sysVarFields();
std::vector<db::FieldDef> withoutLabels(const std::vector<db::FieldDef>& defs);

} // namespace ktn::data
