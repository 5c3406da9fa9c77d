#pragma once
// What a cell's number format makes of its number, for the .xls and the .xlsx readers alike:
// format codes ("dd.mm.yyyy", "[h]:mm") and the built-in format numbers both file kinds share.
#include <QString>

namespace ktn::sheet {

enum class NumberKind : char { Number, Date, DateTime, Time };

// The first section of the code decides; quoted text and escaped letters do not count.
NumberKind kindOfFormatCode(const QString& code);
// The built-in formats by number (14–17 dates, 22 date and time, 18–21 times, ...).
NumberKind kindOfBuiltinFormat(int id);

} // namespace ktn::sheet
