// The restore's administrator check against the users table of the settings file's database:
// only a user whose role is "Yönetici" (or empty, on an older database) with the right password.
#include "TestDatabase.h"
#include "backup/RestoreRight.h"
#include "db/SqlText.h"
#include "login/PasswordHash.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;

// Each row builds its own database and settings file, inserts four users who share one password,
// and asks restoreRefusal about one login.
class TestRestoreRight : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void check_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal"); // empty: allowed; else the start of the message
        QTest::newRow("administrator") << "yonetici"
                                       << "Gizli 1"
                                       << "";
        QTest::newRow("no role yet") << "eski"
                                     << "Gizli 1"
                                     << "";
        QTest::newRow("clerk") << "katip"
                               << "Gizli 1"
                               << "Yedekten geri dönme yalnızca";
        QTest::newRow("read-only") << "okur"
                                   << "Gizli 1"
                                   << "Yedekten geri dönme yalnızca";
        // The password check is case-sensitive, and a wrong password gets the same message as an
        // unknown user.
        QTest::newRow("wrong password") << "yonetici"
                                        << "gizli 1"
                                        << "Kullanıcı adı ya da şifre yanlış";
        QTest::newRow("unknown user") << "kimse"
                                      << "Gizli 1"
                                      << "Kullanıcı adı ya da şifre yanlış";
        // An empty login gets its own message, different from the one for a wrong login.
        QTest::newRow("no login") << ""
                                  << ""
                                  << "Yedekten dönmek için bir yönetici girişi gerekir";
    }
    void check() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        TestDatabase db;
        QTemporaryDir dir;
        // restoreRefusal is handed the Ayarlar/KTN-WIN32.INI path under this folder, so
        // writeSettingsFile must have put the settings there.
        db.writeSettingsFile(dir.path());
        db::DbConnection c;
        c.setParams(db.params());
        c.connect();
        // All four users share the hash of "Gizli 1", so with the right password only accessright
        // decides: Yönetici and an empty role pass, Kullanıcı and Salt Okunur are refused.
        const QString hash = login::hashPassword(QStringLiteral("Gizli 1"));
        for (const auto& [name, role] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"yonetici", "Yönetici"}, {"eski", ""}, {"katip", "Kullanıcı"}, {"okur", "Salt Okunur"}})
            c.execute(
                QStringLiteral("insert into opduser (loginname, password, accessright) values (%1, %2, %3)")
                    .arg(db::quoted(QString::fromUtf8(name)), db::quoted(hash),
                         db::quoted(QString::fromUtf8(role))));
        const QString why =
            backup::restoreRefusal(dir.filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI")), login, password);
        // Allowed means why equals QString(); a refusal is matched only by its start, so the rest
        // of the message may vary.
        if (refusal.isEmpty())
            QCOMPARE(why, QString());
        else
            QVERIFY2(why.startsWith(refusal), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TestRestoreRight)
#include "test_restore_right.moc"
