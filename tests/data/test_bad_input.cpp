// What a person may type into the register's boxes, saved through the register query as the window
// saves it, and into the search box: quotes, backslashes and SQL fragments are stored and searched
// as the characters they are; characters outside the Turkish character set are stored as '?';
// texts longer than their column are cut to it (the full name too); a date out of range is refused
// before anything is sent. The row the server holds afterwards is read back whole: never a
// corrupted or half-saved row.
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "db/SqlText.h"
#include "register/RecordSearch.h"
#include "register/RegisterListing.h"

#include <QtTest>

using namespace ktn;

class TestBadInput : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;

    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }
    QString stored(const QString& column) {
        return m_dm->ZConnection1.scalar(
            QStringLiteral("SELECT %1 FROM yesil_kart ORDER BY id LIMIT 1").arg(column));
    }
    void openAll() {
        q().close();
        q().setSql(QStringLiteral("SELECT * FROM yesil_kart ORDER BY id"));
        q().open();
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_dm = m_db->connectedDataModule();
    }
    void cleanupTestCase() {
        m_dm.reset();
        m_db.reset();
    }
    void init() {
        q().close();
        m_dm->ZConnection1.execute(QStringLiteral("DELETE FROM yesil_kart"));
        m_dm->ZConnection1.execute(QStringLiteral(
            "INSERT INTO yesil_kart SET sbTCKimlikNo = '12345678028', sbAd = 'ESKİ', sbSoyad = 'AD', "
            "adi_soyadi = 'ESKİ AD', ysTarih = '2020-01-02'"));
        openAll();
    }

    void typedTextIsStored_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        const QString sql = QStringLiteral("O'REILLY\\\"; DROP TABLE yesil_kart; -- \\\\' %_");
        QTest::newRow("quotes, backslashes, SQL") << "sbAd" << sql << sql.left(40);
        QTest::newRow("a lone backslash at the end") << "sbSoyad"
                                                     << "KAYA\\"
                                                     << "KAYA\\";
        QTest::newRow("Turkish letters") << "sbAd"
                                         << "ÇĞİÖŞÜ çğıöşü"
                                         << "ÇĞİÖŞÜ çğıöşü";
        QTest::newRow("Greek") << "sbAd"
                               << "ΑΛΦΑ"
                               << "????";
        QTest::newRow("Arabic") << "sbSoyad"
                                << "محمد"
                                << "????";
        QTest::newRow("emoji") << "sbAd"
                               << "AYŞE 😀"
                               << "AYŞE ?";
        QTest::newRow("longer than the column") << "sbAd" << QString(300, u'Ş') << QString(40, u'Ş');
        QTest::newRow("long address") << "ysIkametAdresi" << QString(500, u'x') << QString(80, u'x');
        QTest::newRow("number with letters and spaces") << "sbTCKimlikNo"
                                                        << " 1234 5678A02 "
                                                        << " 1234 5678A02 ";
        QTest::newRow("empty number") << "sbTCKimlikNo"
                                      << ""
                                      << "";
        QTest::newRow("control characters") << "sbSoyad"
                                            << "A\tB\nC"
                                            << "A\tB\nC";
    }
    void typedTextIsStored() {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        q().edit();
        q().fieldByName(column)->setAsString(typed);
        q().post();
        QCOMPARE(stored(column), expected);
        // the rest of the row is whole: one row, the derived full name follows its parts
        QCOMPARE(m_dm->ZConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart")),
                 QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("adi_soyadi")),
                 (stored(QStringLiteral("sbAd")) + u' ' + stored(QStringLiteral("sbSoyad"))).left(40));
        QCOMPARE(stored(QStringLiteral("ysTarih")), QStringLiteral("2020-01-02"));
        // and what the listing shows is what the server holds
        openAll();
        QCOMPARE(q().fieldByName(column)->asString(), expected);
    }

    // A date the server's DATE cannot hold, or no date at all, is refused when typed: nothing is
    // sent, the row keeps its date. Text after a whole date is not part of it: the date is taken,
    // the rest never reaches the statement.
    void typedDates_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("year 999") << "01.01.0999"
                                  << "";
        QTest::newRow("year 10000") << "01.01.10000"
                                    << "";
        QTest::newRow("29 February of a common year") << "29.02.2023"
                                                      << "";
        QTest::newRow("letters") << "bugün"
                                 << "";
        QTest::newRow("SQL alone") << "'; DELETE FROM yesil_kart; --"
                                   << "";
        QTest::newRow("SQL after a date") << "2021-03-04'; DELETE FROM yesil_kart; --"
                                          << "2021-03-04";
        QTest::newRow("year 1000") << "01.01.1000"
                                   << "1000-01-01";
    }
    void typedDates() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        q().edit();
        try {
            q().fieldByName(QStringLiteral("ysTarih"))->setAsString(typed);
            QVERIFY2(!stored.isEmpty(), "accepted");
        } catch (const db::DbError& e) {
            QVERIFY2(stored.isEmpty(), qPrintable(e.message()));
            QCOMPARE(e.kind(), db::DbErrorKind::InvalidValue);
            QVERIFY2(e.message().contains(QStringLiteral("geçerli bir tarih değil")),
                     qPrintable(e.message()));
        }
        q().post();
        QCOMPARE(this->stored(QStringLiteral("ysTarih")),
                 stored.isEmpty() ? QStringLiteral("2020-01-02") : stored);
        QCOMPARE(m_dm->ZConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart")),
                 QStringLiteral("1"));
    }

    // The search box: a typed value is a value, never part of the statement; a backslash is
    // searched for as a character.
    void searchValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("found");
        QTest::newRow("quote and SQL") << "' OR 1=1 -- " << 0;
        QTest::newRow("double quote and SQL") << "\" OR \"\"=\"" << 0;
        QTest::newRow("backslash") << "\\" << 1;
        QTest::newRow("statement end") << "x'; DELETE FROM yesil_kart; --" << 0;
        QTest::newRow("Greek") << "Α" << 0;
    }
    void searchValues() {
        QFETCH(QString, value);
        QFETCH(int, found);
        m_dm->ZConnection1.execute(
            QStringLiteral("INSERT INTO yesil_kart SET sbTCKimlikNo = '2', adi_soyadi = "
                           "'TERS\\\\BÖLÜ'"));
        reg::search(*m_dm, QStringLiteral("Adı Soyadı"), reg::MatchMode::Icinde, value,
                    QStringLiteral("100"));
        QCOMPARE(q().recordCount(), found);
        QCOMPARE(m_dm->ZConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart")),
                 QStringLiteral("2"));
    }
};

QTEST_MAIN(TestBadInput)
#include "test_bad_input.moc"
