// Escaping of values put into SQL text, and the Turkish single-byte conversions.
#include "codec/TurkishCodec.h"
#include "db/SqlText.h"

#include <QtTest>

using namespace ktn;

class TestSqlText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quoting_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "ANKARA"
                               << "\"ANKARA\"";
        QTest::newRow("double quote") << "a\" or \"1\"=\"1"
                                      << "\"a\\\" or \\\"1\\\"=\\\"1\"";
        QTest::newRow("backslash at end") << "abc\\"
                                          << "\"abc\\\\\"";
        QTest::newRow("single quote") << "O'Brien"
                                      << "\"O\\'Brien\"";
        QTest::newRow("line breaks and NUL") << QString::fromUtf8("a\r\nb") + QChar(0) << "\"a\\r\\nb\\0\"";
        QTest::newRow("colon and wildcards stay") << "a:b%_"
                                                  << "\"a:b%_\"";
    }
    void quoting() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(db::quoted(value), expected);
    }

    void identifiersAndLike() {
        QCOMPARE(db::quotedIdentifier(u"a`b"), QStringLiteral("`a``b`"));
        QCOMPARE(db::escapeLikeLiteral(u"%5_\""), QStringLiteral("\\%5\\_\\\""));
    }

    void codecs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("latin5");
        QTest::addColumn<QByteArray>("cp1254");
        QTest::newRow("turkish letters") << QString::fromUtf8("ğşıİĞŞçöüÇÖÜ")
                                         << QByteArray("\xF0\xFE\xFD\xDD\xD0\xDE\xE7\xF6\xFC\xC7\xD6\xDC")
                                         << QByteArray("\xF0\xFE\xFD\xDD\xD0\xDE\xE7\xF6\xFC\xC7\xD6\xDC");
        QTest::newRow("euro only in cp1254") << QString::fromUtf8("€5") << QByteArray("?5")
                                             << QByteArray("\x80"
                                                           "5");
        QTest::newRow("latin1 letters latin5 lacks")
            << QString::fromUtf8("Ðý") << QByteArray("??") << QByteArray("??");
        QTest::newRow("outside both, one ? per character")
            << QString::fromUtf8("漢😀") << QByteArray("??") << QByteArray("??");
    }
    void codecs() {
        QFETCH(QString, text);
        QFETCH(QByteArray, latin5);
        QFETCH(QByteArray, cp1254);
        QCOMPARE(codec::toLatin5(text), latin5);
        QCOMPARE(codec::toWindows1254(text), cp1254);
        if (!latin5.contains('?')) QCOMPARE(codec::fromLatin5(latin5), text);
        if (!cp1254.contains('?')) QCOMPARE(codec::fromWindows1254(cp1254), text);
    }

    void everyByteRoundTrips() {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        QCOMPARE(codec::toLatin5(codec::fromLatin5(all)), all);
        QCOMPARE(codec::toWindows1254(codec::fromWindows1254(all)), all);
    }
};

QTEST_GUILESS_MAIN(TestSqlText)
#include "test_sql_text.moc"
