// The identity number check: the worked example, the edges of the input, and agreement with the
// published rule for Turkish identity numbers over many numbers.
#include "register/TcKimlikNo.h"

#include <QRandomGenerator>
#include <QtTest>

using ktn::reg::TCKimlikNoGecerliMi;

class TestTcKimlik : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cases_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("worked example") << "12345678950" << true;
        QTest::newRow("worked example, wrong last digit") << "12345678951" << false;
        QTest::newRow("worked example, wrong tenth digit") << "12345678940" << false;
        QTest::newRow("first digit 0") << "01234567840" << true;
        QTest::newRow("ten digits") << "1234567895" << false;
        QTest::newRow("twelve digits") << "123456789500" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a letter among eleven") << "1234567895A" << false;
        QTest::newRow("a blank among eleven") << "12345 78950" << false;
        QTest::newRow("a sign") << "+1234567895" << false;
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf16(u"١٢٣٤٥٦٧٨٩٥٠") << false;
        QTest::newRow("all zeros") << "00000000000" << true;
    }
    void cases() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(TCKimlikNoGecerliMi(text), valid);
    }

    // Tenth digit = (7 × odd-position sum − even-position sum) mod 10, eleventh = sum of the first
    // ten mod 10: the same check digits for every nine leading digits.
    void agreesWithPublishedRule() {
        QRandomGenerator rng(4711);
        for (int i = 0; i < 20000; ++i) {
            const qint64 first9 = rng.bounded(1'000'000'000);
            int d[10];
            qint64 n = first9;
            for (int k = 9; k >= 1; --k) {
                d[k] = int(n % 10);
                n /= 10;
            }
            const int odd = d[1] + d[3] + d[5] + d[7] + d[9];
            const int even = d[2] + d[4] + d[6] + d[8];
            const int c10 = ((7 * odd - even) % 10 + 10) % 10;
            const int c11 = (odd + even + c10) % 10;
            const QString base = QStringLiteral("%1").arg(first9, 9, 10, QLatin1Char('0'));
            const QString good = base + QString::number(c10) + QString::number(c11);
            QVERIFY2(TCKimlikNoGecerliMi(good), qPrintable(good));
            const QString bad = base + QString::number(c10) + QString::number((c11 + 1 + i % 9) % 10);
            QVERIFY2(!TCKimlikNoGecerliMi(bad), qPrintable(bad));
        }
    }
};

QTEST_GUILESS_MAIN(TestTcKimlik)
#include "test_tc_kimlik.moc"
