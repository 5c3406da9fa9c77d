// The users and definitions window on a real database: the definitions page shows the "TANIM"
// keys and reloads on page change, users are added and given passwords in the grid (stored as
// hashes, never shown), the grids' errors keep what was typed, one window at a time.
#include "TestDatabase.h"
#include "app/ui/TfrmAnaForm.h"
#include "base/ProgramState.h"
#include "data/DataModule.h"
#include "db/SqlText.h"
#include "login/LoginCheck.h"
#include "login/PasswordHash.h"
#include "login/UserDefinitions.h"
#include "login/ui/TForm1.h"
#include "ui/DbEditGrid.h"
#include "ui/DbNavigator.h"
#include "ui/MessageBoxes.h"

#include <QDir>
#include <QMdiArea>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
using Prompts = ktn::ui::Prompts;

// Every test works on a fresh test database with a data module connected to it. Scripted prompts
// let the tests check that no message appeared.
class TestUsersWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;

    // Opens a new connection for each call and returns the first value. It also runs inserts,
    // whose empty result is ignored.
    QString sql(const QString& statement) {
        db::DbConnection c;
        c.setParams(m_db->params());
        c.connect();
        return c.scalar(statement);
    }
    // fetchAll comes first so rowCount counts every row, not only those already fetched.
    static int rows(ui::DbEditGrid* g) {
        g->model()->fetchAll();
        return g->model()->rowCount();
    }
    // Scans the rows linearly for the login name. It returns an invalid index when the user is
    // absent, which callers check with isValid.
    QModelIndex cellOf(ui::DbEditGrid* g, const QString& login, const QString& field) {
        auto* m = g->model();
        m->fetchAll();
        const int key = m->columnOfField(QStringLiteral("loginname"));
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, key).data().toString() == login) return m->index(r, m->columnOfField(field));
        return {};
    }

