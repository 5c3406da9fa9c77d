// The register's listings and record search: the statements, the three match modes on a real
// server, values with quotes, backslashes and wildcards, the record limit, and the history of the
// current person.
#include "RegisterFixture.h"
#include "data/ProgramSettings.h"
#include "db/DbError.h"
#include "db/DbQuery.h"
#include "register/RegisterListing.h"

#include <QtTest>

using namespace ktn;
using reg::MatchMode;

// Registers MatchMode as a Qt metatype; without it, QTest::addColumn<MatchMode> and QFETCH cannot
// hold the mode as a data column.
Q_DECLARE_METATYPE(ktn::reg::MatchMode)

class TestRecordSearch : public QObject {
    Q_OBJECT
    RegisterFixture f;
    // Keys of the five people from initTestCase, in insertion order. listings compares the
    // ascending listing to this list, and the descending one to its last two entries reversed.
    QList<qint64> m_ids;

    // Reads the full-name column of every row of the register query, fetching more rows as it
    // goes.
    QStringList names() {
        auto& q = f.dm->ZQuery_Yesil_Kart;
        const int col = q.fieldByName(QStringLiteral("adi_soyadi"))->index();
        QStringList out;
        // When r reaches the rows fetched so far, the short-circuit calls fetchMore for up to 100
        // more. The loop ends only when that returns 0, so rows past the first batch are also
        // read.
        for (int r = 0; r < q.fetchedCount() || q.fetchMore(100) > 0; ++r)
            out << q.text(r, col);
        return out;
    }
    // Same walk as names(), but over the key column, keeping server order so tests can check
    // ordering and limits.
    QList<qint64> ids() {
        auto& q = f.dm->ZQuery_Yesil_Kart;
        const int col = q.fieldByName(QStringLiteral("id"))->index();
        QList<qint64> out;
        for (int r = 0; r < q.fetchedCount() || q.fetchMore(100) > 0; ++r)
            out << q.text(r, col).toLongLong();
        return out;
    }

private Q_SLOTS:
    // Five people whose values test escaping and wildcards: a backslash in one birth place, an
    // underscore in a decision number, a percent sign in a card number and double quotes in a
    // surname.
    void initTestCase() {
        f.start();
        m_ids << f.person("12345678950", "ALİ", "VELİ", {{"sbDogumYer", "KASTAMONU"}, {"ysDosyaNo", "D-1"}});
        m_ids << f.person("12345678951", "ALİYE", "KAYA", {{"sbDogumYer", "A\\B"}});
        m_ids << f.person("12345678960", "VELİ", "ALİ", {{"ysKararNo", "K_1"}});
        m_ids << f.person("22222222222", "AYŞE", "\"ÇALIŞKAN\"", {{"ysKarneNo", "100%"}});
        m_ids << f.person("33333333333", "MEHMET", "YILMAZ",
                          {{"ysKarneNo", "1005"}, {"ysDefterSiraNo", "7"}});
        // History rows: two for the first identity number, one for 22222222222 and none for the
        // others; history() expects exactly these counts.
        f.insert("yesil_kart_basvurular", {{"sbTCKimlikNo", "12345678950"}, {"ysDosyaNo", "ESKİ-1"}});
        f.insert("yesil_kart_basvurular", {{"sbTCKimlikNo", "12345678950"}, {"ysDosyaNo", "ESKİ-2"}});
        f.insert("yesil_kart_basvurular", {{"sbTCKimlikNo", "22222222222"}, {"ysDosyaNo", "ESKİ-3"}});
    }
    void cleanupTestCase() { f.stop(); }

