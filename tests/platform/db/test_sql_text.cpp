// Escaping of values put into SQL text, what a statement can change, and the Turkish single-byte
// conversions.
#include "codec/TurkishCodec.h"
#include "db/SqlText.h"

#include <QtTest>

using namespace ktn;

class TestSqlText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a raw value with the exact text db::quoted must return: the value wrapped in
    // double quotes, with backslash escapes inside.
    void quoting_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "ANKARA"
                               << "\"ANKARA\"";
        // An injection-shaped value must stay one literal: every inner double quote gets a
        // backslash, so it cannot close the string early.
        QTest::newRow("double quote") << "a\" or \"1\"=\"1"
                                      << "\"a\\\" or \\\"1\\\"=\\\"1\"";
        // A trailing backslash is doubled; left single, it would escape the closing quote.
        QTest::newRow("backslash at end") << "abc\\"
                                          << "\"abc\\\\\"";
        // Single quotes are escaped too, although the literal itself is delimited by double
        // quotes.
        QTest::newRow("single quote") << "O'Brien"
                                      << "\"O\\'Brien\"";
        // The NUL is appended as a QChar because inside the UTF-8 literal it would end the C
        // string; CR, LF and NUL each become a two-character escape.
        QTest::newRow("line breaks and NUL") << QString::fromUtf8("a\r\nb") + QChar(0) << "\"a\\r\\nb\\0\"";
        // Colon and LIKE wildcards pass through unchanged, since quoted only builds a string
        // literal and wildcard escaping is left to escapeLikeLiteral.
        QTest::newRow("colon and wildcards stay") << "a:b%_"
                                                  << "\"a:b%_\"";
    }
    void quoting() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(db::quoted(value), expected);
    }

    void identifiersAndLike() {
        // A backtick inside an identifier is doubled, and the whole name is wrapped in backticks.
        QCOMPARE(db::quotedIdentifier(u"a`b"), QStringLiteral("`a``b`"));
        // escapeLikeLiteral puts a backslash before %, _ and the double quote but adds no
        // surrounding quotes, so %5_" becomes \%5\_\".
        QCOMPARE(db::escapeLikeLiteral(u"%5_\""), QStringLiteral("\\%5\\_\\\""));
    }

    // Whether a statement may be repeated after a lost connection is read from its first words.
    void statementEffect_data() {
        // Three flags per statement: whether it may change data, whether it commits implicitly,
        // and whether it rolls back the open transaction.
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<bool>("commits");
        QTest::addColumn<bool>("rollsBack");
        QTest::newRow("select") << QByteArray("select * from t") << false << false << false;
        // Block, dash and hash comments, whitespace and opening parentheses are all skipped before
        // the first word is read.
        QTest::newRow("comments, space, parentheses")
            << QByteArray("/* a */ -- b\n# c\n ( SELECT 1) UNION (SELECT 2)") << false << false << false;
        QTest::newRow("show, describe, desc") << QByteArray("SHOW TABLES") << false << false << false;
        QTest::newRow("desc") << QByteArray("desc t") << false << false << false;
        QTest::newRow("explain") << QByteArray("EXPLAIN SELECT 1") << false << false << false;
        // EXPLAIN ANALYZE runs the statement it explains, so it counts as a change.
        QTest::newRow("explain analyze runs it")
            << QByteArray("EXPLAIN ANALYZE DELETE FROM t") << true << false << false;
        QTest::newRow("session variable") << QByteArray("SET @a = 1") << false << false << false;
        QTest::newRow("session sql_mode") << QByteArray("SET SESSION sql_mode=''") << false << false << false;
        // A GLOBAL setting reaches past the session, so unlike a session variable it counts as a
        // change.
        QTest::newRow("global variable") << QByteArray("SET GLOBAL x=1") << true << false << false;
        QTest::newRow("@@global") << QByteArray("set @@global.x=1") << true << false << false;
        QTest::newRow("set password") << QByteArray("SET PASSWORD = PASSWORD('x')") << true << false << false;
        // SET STATEMENT ... FOR runs the statement after FOR, here a delete.
        QTest::newRow("set statement runs one")
            << QByteArray("SET STATEMENT max_statement_time=1 FOR DELETE FROM t") << true << false << false;
        // Setting autocommit commits the open transaction without itself changing data.
        QTest::newRow("autocommit commits") << QByteArray("SET autocommit=1") << false << true << false;
        QTest::newRow("insert") << QByteArray("INSERT INTO t VALUES (1)") << true << false << false;
        QTest::newRow("update after a comment")
            << QByteArray("/* select */ UPDATE t SET a=1") << true << false << false;
        // The server runs the contents of an executable comment, so they are read as a statement
        // and not skipped.
        QTest::newRow("executable comment")
            << QByteArray("/*!40101 DELETE FROM t */") << true << false << false;
        QTest::newRow("call") << QByteArray("CALL p()") << true << false << false;
        // REPAIR, like DDL, both changes data and commits implicitly.
        QTest::newRow("repair") << QByteArray("REPAIR TABLE t") << true << true << false;
        QTest::newRow("create") << QByteArray("create table t (a int)") << true << true << false;
        QTest::newRow("commit") << QByteArray("COMMIT") << true << true << false;
        // Starting a transaction commits any transaction already open.
        QTest::newRow("start transaction") << QByteArray("START TRANSACTION") << false << true << false;
        QTest::newRow("begin") << QByteArray("begin") << false << true << false;
        QTest::newRow("rollback") << QByteArray("ROLLBACK") << false << false << true;
        // Rolling back to a savepoint keeps the transaction open, so unlike plain ROLLBACK it sets
        // no flag.
        QTest::newRow("rollback to savepoint")
            << QByteArray("ROLLBACK TO SAVEPOINT a") << false << false << false;
        // Only whole keywords are recognised; an unknown first word, or none at all, is treated as
        // a change.
        QTest::newRow("selection-like word") << QByteArray("SELECTX 1") << true << false << false;
        QTest::newRow("empty") << QByteArray("  ") << true << false << false;
    }
    void statementEffect() {
        QFETCH(QByteArray, sql);
        QFETCH(bool, changes);
        QFETCH(bool, commits);
        QFETCH(bool, rollsBack);
        const db::StatementEffect e = db::statementEffect(sql);
        QCOMPARE(e.changes, changes);
        QCOMPARE(e.commits, commits);
        QCOMPARE(e.rollsBack, rollsBack);
    }

    void codecs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("latin5");
        QTest::addColumn<QByteArray>("cp1254");
        QTest::newRow("turkish letters") << QString::fromUtf8("ğşıİĞŞçöüÇÖÜ")
                                         << QByteArray("\xF0\xFE\xFD\xDD\xD0\xDE\xE7\xF6\xFC\xC7\xD6\xDC")
                                         << QByteArray("\xF0\xFE\xFD\xDD\xD0\xDE\xE7\xF6\xFC\xC7\xD6\xDC");
        // The euro sign exists only in cp1254; latin5 writes '?' in its place.
        QTest::newRow("euro only in cp1254") << QString::fromUtf8("€5") << QByteArray("?5")
                                             << QByteArray("\x80"
                                                           "5");
        QTest::newRow("latin1 letters latin5 lacks")
            << QString::fromUtf8("Ðý") << QByteArray("??") << QByteArray("??");
        // The emoji is a surrogate pair in QString yet yields a single '?', so conversion goes by
        // code point.
        QTest::newRow("outside both, one ? per character")
            << QString::fromUtf8("漢😀") << QByteArray("??") << QByteArray("??");
    }
    void codecs() {
        QFETCH(QString, text);
        QFETCH(QByteArray, latin5);
        QFETCH(QByteArray, cp1254);
        QCOMPARE(codec::toLatin5(text), latin5);
        QCOMPARE(codec::toWindows1254(text), cp1254);
        // The round trip is checked only where no '?' appeared, since a replacement loses the
        // original character.
        if (!latin5.contains('?')) QCOMPARE(codec::fromLatin5(latin5), text);
        if (!cp1254.contains('?')) QCOMPARE(codec::fromWindows1254(cp1254), text);
    }

    // All 256 byte values must decode and re-encode to themselves in both codecs, so no two bytes
    // map to the same character.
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
