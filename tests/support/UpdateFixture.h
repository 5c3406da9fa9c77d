#pragma once
// What the update's tests share: a test database with the update settings, an update server on
// loopback publishing a signed program file, and a program folder of the test's own with an
// installer script that leaves a mark when it runs.
#include "TestDatabase.h"
#include "TestFiles.h"
#include "codec/TurkishCodec.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "update/UpdateSignature.h"
#include "update/UpdateSteps.h"
#include "update/server/UpdateServer.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <memory>

namespace ktn::test {

struct UpdateFixture {
    TestDatabase db;
    std::unique_ptr<TDataModule1> dm;
    update::UpdateServer server;
    QTemporaryDir dir;
    update::KeyPair key = update::makeKeyPair();
    QByteArray program = QByteArray(300 * 1024, 'p') + "yeni program";

    UpdateFixture() {
        dm = std::make_unique<TDataModule1>();
        dm->ZConnection1.setParams(db.params());
        dm->ZConnection1.connect();
        if (!server.listen()) qFatal("update server: %s", qPrintable(server.errorString()));
        namespace s = data::setting;
        set(s::TANIM_VERSION_INTEGER, QStringLiteral("125"));
        set(s::TANIM_DEFAULT_UPDATE_URL, server.baseUrl());
        set(s::TANIM_GUNCELLEME_DOSYASI, QStringLiteral("guncelle.ini"));
        set(s::TANIM_INDIRILECEK_EXE_ADI, QStringLiteral("KestaneYesilKart"));
        set(s::TANIM_GUNCELLEME_EXE_DOSYASI,
            QStringLiteral("/bin/sh ") + dir.filePath(QStringLiteral("kur.sh")));
        set(s::TANIM_VERSION_UPDATE_TARIHI, QStringLiteral("01.01.2026"));
        set(update::TANIM_GUNCELLEME_ACIK_ANAHTAR, QString::fromLatin1(key.publicKey.toBase64()));
        writeFile(dir.filePath(QStringLiteral("kur.sh")),
                  "#!/bin/sh\necho kuruldu > '" + dir.filePath(QStringLiteral("kuruldu")).toUtf8() + "'\n");
        server.setFile(QStringLiteral("KestaneYesilKart"), program);
    }

    void set(const QString& key, const QString& value) { data::writeSetting(*dm, key, value); }
    QString setting(const QString& key) { return data::readSetting(*dm, key); }

    // The statement the fixture signs for the program file published as this version.
    update::SignedRelease release(const QString& version) const {
        update::SignedRelease r;
        try {
            r.version = update::parseVersion(version, QLocale::c());
        } catch (const update::UpdateError&) {
            r.version = 0; // a version file the check refuses before any signature is read
        }
        r.date = QStringLiteral("01.02.2027");
        r.fileName = QStringLiteral("KestaneYesilKart");
        r.length = program.size();
        r.sha256 = QCryptographicHash::hash(program, QCryptographicHash::Sha256);
        return r;
    }

    // Publishes a version file for the program file, signed with the fixture's key for that
    // version unless a signature is given ("-": none).
    void publish(const QString& version, const QStringList& news = {}, const QString& signature = {}) {
        QString text =
            QStringLiteral("[Guncelle]\r\nGuncel Versiyon=") + version +
            QStringLiteral("\r\nGuncelemeTarihi=01.02.2027\r\nGuncelle=Aciklama\r\nYenilikler=%1\r\n")
                .arg(news.size());
        for (qsizetype i = 0; i < news.size(); ++i)
            text += QStringLiteral("Yeni%1=%2\r\n").arg(i + 1).arg(news[i]);
        const QString sig =
            signature.isEmpty() ? update::signRelease(release(version), key.secretKey) : signature;
        if (sig != QLatin1String("-")) text += QStringLiteral("Imza=") + sig + QStringLiteral("\r\n");
        // Windows-1254 text, as a server publishes it.
        server.setFile(QStringLiteral("guncelle.ini"), codec::toWindows1254(text));
    }

    // The running program's places, inside the test's folder.
    update::UpdatePaths paths() const {
        update::UpdatePaths p;
        p.versionFolder = dir.path() + QLatin1Char('/');
        p.exeYolu = p.versionFolder;
        p.programFile = dir.filePath(QStringLiteral("KestaneYesilKart"));
        return p;
    }
    QString downloadedProgram() const {
        return paths().programDownloadFolder() + QStringLiteral("KestaneYesilKart");
    }
    QString installerMark() const { return dir.filePath(QStringLiteral("kuruldu")); }
};

} // namespace ktn::test