    // Checks the text of the statements. The caption picks the column, the limit text is trimmed
    // (" 50 " gives limit 50), and exact mode passes % and _ through unescaped.
    void statements() {
        QCOMPARE(*reg::searchStatement("Adı Soyadı", MatchMode::Icinde, "ALİ", "1000"),
                 QStringLiteral("SELECT * FROM yesil_kart WHERE adi_soyadi LIKE \"%ALİ%\" limit 1000"));
        QCOMPARE(*reg::searchStatement("TC Kimlik No", MatchMode::Baslayan, "123", " 50 "),
                 QStringLiteral("SELECT * FROM yesil_kart WHERE sbTCKimlikNo LIKE \"123%\" limit 50"));
        QCOMPARE(*reg::searchStatement("Doğum Yeri", MatchMode::Aynen, "A%B_C", "0"),
                 QStringLiteral("SELECT * FROM yesil_kart WHERE sbDogumYer LIKE \"A%B_C\" limit 0"));
        // Tüm Kayıtlar ignores mode, value and limit, so even the invalid limit "12a" gives the
        // bare select.
        QCOMPARE(*reg::searchStatement("Tüm Kayıtlar", MatchMode::Aynen, "x", "12a"),
                 QStringLiteral("SELECT * FROM yesil_kart"));
        // a quote or a backslash stays inside the literal
        QCOMPARE(reg::matchText(MatchMode::Icinde, "a\"b\\c", "5"),
                 QStringLiteral("LIKE \"%a\\\"b\\\\\\\\c%\" limit 5"));
        // A caption outside the search fields gives no statement at all, not one on a default
        // column.
        QVERIFY(!reg::searchStatement("Adres", MatchMode::Icinde, "x", "5"));
        QCOMPARE(reg::searchFields().size(), 10);
        // The history statement escapes a quote in the identity number the same way the search
        // value is escaped.
        QCOMPARE(reg::historyStatement("1\"2"),
                 QStringLiteral("Select * from yesil_kart_basvurular where sbTCKimlikNo=\"1\\\"2\""));
        // Artan orders by key ascending and Azalan descending; any other text leaves out the order
        // clause but keeps the limit.
        QCOMPARE(reg::limitedListingStatement("2000", "Artan"),
                 QStringLiteral("Select * from yesil_kart  order by id asc limit 2000"));
        QCOMPARE(reg::limitedListingStatement("3", "Azalan"),
                 QStringLiteral("Select * from yesil_kart  order by id desc limit 3"));
        QCOMPARE(reg::limitedListingStatement("3", "başka"),
                 QStringLiteral("Select * from yesil_kart  limit 3"));
    }

