#pragma once
// The first worksheet of an .xls file, read from its BIFF records: BIFF8 (Excel 97 and later) and
// BIFF5/7 (Excel 5 and 95) inside an OLE compound file, and the bare BIFF2, BIFF3 and BIFF4
// streams of older programs. A formula cell gives the value its program last computed (a FORMULA
// record's result, or the STRING record that follows it for text). Internal to the sheet reader.
#include "SheetReader.h"

#include <vector>

namespace ktn::sheet::detail {

// True when the bytes start a bare BIFF2-4 stream (a BOF record of those versions).
bool looksLikeBareBiff(const QByteArray& head);

// The rows of the first worksheet that hold a cell, in row order. Throws SheetError.
std::vector<SheetRow> readXlsFirstSheet(const QString& path, const SheetLimits& limits);

} // namespace ktn::sheet::detail
