// Identity numbers held by more than one record, on a real database: the numbers with their
// counts (empty numbers left out), the count beside one record, the listings the register window
// shows, none once the duplicates are fixed, `yesilkart duplicates`, and `db init` giving an
// older register its index on the number.
#include "RegisterFixture.h"
#include "data/Schema.h"
#include "register/DuplicateNumbers.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;

class TestDuplicateNumbers : public QObject {
    Q_OBJECT
    RegisterFixture f;
    QTemporaryDir m_dir;
    qint64 m_a1 = 0, m_a2 = 0, m_a3 = 0, m_b1 = 0, m_b2 = 0, m_single = 0;

    static QString listed(const std::vector<reg::DuplicateNumber>& d) {
        QStringList out;
        for (const auto& n : d)
            out << n.number + u' ' + QString::number(n.count);
        return out.join(u',');
    }
    QList<qint64> keysOfRegisterQuery() {
        db::DbQuery& q = f.dm->ZQuery_Yesil_Kart;
        QList<qint64> out;
        for (q.first(); !q.eof(); q.next())
            out << q.fieldByName("id")->asString().toLongLong();
        return out;
    }
    QString yesilkartDuplicates() {
        QProcess p;
        p.start(QStringLiteral(YESILKART_EXE),
                {"--settings", m_dir.filePath("Ayarlar/KTN-WIN32.INI"), "duplicates"});
        if (!p.waitForFinished(60000)) return "zaman aşımı";
        return QString::number(p.exitCode()) + u'|' + QString::fromUtf8(p.readAllStandardOutput()) + u'|' +
               QString::fromUtf8(p.readAllStandardError());
    }

private Q_SLOTS:
    void initTestCase() {
        f.start();
        f.db->writeSettingsFile(m_dir.path());
        // Keys in the order the numbers sort differently, so that the order by number shows.
        m_b1 = f.person("22222222222", "B", "BİR");
        m_a1 = f.person("12345678950", "A", "BİR");
        m_single = f.person("33333333333", "TEK", "KİŞİ");
        m_a2 = f.person("12345678950", "A", "İKİ");
        m_b2 = f.person("22222222222", "B", "İKİ");
        m_a3 = f.person("12345678950", "A", "ÜÇ");
        f.person("", "BOŞ", "BİR");
        f.person("", "BOŞ", "İKİ");
    }
    void cleanupTestCase() { f.stop(); }

    void foundThenNoneAfterTheFix() {
        QCOMPARE(listed(reg::duplicateNumbers(f.dm->ZConnection1)),
                 QStringLiteral("12345678950 3,22222222222 2"));
        QCOMPARE(yesilkartDuplicates(), QStringLiteral("0|12345678950 3\n22222222222 2\n|"));

        // The window's listing: every record of a duplicated number, by number, oldest first.
        const reg::Listing l = reg::listDuplicates(*f.dm);
        QCOMPARE(reg::countNow(*f.dm, l), 5);
        QCOMPARE(keysOfRegisterQuery(), (QList<qint64>{m_a1, m_a2, m_a3, m_b1, m_b2}));
        QVERIFY(f.dm->ZQuery_Yesil_Kart.canModify());

        // The clerk corrects the numbers typed twice.
        f.exec(QStringLiteral("UPDATE yesil_kart SET sbTCKimlikNo = '44444444444' WHERE id = %1").arg(m_b2));
        f.exec(QStringLiteral("DELETE FROM yesil_kart WHERE id IN (%1, %2)").arg(m_a2).arg(m_a3));
        QCOMPARE(listed(reg::duplicateNumbers(f.dm->ZConnection1)), QString());
        QCOMPARE(yesilkartDuplicates(), QStringLiteral("0||"));
        reg::listDuplicates(*f.dm);
        QVERIFY(f.dm->ZQuery_Yesil_Kart.isEmpty());

        f.exec(QStringLiteral("UPDATE yesil_kart SET sbTCKimlikNo = '22222222222' WHERE id = %1").arg(m_b2));
        f.exec(
            QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo) VALUES ('12345678950'), ('12345678950')"));
        m_a2 = f.sql("SELECT MIN(id) FROM yesil_kart WHERE sbTCKimlikNo = '12345678950' AND id <> " +
                     QString::number(m_a1))
                   .toLongLong();
        m_a3 = f.sql("SELECT MAX(id) FROM yesil_kart WHERE sbTCKimlikNo = '12345678950'").toLongLong();
    }

    // Others than the record shown; a record not saved yet counts every one; empty: none.
    void othersOfOneRecord_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("except"); // 0: none (new record), 1: first of the number
        QTest::addColumn<qint64>("others");
        QTest::newRow("three, one shown") << "12345678950" << 1 << qint64(2);
        QTest::newRow("three, new record") << "12345678950" << 0 << qint64(3);
        QTest::newRow("single") << "33333333333" << 1 << qint64(0);
        QTest::newRow("not in the register") << "55555555555" << 0 << qint64(0);
        QTest::newRow("empty") << "" << 0 << qint64(0);
        QTest::newRow("quote in the text") << "1'\" OR 1=1 -- " << 0 << qint64(0);
    }
    void othersOfOneRecord() {
        QFETCH(QString, number);
        QFETCH(int, except);
        QFETCH(qint64, others);
        qint64 id = -1;
        if (except) id = number == u"33333333333" ? m_single : m_a1;
        QCOMPARE(reg::otherRecordsWithNumber(f.dm->ZConnection1, number, id), others);
    }

    void listsTheRecordsOfOneNumber() {
        const reg::Listing l = reg::listNumber(*f.dm, "12345678950");
        QCOMPARE(l.total, 3);
        QCOMPARE(keysOfRegisterQuery(), (QList<qint64>{m_a1, m_a2, m_a3}));
    }

    // A register made before the index existed gets it from `db init`; the duplicates stay.
    void initAddsTheMissingIndex() {
        f.exec(QStringLiteral("ALTER TABLE yesil_kart DROP INDEX ix_yesil_kart_tckimlikno"));
        const QString indexed = QStringLiteral(
            "SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = DATABASE() AND "
            "table_name = 'yesil_kart' AND column_name = 'sbTCKimlikNo'");
        QCOMPARE(f.sql(indexed), QStringLiteral("0"));
        QVERIFY(data::initDatabase(f.db->params()).tcKimlikIndexAdded);
        QCOMPARE(f.sql(indexed), QStringLiteral("1"));
        QVERIFY(!data::initDatabase(f.db->params()).tcKimlikIndexAdded);
        QCOMPARE(listed(reg::duplicateNumbers(f.dm->ZConnection1)),
                 QStringLiteral("12345678950 3,22222222222 2"));
    }
};

QTEST_GUILESS_MAIN(TestDuplicateNumbers)
#include "test_duplicate_numbers.moc"