private Q_SLOTS:
    void initTestCase() { Prompts::setScripted(true); }
    void init() {
        Prompts::clear();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
    }
    void cleanup() {
        m_dm.reset();
        m_db.reset();
    }

    void definitionsPage() {
        // A key without "TANIM" is added so the page's filter has something to leave out.
        sql(QStringLiteral("insert into sys_var (sys_name, sys_value) values (\"baska_anahtar\", \"1\")"));
        TForm1 w(*m_dm);
        w.show();
        QCOMPARE(w.cxPageControl2->currentWidget(), w.cxTabSheet4);
        QCOMPARE(m_dm->ZQuery_sys_var.sql(), login::kDefinitionsSql);
        // LIKE with %TANIM% matches the key anywhere in the name, which is why the grid check
        // below is case-insensitive.
        const int tanim =
            sql(QStringLiteral("select count(*) from sys_var where sys_name like \"%TANIM%\"")).toInt();
        QVERIFY(tanim > 0);
        QCOMPARE(rows(w.cxGrid2), tanim);
        for (int r = 0; r < tanim; ++r)
            QVERIFY(w.cxGrid2->model()->index(r, 0).data().toString().contains(QStringLiteral("TANIM"),
                                                                               Qt::CaseInsensitive));
        QCOMPARE(w.cxGrid2->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Tanım Adı"));

        // A key added in the grid without "TANIM" is saved, and gone from the page when it loads again.
        w.cxGrid2->setNewRowText(QStringLiteral("sys_name"), QStringLiteral("yerel_ayar"));
        w.cxGrid2->setNewRowText(QStringLiteral("sys_value"), QStringLiteral("x"));
        // Return in the new row saves it.
        QTest::keyClick(w.cxGrid2->newRow(), Qt::Key_Return);
        QCOMPARE(Prompts::takeShown().size(), 0);
        // Right after the save, the new row appears in the grid even though it lacks "TANIM",
        // because the page has not reloaded yet.
        QCOMPARE(rows(w.cxGrid2), tanim + 1);
        sql(QStringLiteral("insert into sys_var (sys_name, sys_value) values (\"TANIM_YENI\", \"2\")"));
        // Switching away and back reloads the page: tanim + 1 rows again, with TANIM_YENI counted
        // and yerel_ayar filtered out.
        w.cxPageControl2->setCurrentWidget(w.cxTabSheet1);
        w.cxPageControl2->setCurrentWidget(w.cxTabSheet4);
        QCOMPARE(rows(w.cxGrid2), tanim + 1); // TANIM_YENI in, yerel_ayar out
        QCOMPARE(sql(QStringLiteral("select sys_value from sys_var where sys_name = \"yerel_ayar\"")),
                 QStringLiteral("x"));
    }

    void userAddedInTheGridLogsIn() {
        // Loads every user into ZQuery_Users before the window opens, so the grid starts with all
        // of them.
        login::loadAllUsers(*m_dm);
        TForm1 w(*m_dm);
        w.show();
        w.cxPageControl2->setCurrentWidget(w.cxTabSheet1);
        const int before = rows(w.cxGrid1);
        w.cxGrid1->setNewRowText(QStringLiteral("loginname"), QStringLiteral("mehmet"));
        w.cxGrid1->setNewRowText(QStringLiteral("name"), QStringLiteral("Mehmet Şahin"));
        w.cxGrid1->setNewRowText(QStringLiteral("password"), QStringLiteral("Gizli-1"));
        // The new row never shows the typed password.
        const int pw = w.cxGrid1->model()->columnOfField(QStringLiteral("password"));
        // The typed password is shown as kMask even before the row is saved.
        QCOMPARE(w.cxGrid1->newRow()->item(0, pw)->text(), ui::EditableDatasetModel::kMask);
        QTest::keyClick(w.cxGrid1->newRow(), Qt::Key_Return);
        QCOMPARE(Prompts::takeShown().size(), 0);
        // A successful save empties the new row for the next entry.
        QVERIFY(w.cxGrid1->newRowEmpty());
        QCOMPARE(rows(w.cxGrid1), before + 1);

        const QString stored =
            sql(QStringLiteral("select password from opduser where loginname = \"mehmet\""));
        QVERIFY2(login::isPasswordHash(stored), qPrintable(stored));
        // Added without a role: a "Kullanıcı", never an administrator by the empty role.
        QCOMPARE(sql(QStringLiteral("select accessright from opduser where loginname = \"mehmet\"")),
                 QStringLiteral("Kullanıcı"));
        const QModelIndex cell = cellOf(w.cxGrid1, QStringLiteral("mehmet"), QStringLiteral("password"));
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), ui::EditableDatasetModel::kMask);
        // The edit role gives an empty string, so an editor never opens holding the stored hash.
        QCOMPARE(cell.data(Qt::EditRole).toString(), QString());
        QCOMPARE(login::checkLogin(*m_dm, QStringLiteral("mehmet"), QStringLiteral("Gizli-1")).outcome,
                 login::LoginOutcome::Accepted);
    }

    void typingIntoThePasswordCellSetsANewPassword() {
        // The plain word "eski" is stored as it is, not as a hash.
        sql(QStringLiteral(
            "insert into opduser (loginname, name, password) values (\"ayse\", \"Ayşe\", \"eski\")"));
        login::loadAllUsers(*m_dm);
        TForm1 w(*m_dm);
        w.show();
        const QModelIndex cell = cellOf(w.cxGrid1, QStringLiteral("ayse"), QStringLiteral("password"));
        QVERIFY(cell.isValid());
        QCOMPARE(cell.data().toString(), ui::EditableDatasetModel::kMask);    // not "eski"
        // Setting an empty text is refused, so clearing the cell never blanks a password.
        QVERIFY(!w.cxGrid1->model()->setData(cell, QString(), Qt::EditRole)); // empty keeps the password
        QVERIFY(w.cxGrid1->model()->setData(cell, QStringLiteral("yeni-parola"), Qt::EditRole));
        // postPending writes the changed cell, and only then is the new password checked against
        // the database.
        QVERIFY(w.cxGrid1->postPending());
        QCOMPARE(login::checkLogin(*m_dm, QStringLiteral("ayse"), QStringLiteral("eski")).outcome,
                 login::LoginOutcome::WrongPassword);
        QCOMPARE(login::checkLogin(*m_dm, QStringLiteral("ayse"), QStringLiteral("yeni-parola")).outcome,
                 login::LoginOutcome::Accepted);
    }

    // An empty required column: the layer's message, the typed values stay, nothing is saved.
    void requiredColumnKeepsTheRow() {
        login::loadAllUsers(*m_dm);
        TForm1 w(*m_dm);
        w.show();
        const QString count = sql(QStringLiteral("select count(*) from opduser"));
        w.cxGrid1->setNewRowText(QStringLiteral("name"), QStringLiteral("Adsız"));
        // Saving fails because loginname, a required column, is empty.
        QVERIFY(!w.cxGrid1->commitNewRow());
        const auto shown = Prompts::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Prompts::Kind::Error);
        QVERIFY(shown.first().text.contains(QStringLiteral("loginname")));
        QCOMPARE(w.cxGrid1->newRowText(QStringLiteral("name")), QStringLiteral("Adsız"));
        // The failed save leaves the dataset out of editing, and the row count in the table is
        // unchanged.
        QVERIFY(!m_dm->ZQuery_Users.isEditing());
        QCOMPARE(sql(QStringLiteral("select count(*) from opduser")), count);
        // The window does not close over it; Esc gives the row up, and then it does.
        QVERIFY(!w.FormClose());
        Prompts::takeShown();
        // Escape throws away the typed row, after which closing is allowed.
        QTest::keyClick(w.cxGrid1->newRow(), Qt::Key_Escape);
        QVERIFY(w.cxGrid1->newRowEmpty());
        QVERIFY(w.FormClose());
    }

    void deleteDoesNotAsk() {
        sql(QStringLiteral("insert into opduser (loginname) values (\"silinecek\")"));
        login::loadAllUsers(*m_dm);
        TForm1 w(*m_dm);
        w.show();
        QVERIFY(m_dm->ZQuery_Users.locate(QStringLiteral("loginname"), QStringLiteral("silinecek")));
        // The navigator's Delete removes the row at once, without a confirmation prompt.
        QVERIFY(w.cxGrid1->navigator()->click(ui::DbNavigator::Delete));
        QCOMPARE(Prompts::takeShown().size(), 0);
        QCOMPARE(sql(QStringLiteral("select count(*) from opduser where loginname = \"silinecek\"")),
                 QStringLiteral("0"));
    }

    // The main window's command: one window, brought to the front, and every user listed each time.
    void mainWindowCommand() {
        QTemporaryDir folder;
        const QString start = QDir::currentPath();
        // The main window reads the settings file from the current folder, so the folder is
        // switched and the file written before it is made.
        QDir::setCurrent(folder.path());
        m_db->writeSettingsFile(folder.path());
        LoginRefused = false;
        sql(QStringLiteral("insert into opduser (loginname) values (\"bir\"), (\"iki\")"));
        {
            TfrmAnaForm main;
            // The users query is narrowed to "bir" alone, so the command has to reload it with
            // kAllUsersSql.
            m_dm->ZQuery_Users.close();
            m_dm->ZQuery_Users.setSql(login::userLookupStatement(QStringLiteral("bir")));
            m_dm->ZQuery_Users.open();
            main.dxBarLargeButton13->trigger();
            TForm1* first = TForm1::instance();
            QVERIFY(first);
            QCOMPARE(m_dm->ZQuery_Users.sql(), login::kAllUsersSql);
            QCOMPARE(rows(first->cxGrid1), sql(QStringLiteral("select count(*) from opduser")).toInt());
            main.dxBarLargeButton13->trigger();
            // A second trigger returns the same instance, with still just one MDI sub-window.
            QCOMPARE(TForm1::instance(), first);
            QCOMPARE(main.mdiArea->subWindowList().size(), 1);
            first->cxButton3->click();
            // The window goes away later, not during the click, so the test polls until instance()
            // is null.
            QTRY_VERIFY(TForm1::instance() == nullptr);
            main.dxBarLargeButton13->trigger();
            QVERIFY(TForm1::instance() && TForm1::instance() != first);
        }
        // The folder is restored only after the main window is destroyed at the end of the block.
        QDir::setCurrent(start);
        QCOMPARE(Prompts::takeShown().size(), 0);
    }
};

QTEST_MAIN(TestUsersWindow)
#include "test_users_window.moc"
