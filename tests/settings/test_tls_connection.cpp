// Encrypted connections: with DB_TLS "Y" every connection made from the settings file asks for
// TLS and verifies the server's certificate against DB_TLS_CA; a certificate that does not verify
// refuses the connection with a Turkish message.
#include "TestDatabase.h"
#include "base/ConnectionSetup.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "ini/ProfileFile.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;

// m_dir is shared by all tests. settingsWith rewrites the settings file in it for each row before
// the connection settings are read back.
class TestTlsConnection : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    static QString tlsFile(const QString& name) {
        // The TLS files sit under the same KTN_TEST_DB_DIR root as the test server's data folder.
        return QString::fromLocal8Bit(qgetenv("KTN_TEST_DB_DIR")) + QStringLiteral("/tls/") + name;
    }

    // The settings file of the test database, with the encryption keys added.
    settings::ConnectionSettings settingsWith(const TestDatabase& tdb, const QString& tls,
                                              const QString& ca) {
        tdb.writeSettingsFile(m_dir.path());
        // A '/' is added because settingsPathIn inserts no separator. This opens the same file
        // that writeSettingsFile has just written.
        ini::ProfileFile f(settings::settingsPathIn(m_dir.path() + QLatin1Char('/')));
        f.writeString(settings::kSection, settings::key::DB_TLS, tls);
        f.writeString(settings::kSection, settings::key::DB_TLS_CA, ca);
        // The settings are read only after both TLS keys are written, so the returned settings
        // carry them.
        return settings::readConnectionSettings(f);
    }

private Q_SLOTS:
    void initTestCase() {
        // If ca.pem is missing, the whole run stops here rather than failing in every test.
        QVERIFY2(QFile::exists(tlsFile(QStringLiteral("ca.pem"))), "the test server was started without TLS");
    }

    void connects_data() {
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("TLS with the test CA") << "Y"
                                              << "ca.pem" << true;
        // With TLS off the CA is left empty, and an empty row value becomes a null QString.
        QTest::newRow("TLS off") << "N"
                                 << "" << false;
    }
    void connects() {
        QFETCH(QString, tls);
        QFETCH(QString, ca);
        QFETCH(bool, encrypted);
        TestDatabase tdb;
        const auto s = settingsWith(tdb, tls, ca.isEmpty() ? QString() : tlsFile(ca));
        TDataModule1 dm;
        const base::ConnectionTest t = base::testConnection(dm, s);
        QVERIFY2(t.connected, qPrintable(t.text));
        // A non-empty Ssl_cipher in the session status means the session is encrypted.
        const QString cipher =
            dm.ZConnection1.scalar(QStringLiteral("select variable_value from "
                                                  "information_schema.session_status where "
                                                  "variable_name = \"Ssl_cipher\""));
        QCOMPARE(!cipher.isEmpty(), encrypted);
        // The program's own queries run on it as usual.
        dm.ZQuery_sys_var.open();
        QVERIFY(!dm.ZQuery_sys_var.isEmpty());
    }

    void refused_data() {
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("text");
        // This CA did not sign the server's certificate, so verification fails.
        QTest::newRow("a CA that signed nothing")
            << tlsFile(QStringLiteral("other-ca.pem")) << QStringLiteral("şifreli (TLS) bağlantı kurulamadı");
        // This file is never created in m_dir.
        QTest::newRow("CA file missing") << m_dir.path() + QStringLiteral("/yok.pem")
                                         << QStringLiteral("TLS sertifika dosyası (DB_TLS_CA) okunamıyor");
    }
    void refused() {
        QFETCH(QString, ca);
        QFETCH(QString, text);
        TestDatabase tdb;
        const auto s = settingsWith(tdb, QStringLiteral("Y"), ca);
        // Also the sessions the connection opens beside the main one.
        db::DbConnection c;
        // The connection is built straight from the settings rather than through testConnection,
        // so a plain DbConnection must refuse too.
        c.setParams(settings::connectionParams(s));
        try {
            c.connect();
            QFAIL("connected although the certificate does not verify");
        } catch (const db::DbError& e) {
            QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        }
        // After the refusal the connection must not be left half open.
        QVERIFY(!c.isConnected());
    }
};

QTEST_GUILESS_MAIN(TestTlsConnection)
#include "test_tls_connection.moc"
