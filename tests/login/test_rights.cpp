// Who may do what: the roles of opduser.accessright, the session the login makes, the empty role
// of an older database, and each guarded command of the core refused for the roles without it.
#include "TestDatabase.h"
#include "TestFiles.h"
#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "db/DbField.h"
#include "db/SqlText.h"
#include "login/LoginCheck.h"
#include "login/PasswordHash.h"
#include "login/Rights.h"
#include "reports/PrintCommands.h"
#include "spreadsheet/ListImport.h"
#include "spreadsheet/RegisterExport.h"
#include "update/UpdateSteps.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ktn;
using login::Right;
using login::Role;

// Lets Role and Right serve as QTest data columns.
Q_DECLARE_METATYPE(login::Role)
Q_DECLARE_METATYPE(login::Right)

class TestRights : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;

    // Every user gets the same password, hashed. The role text is stored as given, including
    // empty.
    void addUser(const QString& login, const QString& accessright) {
        m_dm->ZConnection1.execute(
            QStringLiteral("insert into opduser (loginname, password, accessright) values (%1, %2, %3)")
                .arg(db::quoted(login), db::quoted(login::hashPassword(QStringLiteral("Gizli 1"))),
                     db::quoted(accessright)));
    }
    void addRecord(const QString& tc) {
        m_dm->ZConnection1.execute(
            QStringLiteral("insert into yesil_kart (sbTCKimlikNo, adi_soyadi) values (%1, 'AYŞE')")
                .arg(db::quoted(tc)));
    }

