// A backup archive: listed, checked, and extracted into a scratch folder (which is emptied after
// each input). A damaged archive must end in a ZipError, and nothing may land outside the folder.
#include "FuzzSupport.h"

#include "zip/ZipArchive.h"

#include <QDirIterator>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ktn::fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktn;
    const QString archive = fuzz::writeScratch(data, size, QStringLiteral("yedek.zip"));
    const QString dest = fuzz::scratchFolder() + QStringLiteral("/acilan/hedef");
    QDir(fuzz::scratchFolder() + QStringLiteral("/acilan")).removeRecursively();
    try {
        (void)zip::listMembers(archive);
        (void)zip::listFiles(archive);
        zip::checkExtractable(archive, dest);
        (void)zip::extractArchive(archive, dest);
    } catch (const zip::ZipError&) {
    }
    // Only the destination may have been written.
    QDirIterator it(fuzz::scratchFolder() + QStringLiteral("/acilan"),
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p != dest) abort();
    }
    QDir(fuzz::scratchFolder() + QStringLiteral("/acilan")).removeRecursively();
    return 0;
}
