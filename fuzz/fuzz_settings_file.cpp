// The workstation settings file: every key the programs read, then a write of one key, which
// must read back as written whatever the rest of the file holds.
#include "FuzzSupport.h"

#include "settings/SettingsFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ktn::fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktn;
    const QString path = fuzz::writeScratch(data, size, QStringLiteral("KTN-WIN32.INI"));
    ini::ProfileFile file(path);
    const settings::ConnectionSettings s = settings::readConnectionSettings(file);
    (void)settings::connectionParams(s);
    (void)settings::settingsFileProblem(path);
    for (const QString& key : {settings::key::VT_NETWORK_TYPE, settings::key::AUTO_LOGIN,
                               settings::key::KPS_URL, settings::key::SERVIS_DURDUR, settings::key::EXE_YOLU})
        (void)file.readString(settings::kSection, key, QString());
    (void)file.readInteger(settings::kSection, QStringLiteral("TIMEOUT"), 30);
    const QString value = QStringLiteral("Yeni değer 123");
    file.writeString(settings::kSection, settings::key::DB_SERVER, value);
    if (file.readString(settings::kSection, settings::key::DB_SERVER, QString()) != value) abort();
    return 0;
}
