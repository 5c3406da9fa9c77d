// The version file an update server publishes, read as the update check reads it.
#include "FuzzSupport.h"

#include "update/VersionFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ktn::fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktn;
    const QString path = fuzz::writeScratch(data, size, QStringLiteral("versiyon.ini"));
    const update::VersionFile v = update::readVersionFile(path);
    if (v.news.size() > update::kMaxNewsLines) abort();
    (void)update::noteLines(v);
    return 0;
}