    // Only plain digits, optionally with blanks around them, are a limit. A sign, a decimal or
    // grouping separator, trailing text, or a value past the quint64 range is refused.
    void limitText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint64>("value");
        QTest::newRow("0") << "0" << true << quint64(0);
        QTest::newRow("2000") << "2000" << true << quint64(2000);
        QTest::newRow("blanks around") << " 2000 " << true << quint64(2000);
        QTest::newRow("empty") << "" << false << quint64(0);
        QTest::newRow("12a") << "12a" << false << quint64(0);
        QTest::newRow("negative") << "-1" << false << quint64(0);
        QTest::newRow("sign") << "+5" << false << quint64(0);
        QTest::newRow("fraction") << "1.5" << false << quint64(0);
        QTest::newRow("grouped") << "2.000" << false << quint64(0);
        QTest::newRow("statement after it") << "1; drop table yesil_kart" << false << quint64(0);
        QTest::newRow("too large") << "99999999999999999999999" << false << quint64(0);
    }
    // A valid row must return its value without throwing. An invalid row must throw DbError with
    // the fixed message; if it returned instead, QVERIFY(valid) fails.
    void limitText() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint64, value);
        try {
            QCOMPARE(reg::parseRecordLimit(text), value);
            QVERIFY(valid);
        } catch (const db::DbError& e) {
            QVERIFY(!valid);
            QCOMPARE(e.message(), QStringLiteral("Kayıt limiti bir tam sayı olmalıdır."));
        }
    }

    // Expected full names per search; both lists are sorted before comparing, so only the set
    // found matters here.
    void search_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<MatchMode>("mode");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QStringList>("found");
        const QString all = "1000";
        QTest::newRow("starts with ALİ")
            << "Adı Soyadı" << MatchMode::Baslayan << "ALİ" << all << QStringList{"ALİ VELİ", "ALİYE KAYA"};
        QTest::newRow("contains ALİ") << "Adı Soyadı" << MatchMode::Icinde << "ALİ" << all
                                      << QStringList{"ALİ VELİ", "ALİYE KAYA", "VELİ ALİ"};
        QTest::newRow("exactly ALİ VELİ")
            << "Adı Soyadı" << MatchMode::Aynen << "ALİ VELİ" << all << QStringList{"ALİ VELİ"};
        // Exact mode is a whole-value LIKE: ALİ on the first-name column matches ALİ but not
        // ALİYE.
        QTest::newRow("exactly is a pattern, not a prefix")
            << "Adı" << MatchMode::Aynen << "ALİ" << all << QStringList{"ALİ VELİ"};
        QTest::newRow("exactly an identity number")
            << "TC Kimlik No" << MatchMode::Aynen << "12345678950" << all << QStringList{"ALİ VELİ"};
        // The underscore matches any one character: 12345678950 and 12345678951 match, 12345678960
        // does not.
        QTest::newRow("exactly with _ for the last digit")
            << "TC Kimlik No" << MatchMode::Aynen << "1234567895_" << all
            << QStringList{"ALİ VELİ", "ALİYE KAYA"};
        // Surnames containing A: KAYA, ALİ, "ÇALIŞKAN" and YILMAZ; VELİ has no A.
        QTest::newRow("% typed matches anything")
            << "Soyadı" << MatchMode::Aynen << "%A%" << all
            << QStringList{"ALİYE KAYA", "VELİ ALİ", "AYŞE \"ÇALIŞKAN\"", "MEHMET YILMAZ"};
        QTest::newRow("a value with double quotes")
            << "Adı Soyadı" << MatchMode::Icinde << "\"ÇALIŞKAN\"" << all << QStringList{"AYŞE \"ÇALIŞKAN\""};
        QTest::newRow("one double quote")
            << "Soyadı" << MatchMode::Baslayan << "\"" << all << QStringList{"AYŞE \"ÇALIŞKAN\""};
        QTest::newRow("a backslash") << "Doğum Yeri" << MatchMode::Aynen << "A\\B" << all
                                     << QStringList{"ALİYE KAYA"};
        // K_1 is found because the underscore, left as a wildcard, also matches the literal
        // underscore stored in the data.
        QTest::newRow("Karar No with _ literal in data")
            << "Karar No" << MatchMode::Aynen << "K_1" << all << QStringList{"VELİ ALİ"};
        QTest::newRow("Karne No starts with 100") << "Karne No" << MatchMode::Baslayan << "100" << all
                                                  << QStringList{"AYŞE \"ÇALIŞKAN\"", "MEHMET YILMAZ"};
        QTest::newRow("Dosya No") << "Dosya No" << MatchMode::Icinde << "D-" << all
                                  << QStringList{"ALİ VELİ"};
        QTest::newRow("Defter Sıra No")
            << "Defter Sıra No" << MatchMode::Aynen << "7" << all << QStringList{"MEHMET YILMAZ"};
        QTest::newRow("Doğum Yeri") << "Doğum Yeri" << MatchMode::Baslayan << "KAST" << all
                                    << QStringList{"ALİ VELİ"};
        QTest::newRow("limit 0 lists nothing") << "Adı Soyadı" << MatchMode::Icinde << "ALİ"
                                               << "0" << QStringList{};
        QTest::newRow("limit 1") << "Adı Soyadı" << MatchMode::Baslayan << "MEHMET"
                                 << "1" << QStringList{"MEHMET YILMAZ"};
        QTest::newRow("all records ignore value, mode and limit")
            << "Tüm Kayıtlar" << MatchMode::Aynen << "yok"
            << "12a"
            << QStringList{"ALİ VELİ", "ALİYE KAYA", "VELİ ALİ", "AYŞE \"ÇALIŞKAN\"", "MEHMET YILMAZ"};
    }
    // Runs the search through the data module, then compares sorted names; order is covered by
    // sameRowsAsThePlainStatement.
    void search() {
        QFETCH(QString, caption);
        QFETCH(MatchMode, mode);
        QFETCH(QString, value);
        QFETCH(QString, limit);
        QFETCH(QStringList, found);
        reg::search(*f.dm, caption, mode, value, limit);
        QStringList got = names();
        got.sort();
        found.sort();
        QCOMPARE(got, found);
    }

    // A bad limit is refused before anything is sent: the listing stays as it was.
    void badLimitLeavesListing_data() {
        QTest::addColumn<QString>("limit");
        QTest::newRow("empty") << "";
        QTest::newRow("12a") << "12a";
    }
    // First a valid search, keeping its rows and the stored limit setting. Then both the search
    // and the limited listing are tried with the bad limit. Each must throw the whole-number
    // message, leave the query open with the same rows and leave the stored limit unchanged.
    void badLimitLeavesListing() {
        QFETCH(QString, limit);
        reg::search(*f.dm, "Adı Soyadı", MatchMode::Baslayan, "ALİ", "1000");
        const QStringList before = names();
        const QString storedLimit = data::readSetting(*f.dm, data::setting::kayit_limiti);
        for (int i = 0; i < 2; ++i) {
            try {
                if (i == 0)
                    reg::search(*f.dm, "Adı Soyadı", MatchMode::Icinde, "E", limit);
                else
                    reg::listWithLimit(*f.dm, limit, "Artan");
                QFAIL("a bad limit was accepted");
            } catch (const db::DbError& e) {
                QCOMPARE(e.message(), reg::kLimitNotWholeNumber);
            }
            QVERIFY(f.dm->ZQuery_Yesil_Kart.isOpen());
            QCOMPARE(names(), before);
        }
        QCOMPARE(data::readSetting(*f.dm, data::setting::kayit_limiti), storedLimit);
    }

    // Each listing's count is checked with countNow. listWithLimit also stores its limit and order
    // as settings, which readRegisterSettings reads back.
    void listings() {
        QCOMPARE(reg::countNow(*f.dm, reg::listAll(*f.dm)), qint64(5));
        QCOMPARE(ids().size(), 5);

        QCOMPARE(reg::countNow(*f.dm, reg::listWithLimit(*f.dm, "2000", "Artan")), qint64(5));
        QCOMPARE(data::readSetting(*f.dm, data::setting::kayit_limiti), QStringLiteral("2000"));
        QCOMPARE(data::readSetting(*f.dm, data::setting::kayit_limiti_siralama), QStringLiteral("Artan"));
        QCOMPARE(ids(), m_ids);

        // Limit 2, descending: the two newest keys, MEHMET then AYŞE, i.e. m_ids[4] then m_ids[3].
        QCOMPARE(reg::countNow(*f.dm, reg::listWithLimit(*f.dm, "2", "Azalan")), qint64(2));
        QCOMPARE(ids(), (QList<qint64>{m_ids[4], m_ids[3]}));
        QCOMPARE(data::readSetting(*f.dm, data::setting::kayit_limiti_siralama), QStringLiteral("Azalan"));

        // Limit 0 lists nothing but is still stored as the limit setting.
        QCOMPARE(reg::countNow(*f.dm, reg::listWithLimit(*f.dm, "0", "Azalan")), qint64(0));
        QVERIFY(f.dm->ZQuery_Yesil_Kart.isEmpty());
        QCOMPARE(data::readSetting(*f.dm, data::setting::kayit_limiti), QStringLiteral("0"));

        const auto s = reg::readRegisterSettings(*f.dm);
        QCOMPARE(s.kayitLimiti, QStringLiteral("0"));
        QCOMPARE(s.kayitLimitiSiralama, QStringLiteral("Azalan"));
        // The province code comes from the TANIM_IL_KODU setting, so writing "037" there is what
        // readRegisterSettings returns.
        data::writeSetting(*f.dm, data::setting::TANIM_IL_KODU, "037");
        QCOMPARE(reg::readRegisterSettings(*f.dm).ilKodu, QStringLiteral("037"));
    }

    // loadHistory fills the application query with the history rows of the current register
    // record's identity number.
    void history() {
        auto& h = f.dm->ZQuery_Yesil_Kart_Basvurular;
        reg::search(*f.dm, "TC Kimlik No", MatchMode::Aynen, "12345678950", "10");
        QVERIFY(reg::loadHistory(*f.dm));
        QCOMPARE(h.recordCount(), 2);
        reg::search(*f.dm, "TC Kimlik No", MatchMode::Aynen, "22222222222", "10");
        QVERIFY(reg::loadHistory(*f.dm));
        QCOMPARE(h.recordCount(), 1);
        QCOMPARE(h.fieldByName("ysDosyaNo")->asString(), QStringLiteral("ESKİ-3"));
        // an empty result: the history of the empty identity number
        reg::search(*f.dm, "TC Kimlik No", MatchMode::Aynen, "0", "10");
        QVERIFY(reg::loadHistory(*f.dm));
        QCOMPARE(h.recordCount(), 0);
        // With the register query closed there is no current record, so loadHistory returns false.
        f.dm->ZQuery_Yesil_Kart.close();
        QVERIFY(!reg::loadHistory(*f.dm));
    }

    // A search reads keys from the column's index or from the first rows of the table, then the
    // rows by key: it finds exactly the rows, in the order and up to the limit, that its statement
    // finds in a table without those indexes (the register as it was).
    void sameRowsAsThePlainStatement_data() {
        // Rows run against the 600 generated records as well as the five from initTestCase, so
        // limits are actually reached.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<MatchMode>("mode");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("limit");
        QTest::newRow("contains, limit reached") << "Adı Soyadı" << MatchMode::Icinde << "YILMAZ"
                                                 << "25";
        QTest::newRow("contains, under the limit") << "Adı Soyadı" << MatchMode::Icinde << "ŞİMŞEK"
                                                   << "1000";
        QTest::newRow("Turkish letter case") << "Soyadı" << MatchMode::Icinde << "şimşek"
                                             << "1000";
        QTest::newRow("dotted i") << "Adı" << MatchMode::Baslayan << "ali"
                                  << "1000";
        QTest::newRow("dotless ı") << "Adı" << MatchMode::Icinde << "ılı"
                                   << "1000";
        QTest::newRow("starts with, limit reached") << "Soyadı" << MatchMode::Baslayan << "K"
                                                    << "7";
        QTest::newRow("exactly") << "Doğum Yeri" << MatchMode::Aynen << "KASTAMONU"
                                 << "1000";
        QTest::newRow("exactly with _") << "Dosya No" << MatchMode::Aynen << "D-1_"
                                        << "1000";
        QTest::newRow("found nowhere") << "Karar No" << MatchMode::Icinde << "QQQ"
                                       << "1000";
        QTest::newRow("Karne No") << "Karne No" << MatchMode::Icinde << "7"
                                  << "1000";
        QTest::newRow("Defter Sıra No") << "Defter Sıra No" << MatchMode::Baslayan << "1"
                                        << "30";
        QTest::newRow("TC Kimlik No") << "TC Kimlik No" << MatchMode::Icinde << "55"
                                      << "1000";
        QTest::newRow("limit 0") << "Adı Soyadı" << MatchMode::Icinde << "A"
                                 << "0";
    }
    // Compares reg::search with its own statement run on an unindexed copy of the table, key by
    // key and in order.
    void sameRowsAsThePlainStatement() {
        QFETCH(QString, caption);
        QFETCH(MatchMode, mode);
        QFETCH(QString, value);
        QFETCH(QString, limit);
        // 5 rows from initTestCase plus the 600 below make 605, so the filling and the copy happen
        // only on the first data row.
        if (f.sql("select count(*) from yesil_kart") != QLatin1String("605")) {
            const QStringList ads = {"ALİ", "ALI", "ALIŞ", "ayşe", "KILIÇ", "Ali", "MEHMET"};
            const QStringList soyads = {"YILMAZ", "ŞİMŞEK", "şimşek", "KAYA", "KILIÇ", "SİMSEK", "ÖZ"};
            const QStringList places = {"KASTAMONU", "kastamonu", "ANKARA", "İZMİR"};
            QStringList rows;
            // The name cycles every row, the surname every three rows and the birth place every
            // five. For i = 4: KILIÇ ŞİMŞEK, KASTAMONU, number 30000000044, D-4, K4, card 4,
            // ledger 4.
            for (int i = 0; i < 600; ++i) {
                const QString ad = ads[i % ads.size()], soyad = soyads[(i / 3) % soyads.size()];
                rows << QStringLiteral(
                            "(\"%1\", \"%2\", \"%3\", \"%4\", \"%5\", \"D-%6\", \"K%7\", \"%8\", \"%9\")")
                            .arg(30000000000LL + i * 11)
                            .arg(ad, soyad, ad + QLatin1Char(' ') + soyad, places[(i / 5) % places.size()])
                            .arg(i % 23)
                            .arg(i % 17)
                            .arg(i % 31)
                            .arg(i % 13);
            }
            f.exec(
                QStringLiteral("insert into yesil_kart (sbTCKimlikNo, sbAd, sbSoyad, adi_soyadi, sbDogumYer, "
                               "ysDosyaNo, ysKararNo, ysKarneNo, ysDefterSiraNo) values ") +
                rows.join(QLatin1Char(',')));
            // The copy is remade so a table left from an earlier run cannot hold other rows.
            // CREATE TABLE ... AS SELECT copies the rows without the indexes, in key order.
            f.exec(QStringLiteral("drop table if exists plain_kart"));
            f.exec(QStringLiteral(
                "create table plain_kart engine=InnoDB as select * from yesil_kart order by id"));
        }
        // The same WHERE and limit are kept; only the table and the selected column change, so the
        // copy answers the plain statement.
        QString plain = *reg::searchStatement(caption, mode, value, limit);
        plain.replace(QStringLiteral("SELECT * FROM yesil_kart"),
                      QStringLiteral("SELECT id FROM plain_kart"));
        // A separate query on the same connection, so the register query is first touched by
        // reg::search.
        db::DbQuery q(QStringLiteral("plain"), &f.dm->ZConnection1);
        q.setSql(plain);
        q.open();
        QList<qint64> expected;
        for (q.first(); !q.eof(); q.next())
            expected << q.field(0)->asInteger();
        reg::search(*f.dm, caption, mode, value, limit);
        QCOMPARE(ids(), expected);
        // The register query still reports the plain search statement as its SQL, whatever way the
        // rows were read.
        QCOMPARE(f.dm->ZQuery_Yesil_Kart.sql(), *reg::searchStatement(caption, mode, value, limit));
    }
};

// Runs the test slots in declaration order with a core application and no GUI. The 605-row check
// at the top of sameRowsAsThePlainStatement relies on this order.
QTEST_GUILESS_MAIN(TestRecordSearch)
#include "test_record_search.moc"
