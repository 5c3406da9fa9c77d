// The workbook reader (.xls, .xlsx, .ods, .csv: the format comes from the first bytes), every row
// of the first sheet, twice (rewind). A file it cannot read must end in a SheetError.
#include "FuzzSupport.h"

#include "sheet/SheetReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ktn::fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktn;
    const QString path = fuzz::writeScratch(data, size, QStringLiteral("liste"));
    // Limits scaled to the fuzzer's inputs, so that a blow-up shows within -rss_limit_mb.
    sheet::SheetLimits limits;
    limits.maxSheetXmlBytes = qint64(64) << 20;
    limits.maxSharedStringsBytes = qint64(32) << 20;
    limits.maxPartBytes = qint64(4) << 20;
    limits.maxXlsBytes = qint64(16) << 20;
    limits.maxCellChars = 100'000;
    limits.maxRows = 100'000;
    limits.maxColumns = 1'000;
    try {
        auto reader = sheet::SheetReader::open(path, limits);
        for (int pass = 0; pass < 2; ++pass) {
            sheet::SheetRow row;
            while (reader->next(row)) {
                for (const sheet::CellNote& n : row.notes)
                    (void)sheet::cellNoteText(n);
            }
            reader->rewind();
        }
    } catch (const sheet::SheetError&) {
    }
    return 0;
}
