// Ending processes by executable name, and the single-instance lock. Real child processes: copies
// of the sleep program under names of our own.
#include "process/ProcessControl.h"
#include "process/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace ktn::process;

class TestProcessHelpers : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_sleeper; // a copy of the sleep program named "KtnProbeSleeper"
    std::vector<std::unique_ptr<QProcess>> m_children;

    QProcess* startChild(const QString& program) {
        auto p = std::make_unique<QProcess>();
        p->start(program, {QStringLiteral("60")});
        if (!p->waitForStarted()) return nullptr;
        m_children.push_back(std::move(p));
        return m_children.back().get();
    }
    // Still alive: not finished after a short wait.
    static bool alive(QProcess* p) { return !p->waitForFinished(150); }

private slots:
    void initTestCase();
    void cleanup();

    void exeNameMatches_data();
    void exeNameMatches();
    void terminateByExeName_data();
    void terminateByExeName();
    void terminateOthersSparesTheCaller();

    void singleInstanceLock();
};

void TestProcessHelpers::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleep.isEmpty());
    m_sleeper = m_dir.filePath(QStringLiteral("KtnProbeSleeper"));
    QVERIFY(QFile::copy(sleep, m_sleeper));
    QVERIFY(QFile::setPermissions(m_sleeper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestProcessHelpers::cleanup() {
    for (auto& p : m_children) {
        p->kill();
        p->waitForFinished();
    }
    m_children.clear();
}

void TestProcessHelpers::exeNameMatches_data() {
    QTest::addColumn<QString>("exePath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same name") << "/opt/k/KestaneYesilKart"
                               << "KestaneYesilKart" << true;
    QTest::newRow("small letters") << "/opt/k/KestaneYesilKart"
                                   << "kestaneyesilkart" << true;
    QTest::newRow("windows name") << "C:/K/KestaneYesilKart.exe"
                                  << "kestaneyesilkart.EXE" << true;
    QTest::newRow("other extension") << "/opt/k/KestaneYesilKart"
                                     << "KestaneYesilKart.exe" << false;
    QTest::newRow("prefix only") << "/opt/k/KestaneYesilKart"
                                 << "KestaneYesil" << false;
    QTest::newRow("whole path") << "/opt/k/KestaneYesilKart"
                                << "/OPT/K/kestaneyesilkart" << true;
    QTest::newRow("dotted i is not I") << "/opt/k/PROGİ"
                                       << "progi" << false;
    QTest::newRow("dotless i stays") << "/opt/k/progı"
                                     << "PROGI" << false;
}

void TestProcessHelpers::exeNameMatches() {
    QFETCH(QString, exePath);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(ktn::process::exeNameMatches(exePath, name), matches);
}

void TestProcessHelpers::terminateByExeName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ends");
    QTest::newRow("exact") << "KtnProbeSleeper" << true;
    QTest::newRow("small letters") << "ktnprobesleeper" << true;
    QTest::newRow("matches none") << "KtnNoSuchProgram" << false;
    QTest::newRow("prefix") << "KtnProbe" << false;
}

void TestProcessHelpers::terminateByExeName() {
    QFETCH(QString, name);
    QFETCH(bool, ends);
    QProcess* a = startChild(m_sleeper);
    QProcess* b = startChild(m_sleeper);
    QVERIFY(a && b);
    QVERIFY(alive(a) && alive(b));

    QCOMPARE(TerminateByExeName(name), ends);

    if (ends) {
        QVERIFY(a->waitForFinished(5000));
        QVERIFY(b->waitForFinished(5000));
    } else {
        QVERIFY(alive(a));
        QVERIFY(alive(b));
    }
}

// The single-instance guard's "Evet": the other copies end, the asking copy goes on.
void TestProcessHelpers::terminateOthersSparesTheCaller() {
    const QString ownName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString copy = m_dir.filePath(ownName);
    QVERIFY(QFile::copy(m_sleeper, copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess* a = startChild(copy);
    QProcess* b = startChild(copy);
    QProcess* other = startChild(m_sleeper);
    QVERIFY(a && b && other);

    QCOMPARE(TerminateOthersByExeName({ownName}), 2);

    QVERIFY(a->waitForFinished(5000));
    QVERIFY(b->waitForFinished(5000));
    QVERIFY(alive(other)); // another program is left alone
    // ...and this process is still here to check it.
}

void TestProcessHelpers::singleInstanceLock() {
    const QString name = QStringLiteral("Kuzeyova test kilidi %1").arg(QCoreApplication::applicationPid());
    auto first = std::make_unique<SingleInstanceLock>(name);
    QVERIFY(first->isValid());
    QVERIFY(!first->alreadyRunning());

    auto second = std::make_unique<SingleInstanceLock>(name);
    QVERIFY(second->alreadyRunning());
    SingleInstanceLock otherName(name + QStringLiteral(" başka"));
    QVERIFY(!otherName.alreadyRunning());

    // The first copy ends; the second still runs, so a third one is told.
    first.reset();
    auto third = std::make_unique<SingleInstanceLock>(name);
    QVERIFY(third->alreadyRunning());

    second.reset();
    third.reset();
    SingleInstanceLock alone(name);
    QVERIFY(!alone.alreadyRunning());
}

QTEST_GUILESS_MAIN(TestProcessHelpers)
#include "test_process_helpers.moc"