private slots:
    void init() {
        m_db = std::make_unique<TestDatabase>();
        // Each test function gets a fresh database and a data module already connected to it.
        m_dm = m_db->connectedDataModule();
    }
    void cleanup() {
        // The session is process-wide state; clearing it keeps one test's role out of the next.
        login::setCurrentSession({});
        m_dm.reset();
        m_db.reset();
    }

    // The matrix: a table of every right against the three roles.
    void matrix_data() {
        // There are thirteen rights. Yonetici is checked for all of them in matrix(); Kullanici
        // holds seven, SaltOkunur two, and six belong to no role but Yonetici.
        QTest::addColumn<Right>("right");
        QTest::addColumn<bool>("kullanici");
        QTest::addColumn<bool>("saltOkunur");
        QTest::newRow("search") << Right::SearchView << true << true;
        QTest::newRow("print") << Right::Print << true << true;
        QTest::newRow("save") << Right::SaveRecord << true << false;
        QTest::newRow("lookup") << Right::Lookup << true << false;
        QTest::newRow("import") << Right::Import << true << false;
        QTest::newRow("export") << Right::Export << true << false;
        QTest::newRow("backup") << Right::Backup << true << false;
        QTest::newRow("users") << Right::ManageUsers << false << false;
        QTest::newRow("connection settings") << Right::ConnectionSettings << false << false;
        QTest::newRow("report designer") << Right::ReportDesign << false << false;
        QTest::newRow("update install") << Right::UpdateInstall << false << false;
        QTest::newRow("restore") << Right::Restore << false << false;
        QTest::newRow("access log") << Right::AccessLog << false << false;
    }
    void matrix() {
        QFETCH(Right, right);
        QFETCH(bool, kullanici);
        QFETCH(bool, saltOkunur);
        QVERIFY(login::roleMay(Role::Yonetici, right));
        QCOMPARE(login::roleMay(Role::Kullanici, right), kullanici);
        QCOMPARE(login::roleMay(Role::SaltOkunur, right), saltOkunur);
        // Each right the read-only role lacks has a reason text ending in the fixed phrase.
        if (!saltOkunur)
            QVERIFY(login::reasonText(right).endsWith(QStringLiteral("rolündeki kullanıcılara açıktır.")));
    }

    // Empty or blank text reads as Yonetici and is flagged unset. Matching ignores letter case,
    // and unknown text gives the least role, SaltOkunur, without the unset flag.
    void storedRoles_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Role>("role");
        QTest::addColumn<bool>("unset");
        QTest::newRow("empty: an older row") << "" << Role::Yonetici << true;
        QTest::newRow("blanks") << "  " << Role::Yonetici << true;
        QTest::newRow("Yönetici") << "Yönetici" << Role::Yonetici << false;
        QTest::newRow("Kullanıcı, other case") << "KULLANICI" << Role::Kullanici << false;
        QTest::newRow("Salt Okunur") << "Salt Okunur" << Role::SaltOkunur << false;
        QTest::newRow("unknown text: least") << "admin" << Role::SaltOkunur << false;
    }
    void storedRoles() {
        QFETCH(QString, stored);
        QFETCH(Role, role);
        QFETCH(bool, unset);
        // Starts opposite to the expected flag, so the comparison proves roleOfStored writes it
        // either way.
        bool wasUnset = !unset;
        QCOMPARE(login::roleOfStored(stored, &wasUnset), role);
        QCOMPARE(wasUnset, unset);
    }

    // The login makes the session; an administrator hears once per login how many users have no
    // role yet; a clerk does not.
    void loginSetsTheSessionAndTheNotice() {
        addUser(QStringLiteral("eski"), QString());
        addUser(QStringLiteral("katip"), QStringLiteral("Kullanıcı"));
        addUser(QStringLiteral("yonetici"), QStringLiteral("Yönetici"));
        // The role-less user logs in as Yonetici. The notice counts the one user without a role,
        // and the login sets the current session.
        auto r = login::checkLogin(*m_dm, QStringLiteral("eski"), QStringLiteral("Gizli 1"));
        QCOMPARE(r.outcome, login::LoginOutcome::Accepted);
        QCOMPARE(r.role, Role::Yonetici);
        QCOMPARE(r.roleNotice, login::usersWithoutRoleText(1));
        QVERIFY(r.roleNotice.startsWith(QStringLiteral("1 kullanıcının rolü henüz belirlenmemiş")));
        QCOMPARE(login::currentSession().loginName, QStringLiteral("eski"));
        // A clerk gets no notice. may() then answers from the clerk's session.
        r = login::checkLogin(*m_dm, QStringLiteral("katip"), QStringLiteral("Gizli 1"));
        QCOMPARE(r.role, Role::Kullanici);
        QVERIFY(r.roleNotice.isEmpty());
        QCOMPARE(login::currentSession().role, Role::Kullanici);
        QVERIFY(!login::may(Right::ManageUsers));
        // Once the role is set there is nothing to say.
        QVERIFY(login::setUserRole(m_dm->ZConnection1, QStringLiteral("eski"), Role::SaltOkunur));
        r = login::checkLogin(*m_dm, QStringLiteral("yonetici"), QStringLiteral("Gizli 1"));
        QVERIFY(r.roleNotice.isEmpty());
        QVERIFY(!login::setUserRole(m_dm->ZConnection1, QStringLiteral("yok"), Role::Kullanici));
        // A role is never read from a wrong password.
        Role role = Role::Yonetici;
        // A wrong password returns false; the role is compared only after the correct password.
        QVERIFY(
            !login::verifiedRole(m_dm->ZConnection1, QStringLiteral("katip"), QStringLiteral("x"), &role));
        QVERIFY(login::verifiedRole(m_dm->ZConnection1, QStringLiteral("katip"), QStringLiteral("Gizli 1"),
                                    &role));
        QCOMPARE(role, Role::Kullanici);
    }

    // A read-only user cannot change or add a register record through the data module,
    // while a print command that stores its count still prints; a clerk can.
    void registerWritesFollowTheRole() {
        addRecord(QStringLiteral("10000000146"));
        auto& q = m_dm->ZQuery_Yesil_Kart;
        q.setSql(QStringLiteral("select * from yesil_kart"));
        q.open();
        // The refusal comes at post: edit and setting the field go through, then post throws a
        // DbError whose message is the refusal text for SaveRecord.
        login::setCurrentSession({QStringLiteral("okur"), Role::SaltOkunur});
        q.edit();
        q.fieldByName(QStringLiteral("ozel_kod_3"))->setAsString(QStringLiteral("DEĞİŞTİ"));
        try {
            q.post();
            QFAIL("saved");
        } catch (const db::DbError& e) {
            QCOMPARE(e.message(), login::refusalText(Right::SaveRecord, Role::SaltOkunur));
        }
        q.cancel();
        // After cancel the table still holds an empty column.
        QCOMPARE(m_dm->ZConnection1.scalar(QStringLiteral("select ozel_kod_3 from yesil_kart")), QString());
        // The cancellation print stores its count: part of the print, open to every role.
        reports::SearchInputs in{QStringLiteral("Adı Soyadı"), reg::MatchMode::Icinde, QString(), QString()};
        m_dm->ZConnection1.execute(QStringLiteral("update yesil_kart set ysIptalNedeni = 'Vefat'"));
        q.close();
        // The update gives the record a cancellation reason, so reopening with this filter keeps
        // it in the query the print command reads.
        q.setSql(QStringLiteral("select * from yesil_kart where ysIptalNedeni <> ''"));
        q.open();
        // The print returns 1 and writes its count to ozel_kod_1, although the session is
        // read-only.
        QCOMPARE(reports::cancellationCommand(*m_dm, in), 1);
        QCOMPARE(m_dm->ZConnection1.scalar(QStringLiteral("select ozel_kod_1 from yesil_kart")),
                 QStringLiteral("1"));

        // The same open query now saves for a Kullanici session.
        login::setCurrentSession({QStringLiteral("katip"), Role::Kullanici});
        q.edit();
        q.fieldByName(QStringLiteral("ozel_kod_3"))->setAsString(QStringLiteral("DEĞİŞTİ"));
        q.post();
        QCOMPARE(m_dm->ZConnection1.scalar(QStringLiteral("select ozel_kod_3 from yesil_kart")),
                 QStringLiteral("DEĞİŞTİ"));
    }

    // Import, export and the installation refuse a role without the right, and change nothing.
    void guardedCoreCommands() {
        QTemporaryDir dir;
        addRecord(QStringLiteral("10000000146"));
        auto& q = m_dm->ZQuery_Yesil_Kart;
        q.setSql(QStringLiteral("select * from yesil_kart"));
        q.open();
        login::setCurrentSession({QStringLiteral("okur"), Role::SaltOkunur});
        const QString list = dir.filePath(QStringLiteral("liste.csv"));
        test::writeFile(list, "TC;Doktor\n10000000078;Dr. A\n");
        // A refused import reports the refusal text in its result rather than throwing, and adds
        // no rows.
        const spreadsheet::ImportResult imported = spreadsheet::importIdentityList(*m_dm, list);
        QCOMPARE(imported.error, login::refusalText(Right::Import, Role::SaltOkunur));
        QCOMPARE(imported.added, 0);
        const QString xlsx = dir.filePath(QStringLiteral("liste.xlsx"));
        // A refused export throws and leaves no file behind.
        QVERIFY_THROWS_EXCEPTION(spreadsheet::ExportError, spreadsheet::exportRegister(*m_dm, xlsx));
        QVERIFY(!QFile::exists(xlsx));
        login::setCurrentSession({QStringLiteral("katip"), Role::Kullanici});
        // A Kullanici session lacks UpdateInstall, so the installation step throws the refusal
        // text.
        try {
            update::recordAndStartInstaller(*m_dm, 9990000, QStringLiteral("01.01.2030"));
            QFAIL("installed");
        } catch (const db::DbError& e) {
            QCOMPARE(e.message(), login::refusalText(Right::UpdateInstall, Role::Kullanici));
        }
        // Still one register row and no access-log rows, so none of the refused commands wrote
        // anything.
        QCOMPARE(m_dm->ZConnection1.scalar(QStringLiteral("select count(*) from yesil_kart")),
                 QStringLiteral("1"));
        QCOMPARE(m_dm->ZConnection1.scalar(QStringLiteral("select count(*) from erisim_kayitlari")),
                 QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestRights)
#include "test_rights.moc"
