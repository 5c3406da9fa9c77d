// Whole numbers in Turkish words, the cut where the cancellation print stores them, and the date
// formatter.
#include "codec/TurkishCodec.h"
#include "data/Tables.h"
#include "db/DbField.h"
#include "register/PergelSysUtil.h"
#include "register/TurkishWords.h"

#include <QtTest>

using namespace ktn;

// Checks the number-to-words conversion, the cut applied when those words are stored in a
// fifteen-character field, and the date formatter.
class TestTurkishText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Words are joined with no spaces. Any fraction is dropped, so 12.4 gives "ONİKİ".
    void words_data() {
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("words");
        QTest::newRow("0") << 0.0 << "SIFIR";
        QTest::newRow("1") << 1.0 << "BİR";
        QTest::newRow("10") << 10.0 << "ON";
        QTest::newRow("11") << 11.0 << "ONBİR";
        QTest::newRow("12") << 12.0 << "ONİKİ";
        QTest::newRow("99") << 99.0 << "DOKSANDOKUZ";
        QTest::newRow("100") << 100.0 << "YÜZ";
        QTest::newRow("115") << 115.0 << "YÜZONBEŞ";
        QTest::newRow("200") << 200.0 << "İKİYÜZ";
        QTest::newRow("999") << 999.0 << "DOKUZYÜZDOKSANDOKUZ";
        // A thousand alone is "BİN", not "BİRBİN", while 101000 and 1001000 keep "BİR" and "BİN"
        // as separate parts. A million is "BİRMİLYON".
        QTest::newRow("1000") << 1000.0 << "BİN";
        QTest::newRow("1001") << 1001.0 << "BİNBİR";
        QTest::newRow("1100") << 1100.0 << "BİNYÜZ";
        QTest::newRow("1999") << 1999.0 << "BİNDOKUZYÜZDOKSANDOKUZ";
        QTest::newRow("2000") << 2000.0 << "İKİBİN";
        QTest::newRow("11000") << 11000.0 << "ONBİRBİN";
        QTest::newRow("101000") << 101000.0 << "YÜZBİRBİN";
        QTest::newRow("1000000") << 1e6 << "BİRMİLYON";
        QTest::newRow("1001000") << 1001000.0 << "BİRMİLYONBİN";
        QTest::newRow("2001001") << 2001001.0 << "İKİMİLYONBİNBİR";
        QTest::newRow("1000000000") << 1e9 << "BİRMİLYAR";
        QTest::newRow("123456789") << 123456789.0 << "YÜZYİRMİÜÇMİLYONDÖRTYÜZELLİALTIBİNYEDİYÜZSEKSENDOKUZ";
        QTest::newRow("1000000000000") << 1e12 << "BİRTRİLYON";
        // 2000000000000001 is below 2^53, so a double holds it exactly and the final "BİR"
        // survives.
        QTest::newRow("2000000000000001") << 2000000000000001.0 << "İKİKATRİLYONBİR";
        QTest::newRow("fraction adds nothing") << 12.4 << "ONİKİ";
    }
    void words() {
        QFETCH(double, number);
        QFETCH(QString, words);
        QCOMPARE(reg::RakamiYaziyaCevir(number), words);
    }

    // Zero gives an empty string here, whereas RakamiYaziyaCevir gives "SIFIR" for zero.
    void threeDigits() {
        QCOMPARE(reg::UcBasamakYaziyaCevir(0), QString());
        QCOMPARE(reg::UcBasamakYaziyaCevir(1), QStringLiteral("BİR"));
        QCOMPARE(reg::UcBasamakYaziyaCevir(110), QStringLiteral("YÜZON"));
        QCOMPARE(reg::UcBasamakYaziyaCevir(305), QStringLiteral("ÜÇYÜZBEŞ"));
    }

    // The cancellation print stores the words in ozel_kod_2, text(15): longer words are stored
    // as their first fifteen characters, whole Turkish letters.
    void storedCutToFifteen() {
        const auto& defs = data::yesilKartFields();
        auto it = std::find_if(defs.begin(), defs.end(),
                               [](const db::FieldDef& d) { return d.name == "ozel_kod_2"; });
        QVERIFY(it != defs.end());
        QCOMPARE(it->size, 15);
        const QString words = reg::RakamiYaziyaCevir(999);
        // DOKUZ, YÜZ, DOKSAN and DOKUZ give 5+3+6+5 = 19 letters. The first fifteen are
        // "DOKUZYÜZDOKSAND", and Ü counts as a single letter.
        QCOMPARE(words.size(), 19);
        // The text is encoded to the field's raw form at its size and then decoded back, to see
        // what is actually stored.
        const QByteArray stored = db::DbField::toRaw(it->type, words, it->size);
        QCOMPARE(codec::fromLatin5(stored), QStringLiteral("DOKUZYÜZDOKSAND"));
        // twelve fits whole
        QCOMPARE(codec::fromLatin5(db::DbField::toRaw(it->type, reg::RakamiYaziyaCevir(12), it->size)),
                 QStringLiteral("ONİKİ"));
    }

    void dates_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("text");
        // The 30 milliseconds make "zzz" print as "030".
        const QDateTime mar5(QDate(2009, 3, 5), QTime(7, 4, 9, 30));
        QTest::newRow("yyyy-mm-dd") << "yyyy-mm-dd" << mar5 << "2009-03-05";
        QTest::newRow("d.m.yy") << "d.m.yy" << mar5 << "5.3.09";
        QTest::newRow("dd.mm.yyyy hh:nn:ss") << "dd.mm.yyyy hh:nn:ss" << mar5 << "05.03.2009 07:04:09";
        // After an hour, "mm" means minutes (04), not the month (03).
        QTest::newRow("m after h is minutes") << "h:mm" << mar5 << "7:04";
        QTest::newRow("names") << "dddd d mmmm yyyy" << mar5 << "Perşembe 5 Mart 2009";
        QTest::newRow("quoted text") << "yyyy \"yılı\"" << mar5 << "2009 yılı";
        QTest::newRow("milliseconds") << "ss.zzz" << mar5 << "09.030";
        // Upper-case pattern letters give the same result as lower-case ones.
        QTest::newRow("upper case letters") << "YYYY-MM-DD" << mar5 << "2009-03-05";
    }
    void dates() {
        QFETCH(QString, pattern);
        QFETCH(QDateTime, value);
        QFETCH(QString, text);
        QCOMPARE(reg::FormatDateTime(pattern, value), text);
    }
};

QTEST_GUILESS_MAIN(TestTurkishText)
#include "test_turkish_text.moc"
