// The data-aware controls over a real query: the grid reads rows as it needs them and finishes in
// idle time, follows the query's current row both ways, filters and searches; the navigator asks
// before deleting and reports a failed save; the editors write the row as typed and show what a
// command writes.
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "ui/DbControls.h"
#include "ui/DbEditors.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace ktn;
using ktn::ui::Prompts;
using Kind = Prompts::Kind;

// Types text as key presses, Turkish letters included.
static void typeText(QWidget* w, const QString& text) {
    // Each character goes as a key click whose key code is left unknown and whose text is the
    // character, so the widget takes it as typed input whatever the keyboard layout.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Every test function shares one database and one data module made in initTestCase; Qt runs the
// slots in the order declared, so the tests that expect all 5000 rows run before the ones that
// update id 1 and delete ids 4 and 21, and those changes stay for the rest.
class TestDataControls : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Holds the connection, the query and the data source that every control here binds to.
    std::unique_ptr<TDataModule1> m_dm;

    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }
    QString sql(const QString& s) { return m_dm->ZConnection1.scalar(s); }
    // Closing first drops the old result, so the grid and editors bound to the data source start
    // over on the new one.
    void reopen(const QString& s) {
        q().close();
        q().setSql(s);
        q().open();
    }
    // Column indexes matter below: 0 is filtered and searched by name, 1 is searched by number, 2
    // is filtered by date; the fourth column's two flags are the reverse of the first three's.
    static QList<ui::DatasetModel::Column> columns() {
        return {{"adi_soyadi", {}, true, false},
                {"sbTCKimlikNo", {}, true, false},
                {"ysTarih", {}, true, false},
                {"sms_gonderildi_mi", {}, false, true}};
    }

