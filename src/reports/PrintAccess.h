#pragma once
// The access row of a print command (data/AccessLog.h): the single-person sheet and the card name
// the current record's identity number; the listings name the register listing's statement and
// its row count. The statistics form holds counts only and leaves no row. Throws DbError (the
// access log's text) when the row cannot be written: the print does not go on.
#include "PrintCommands.h"

namespace ktn::reports {

// "İptal", "Form", "Karne", "Tek Kişi Adresi", ...: the document as the access log names it.
QString documentName(ReportKind kind);

void logPrint(TDataModule1& dm, ReportKind kind);

} // namespace ktn::reports