private Q_SLOTS:
    // The insert runs once, and the tests read each id as the i it was made from.
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
        // 5000 people; every tenth has an application date in March 2010
        const QString digit =
            "(select 0 d union all select 1 union all select 2 union all select 3 union all select 4 "
            "union all select 5 union all select 6 union all select 7 union all select 8 union all "
            "select 9)";
        // The four digit tables cross-joined give i = 1 + a + 10b + 100c + 1000e, from 1 to 10000,
        // cut to 5000. For i = 30: 30 % 10 = 0 and 30 % 28 = 2, so ysTarih is 2010-03-03; i = 490
        // gives sbTCKimlikNo 00000000490.
        m_dm->ZConnection1.execute(
            "insert into yesil_kart (adi_soyadi, sbTCKimlikNo, ysTarih) "
            "select concat('KİŞİ ', i), lpad(i, 11, '0'), if(i % 10 = 0, date_add('2010-03-01', interval i % "
            "28 day), "
            "null) from (select 1 + a.d + 10 * b.d + 100 * c.d + 1000 * e.d as i from " +
            digit + " a, " + digit + " b, " + digit + " c, " + digit + " e) as x where i <= 5000 order by i");
        // Message boxes then wait for no one: answers are queued with nextAnswer and the texts
        // shown are recorded for the checks.
        Prompts::setScripted(true);
    }
    // The data module, whose connection uses the test database's params, is released before the
    // database.
    void cleanupTestCase() {
        Prompts::setScripted(false);
        m_dm.reset();
        m_db.reset();
    }
    // Each test then counts only the prompts it caused itself.
    void init() { Prompts::clear(); }
    // A queued answer that no question used up fails the test here.
    void cleanup() { QCOMPARE(Prompts::pendingAnswers(), 0); }

    // The grid shows the first rows at once and reads the rest in idle time; the footer count is
    // exact when the last row is in, never by reading everything on open.
    void readsOnDemandAndInIdleTime() {
        ui::DbGrid grid;
        grid.setDataSource(&m_dm->DataSource_Yesil_Kart);
        grid.setColumns(columns());
        grid.setFooterCount("adi_soyadi", "##,# Adet Kayıt");
        // With 500 rows per idle step the reading arrives as several rowsInserted signals, which
        // the check on inserts counts.
        grid.model()->setIdleChunk(500);
        int inserts = 0;
        connect(grid.model(), &QAbstractItemModel::rowsInserted, this, [&] { ++inserts; });
        reopen("select * from yesil_kart");
        QVERIFY(q().fetchedCount() <= 200);
        QVERIFY(grid.model()->rowCount() <= 200);
        QVERIFY(grid.model()->canFetchMore({}));
        // -1 means the total is not known yet, and the footer stays empty until it is.
        QCOMPARE(grid.model()->totalCount(), qint64(-1));
        QCOMPARE(grid.footerText(), QString());
        const int shown = grid.model()->rowCount();
        grid.model()->fetchMore({});
        QVERIFY(grid.model()->rowCount() > shown);
        // QTRY keeps the event loop running, which is what drives the idle reading on to the last
        // row.
        QTRY_COMPARE(grid.model()->totalCount(), qint64(5000));
        QVERIFY(inserts >= 5); // in chunks, the event loop running between them
        QCOMPARE(grid.model()->rowCount(), 5000);
        // "##,#" groups by thousands with the Turkish dot.
        QCOMPARE(grid.footerText(), QStringLiteral("5.000 Adet Kayıt"));
        QVERIFY(!grid.model()->canFetchMore({}));

        // a count known up front shows at once
        reopen("select * from yesil_kart");
        // A known total fills the footer before the rows are read.
        grid.model()->setKnownTotal(5000);
        QCOMPARE(grid.footerText(), QStringLiteral("5.000 Adet Kayıt"));
        // Closing the query empties the grid, and the footer then shows a count of zero rather
        // than nothing.
        q().close();
        QCOMPARE(grid.model()->rowCount(), 0);
        QCOMPARE(grid.footerText(), QStringLiteral("0 Adet Kayıt"));
    }

    void countFormat_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        // With the comma the digits are grouped by three; "# kayıt" has no comma, so 1234567 stays
        // ungrouped.
        QTest::newRow("thousands") << qint64(200000) << "##,# Adet Kayıt"
                                   << "200.000 Adet Kayıt";
        QTest::newRow("small") << qint64(12) << "##,# Adet Kayıt"
                               << "12 Adet Kayıt";
        QTest::newRow("zero") << qint64(0) << "##,# Adet Kayıt"
                              << "0 Adet Kayıt";
        QTest::newRow("no grouping") << qint64(1234567) << "# kayıt"
                                     << "1234567 kayıt";
    }
    void countFormat() {
        QFETCH(qint64, n);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(ui::DbGrid::formatCount(n, format), text);
    }

    void currentRowBothWays() {
        ui::DbGrid grid;
        grid.setDataSource(&m_dm->DataSource_Yesil_Kart);
        grid.setColumns(columns());
        grid.resize(600, 400);
        grid.show();
        reopen("select * from yesil_kart");
        // On open the grid selects the query's first row.
        QCOMPARE(grid.view()->currentIndex().row(), 0);
        grid.view()->setCurrentIndex(grid.model()->index(7, 0));
        QCOMPARE(q().currentRow(), 7);
        q().next();
        QCOMPARE(grid.view()->currentIndex().row(), 8);
        // RecNo counts from 1 and grid rows from 0, so 1500 is row 1499; the grid reads up to it
        // first.
        q().setRecNo(1500); // beyond what the grid has: it follows
        QCOMPARE(grid.view()->currentIndex().row(), 1499);
        // Going to the last record reads every row, so the grid ends with all 5000.
        q().last();
        QCOMPARE(grid.view()->currentIndex().row(), 4999);
        QCOMPARE(grid.model()->rowCount(), 5000);
    }

    // Leaving an edited row saves it first; a save that fails keeps the grid on the row.
    void leavingRowSavesIt() {
        ui::DbGrid grid;
        grid.setDataSource(&m_dm->DataSource_Yesil_Kart);
        grid.setColumns(columns());
        ui::DbEdit edit;
        edit.setDataSource(&m_dm->DataSource_Yesil_Kart);
        // sbDogumYer is not a grid column; the edit alone shows and writes it.
        edit.setFieldName("sbDogumYer");
        grid.show();
        edit.show();
        reopen("select * from yesil_kart where id <= 10 order by id");
        edit.setFocus();
        // Each keystroke writes the field and puts the query into editing.
        typeText(&edit, "ŞİLE");
        QVERIFY(q().isEditing());
        QCOMPARE(q().fieldByName("sbDogumYer")->asString(), QStringLiteral("ŞİLE"));
        // Moving the grid posts the edit before moving. Row 0 is id 1 (ordered by id), so the
        // database then holds ŞİLE for id 1, and row 3 (id 4) shows an empty sbDogumYer.
        grid.view()->setCurrentIndex(grid.model()->index(3, 0));
        QCOMPARE(q().currentRow(), 3);
        QCOMPARE(sql("select sbDogumYer from yesil_kart where id = 1"), QStringLiteral("ŞİLE"));
        QCOMPARE(edit.text(), QString());

        // the row vanished on the server: the save fails, is reported, and the grid stays
        typeText(&edit, "X");
        m_dm->ZConnection1.execute("delete from yesil_kart where id = 4");
        grid.view()->setCurrentIndex(grid.model()->index(5, 0));
        QCOMPARE(Prompts::shownTexts(Kind::Error).size(), 1);
        QCOMPARE(q().currentRow(), 3);
        QVERIFY(q().isEditing());
        // The view can settle back on row 3 only after the event loop runs, hence QTRY.
        QTRY_COMPARE(grid.view()->currentIndex().row(), 3);
        // Cancelling leaves the shared query out of editing for the next tests.
        q().cancel();
    }

    void filters() {
        ui::DbGrid grid;
        grid.setDataSource(&m_dm->DataSource_Yesil_Kart);
        grid.setColumns(columns());
        grid.setFooterCount("adi_soyadi", "##,# Adet Kayıt");
        reopen("select * from yesil_kart");
        auto* m = grid.model();
        // The match ignores letter case by Turkish rules, so "kişi" matches "KİŞİ"; "KİŞİ 12*"
        // catches 12, 120–129 and 1200–1299: 1 + 10 + 100.
        m->setFilter(0, "kişi 12*"); // letter case ignored, Turkish İ
        QCOMPARE(m->rowCount(), 1 + 10 + 100);
        QCOMPARE(grid.footerText(), QStringLiteral("111 Adet Kayıt"));
        // The pattern must match the whole text, so "*99" catches only names ending in 99: 99, 199
        // … 4999, fifty of them.
        m->setFilter(0, "*99");
        QCOMPARE(m->rowCount(), 50);
        m->setFilter(0, QString());
        // The date filter matches the yyyy-mm-dd form while the grid displays dd.mm.yyyy;
        // "2010-03-0*" takes the 1st to the 9th.
        m->setFilter(2, "2010-03-0*"); // dates as yyyy-mm-dd
        const int rows = m->rowCount();
        QVERIFY(rows > 0);
        for (int r = 0; r < rows; ++r)
            QVERIFY(m->data(m->index(r, 2), Qt::DisplayRole).toString().endsWith(".03.2010"));
        QCOMPARE(rows,
                 sql("select count(*) from yesil_kart where ysTarih between '2010-03-01' and '2010-03-09'")
                     .toInt());
        // the grid's rows are the query's rows
        grid.view()->setCurrentIndex(m->index(2, 0));
        // queryRow maps a filtered grid row back to its row in the query.
        QCOMPARE(m->queryRow(2), q().currentRow());
        m->clearFilters();
        QCOMPARE(m->totalCount(), qint64(q().fetchedCount()));
        QCOMPARE(m->rowCount(), q().fetchedCount());
        QVERIFY(ui::DatasetModel::wildcardMatch("a*c", "ABC"));
        QVERIFY(!ui::DatasetModel::wildcardMatch("a*c", "ABCD"));
        QVERIFY(ui::DatasetModel::wildcardMatch("ıI*", "Iı"));
        QVERIFY(!ui::DatasetModel::wildcardMatch("i", "I"));
    }

    void incrementalSearch() {
        ui::DbGrid grid;
        grid.setDataSource(&m_dm->DataSource_Yesil_Kart);
        grid.setColumns(columns());
        grid.resize(600, 300);
        grid.show();
        reopen("select * from yesil_kart");
        grid.view()->setFocus();
        // Typed text moves the query to a row whose column starts with it: "kişi 42" lands on KİŞİ
        // 42, and one more "7" on KİŞİ 427.
        typeText(grid.view(), "kişi 42");
        QCOMPARE(grid.view()->searchText(), QStringLiteral("kişi 42"));
        QCOMPARE(q().fieldByName("adi_soyadi")->asString(), QStringLiteral("KİŞİ 42"));
        typeText(grid.view(), "7");
        QCOMPARE(q().fieldByName("adi_soyadi")->asString(), QStringLiteral("KİŞİ 427"));
        typeText(grid.view(), "x"); // nothing matches: the text stays
        QCOMPARE(grid.view()->searchText(), QStringLiteral("kişi 427"));
        QCOMPARE(q().fieldByName("adi_soyadi")->asString(), QStringLiteral("KİŞİ 427"));
        // in another column
        grid.view()->setCurrentIndex(grid.model()->index(q().currentRow(), 1));
        typeText(grid.view(), "0000000490");
        QCOMPARE(q().fieldByName("sbTCKimlikNo")->asString(), QStringLiteral("00000004900"));
    }

    void navigator() {
        // With the query closed the navigator's buttons are disabled.
        q().close();
        ui::DbNavigator nav;
        nav.setButtons({{ui::DbNavigator::First, "İlk Kayıt"},
                        {ui::DbNavigator::Next, "Sonraki Kayıt"},
                        {ui::DbNavigator::Delete, "Kayıt Sil"},
                        {ui::DbNavigator::Post, "Kaydet"},
                        {ui::DbNavigator::Cancel, "İptal"}});
        nav.setDataSource(&m_dm->DataSource_Yesil_Kart);
        QVERIFY(!nav.button(ui::DbNavigator::Next)->isEnabled());
        // Ids 20–22 give three rows; on the first, First is disabled and Next enabled, and Post is
        // enabled only while editing.
        reopen("select * from yesil_kart where id between 20 and 22 order by id");
        QCOMPARE(nav.button(ui::DbNavigator::Delete)->toolTip(), QStringLiteral("Kayıt Sil"));
        QVERIFY(!nav.button(ui::DbNavigator::First)->isEnabled());
        QVERIFY(nav.button(ui::DbNavigator::Next)->isEnabled());
        QVERIFY(!nav.button(ui::DbNavigator::Post)->isEnabled());
        q().edit();
        QVERIFY(nav.button(ui::DbNavigator::Post)->isEnabled());
        QVERIFY(nav.button(ui::DbNavigator::Cancel)->isEnabled());
        q().cancel();
        // click returns whether the action was carried out.
        QVERIFY(nav.click(ui::DbNavigator::Next));
        QVERIFY(nav.button(ui::DbNavigator::First)->isEnabled());

        // delete asks first; No keeps the row
        Prompts::nextAnswer(false);
        QVERIFY(!nav.click(ui::DbNavigator::Delete));
        QCOMPARE(Prompts::shownTexts(Kind::Question), QStringList{QStringLiteral("Kayıt silinsin mi?")});
        QCOMPARE(sql("select count(*) from yesil_kart where id = 21"), "1");
        Prompts::nextAnswer(true);
        QVERIFY(nav.click(ui::DbNavigator::Delete));
        QCOMPARE(sql("select count(*) from yesil_kart where id = 21"), "0");
        QCOMPARE(q().fieldByName("id")->asString(), QStringLiteral("22"));
    }

    void editors() {
        q().close();
        ui::DbComboBox combo;
        combo.addItems({"VERİLEN", "RED"});
        combo.setDataSource(&m_dm->DataSource_Yesil_Kart);
        combo.setFieldName("ysKarar");
        // A second editor on the same field shows what the first one writes.
        ui::DbEdit copy; // a second editor on the same field
        copy.setDataSource(&m_dm->DataSource_Yesil_Kart);
        copy.setFieldName("ysKarar");
        ui::DbDateEdit date;
        date.setDataSource(&m_dm->DataSource_Yesil_Kart);
        date.setFieldName("ysTarih");
        ui::DbSpinEdit spin;
        spin.setDataSource(&m_dm->DataSource_Yesil_Kart);
        spin.setFieldName("ysKacinciDefaVerildigi");
        // Editors bound to a closed query take no input.
        QVERIFY(copy.isReadOnly()); // closed query: no input
        reopen("select * from yesil_kart where id = 30");
        QVERIFY(!copy.isReadOnly());
        // Id 30's date is 2010-03-03, as worked out in initTestCase.
        QCOMPARE(date.text(), QStringLiteral("03.03.2010"));

        // A user's choice puts the query into editing and writes the field.
        combo.setTextAsUser("RED");
        QVERIFY(q().isEditing());
        QCOMPARE(q().fieldByName("ysKarar")->asString(), QStringLiteral("RED"));
        QCOMPARE(copy.text(), QStringLiteral("RED"));
        // Text not in the list is written as it is.
        combo.setTextAsUser("BEKLEMEDE"); // free text
        QCOMPARE(q().fieldByName("ysKarar")->asString(), QStringLiteral("BEKLEMEDE"));
        q().fieldByName("ysKarar")->setAsString("VERİLEN"); // a command writes: shown at once
        QCOMPARE(combo.currentText(), QStringLiteral("VERİLEN"));
        QCOMPARE(copy.text(), QStringLiteral("VERİLEN"));

        // dates: half typed waits, a whole date is written, empty clears
        date.show();
        date.setFocus();
        date.selectAll();
        // "1.2.20" is not yet a whole date, so the field keeps 03.03.2010; "11" more makes
        // 1.2.2011, written as 01.02.2011.
        typeText(&date, "1.2.20");
        QCOMPARE(q().fieldByName("ysTarih")->asString(), QStringLiteral("03.03.2010"));
        typeText(&date, "11");
        QCOMPARE(q().fieldByName("ysTarih")->asString(), QStringLiteral("01.02.2011"));
        date.selectAll();
        // Deleting every character writes null.
        QTest::keyClick(&date, Qt::Key_Delete);
        QVERIFY(q().fieldByName("ysTarih")->isNull());
        // 31 February is refused: commitPending returns false, one error is shown and the text is
        // cleared.
        typeText(&date, "31.02.2011");
        QVERIFY(!date.commitPending());
        QCOMPARE(Prompts::shownTexts(Kind::Error),
                 QStringList{QStringLiteral("'31.02.2011' geçerli bir tarih değil.")});
        QCOMPARE(date.text(), QString());
        date.setDateAsUser(QDate(2012, 7, 8));
        QCOMPARE(q().fieldByName("ysTarih")->asDate(), QDate(2012, 7, 8));

        // leaving a half-typed date for the next control: the error, the date kept, and exited()
        // only once the focus has moved
        QWidget form;
        // A second date edit on the same field with a line edit after it, so that the focus has
        // somewhere to move.
        auto* formDate = new ui::DbDateEdit(&form);
        formDate->setDataSource(&m_dm->DataSource_Yesil_Kart);
        formDate->setFieldName("ysTarih");
        auto* next = new QLineEdit(&form);
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(formDate);
        layout->addWidget(next);
        form.show();
        // Focus changes are delivered only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QSignalSpy exited(formDate, &ui::DbDateEdit::exited);
        formDate->setFocus();
        formDate->selectAll();
        typeText(formDate, "5.3.201");
        // Takes the earlier prompts so that only the error from leaving is counted.
        Prompts::takeShown();
        next->setFocus();
        QCOMPARE(Prompts::shownTexts(Kind::Error),
                 QStringList{QStringLiteral("'5.3.201' geçerli bir tarih değil.")});
        // The half-typed text gives way to the field's value, 08.07.2012.
        QCOMPARE(formDate->text(), QStringLiteral("08.07.2012"));
        QCOMPARE(exited.count(), 0);
        // exited comes only after the event loop runs, not during the focus change.
        QTRY_COMPARE(exited.count(), 1);
        QCOMPARE(q().fieldByName("ysTarih")->asDate(), QDate(2012, 7, 8));

        // Three steps up write 3 to the field.
        spin.stepBy(3);
        QCOMPARE(q().fieldByName("ysKacinciDefaVerildigi")->asString(), QStringLiteral("3"));
        q().post();
        // The server stores the date as yyyy-mm-dd.
        QCOMPARE(sql("select concat(ysKarar, '|', ysTarih, '|', ysKacinciDefaVerildigi) from yesil_kart "
                     "where id = 30"),
                 QStringLiteral("VERİLEN|2012-07-08|3"));
        // Closing the query empties every bound editor.
        q().close();
        QCOMPARE(combo.currentText(), QString());
        QCOMPARE(date.text(), QString());
    }
};

// QTEST_MAIN, because the tests make and show widgets.
QTEST_MAIN(TestDataControls)
#include "test_data_controls.moc"
