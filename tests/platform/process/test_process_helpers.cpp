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

// Each test starts real children through startChild so that cleanup can kill them after it;
// m_sleeper is built once in initTestCase and is the program those children run under a name no
// other process on the machine is likely to have.
class TestProcessHelpers : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set in initTestCase and kept inside m_dir, so the copy is removed with the temporary
    // directory when the fixture ends.
    QString m_sleeper; // a copy of the sleep program named "KtnProbeSleeper"
    // Owns every child started in the current test; cleanup kills and clears them, so no sleeper
    // from one test is still running to be matched by the next test's lookups by name.
    std::vector<std::unique_ptr<QProcess>> m_children;

    // Passes 60 to the program so the sleeper outlives any test; on a failed start the QProcess is
    // destroyed at return and null comes back, which the callers' QVERIFY turns into a failure.
    // The returned pointer stays valid until cleanup because the vector owns heap objects, not the
    // processes themselves.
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
    void sameSession_data();
    void sameSession();
    void copiesInSession();
    void otherSessionsAreSpared();

    void singleInstanceLock();
};

// Runs once before all tests; finding no sleep program fails the whole test case.
void TestProcessHelpers::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleep.isEmpty());
    m_sleeper = m_dir.filePath(QStringLiteral("KtnProbeSleeper"));
    // QFile::copy does not overwrite an existing file, so this relies on the fresh temporary
    // directory being empty.
    QVERIFY(QFile::copy(sleep, m_sleeper));
    // The permissions are set explicitly so the copy can be started regardless of what the copy
    // carried over.
    QVERIFY(QFile::setPermissions(m_sleeper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Called after every test function; kill then waitForFinished makes sure the children are gone,
// not just signalled, before the next test counts processes by name.
void TestProcessHelpers::cleanup() {
    for (auto& p : m_children) {
        p->kill();
        p->waitForFinished();
    }
    m_children.clear();
}

// The rows pin the rules: case is ignored, the extension must match on both sides, a prefix is not
// enough, a whole path may be given, and case folding never maps a dotted or dotless i onto the
// plain letters.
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

// The prefix row shows names are compared whole, as in exeNameMatches; no match makes the call
// return false.
void TestProcessHelpers::terminateByExeName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ends");
    QTest::newRow("exact") << "KtnProbeSleeper" << true;
    QTest::newRow("small letters") << "ktnprobesleeper" << true;
    QTest::newRow("matches none") << "KtnNoSuchProgram" << false;
    QTest::newRow("prefix") << "KtnProbe" << false;
}

// Two children under one name: both must exit, so every matching process is ended, not just the
// first one found.
void TestProcessHelpers::terminateByExeName() {
    QFETCH(QString, name);
    QFETCH(bool, ends);
    QProcess* a = startChild(m_sleeper);
    QProcess* b = startChild(m_sleeper);
    QVERIFY(a && b);
    // Checking both are running first means a later finish can only come from the call under test.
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
    // The children get this test binary's own file name while running the sleeper, so the test
    // process itself matches the name too.
    const QString ownName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString copy = m_dir.filePath(ownName);
    QVERIFY(QFile::copy(m_sleeper, copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess* a = startChild(copy);
    QProcess* b = startChild(copy);
    QProcess* other = startChild(m_sleeper);
    QVERIFY(a && b && other);

    // The count is 2: the two copies are ended and reported, while this process, which matches the
    // same name, is neither counted nor ended.
    QCOMPARE(TerminateOthersByExeName({ownName}), 2);

    QVERIFY(a->waitForFinished(5000));
    QVERIFY(b->waitForFinished(5000));
    QVERIFY(alive(other)); // another program is left alone
    // ...and this process is still here to check it.
}

// The login session from a process's environment, and which sessions count as one.
void TestProcessHelpers::sameSession_data() {
    // Each value is an environment with '|' standing for the NUL separator, turned into NULs in
    // sameSession.
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("same");
    // The rows show the rules: a screen number after the display is ignored, differing session ids
    // win over a shared display, one side without an id falls back to the display, a Wayland
    // display never equals an X one, and two unknown sessions are never the same.
    const QByteArray s1 = "HOME=/home/k|XDG_SESSION_ID=3|DISPLAY=:10.0|";
    QTest::newRow("same desktop session") << s1 << QByteArray("XDG_SESSION_ID=3|DISPLAY=:10") << true;
    QTest::newRow("other desktop session, shared display name")
        << s1 << QByteArray("XDG_SESSION_ID=4|DISPLAY=:10.0") << false;
    QTest::newRow("one without a session id: by display") << s1 << QByteArray("DISPLAY=:10|") << true;
    QTest::newRow("other display") << QByteArray("DISPLAY=:10") << QByteArray("DISPLAY=:11") << false;
    QTest::newRow("remote display, screen number")
        << QByteArray("DISPLAY=localhost:12.0") << QByteArray("DISPLAY=localhost:12") << true;
    QTest::newRow("wayland") << QByteArray("WAYLAND_DISPLAY=wayland-0")
                             << QByteArray("WAYLAND_DISPLAY=wayland-0") << true;
    QTest::newRow("wayland is not X :0")
        << QByteArray("WAYLAND_DISPLAY=0") << QByteArray("DISPLAY=:0") << false;
    QTest::newRow("desktop and terminal") << QByteArray("DISPLAY=:0") << QByteArray("TERM=xterm") << false;
    QTest::newRow("session unknown on both") << QByteArray("") << QByteArray("") << false;
}

void TestProcessHelpers::sameSession() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, same);
    // The environment as /proc holds it: NUL-separated.
    a.replace('|', '\0');
    b.replace('|', '\0');
    // Terminal sessions only count for processes without a desktop: here both 0 (not known).
    QCOMPARE(ktn::process::sameSession(sessionFromEnvironment(a), sessionFromEnvironment(b)), same);
    QCOMPARE(ktn::process::sameSession(sessionFromEnvironment(b), sessionFromEnvironment(a)), same);
}

// Which processes "Çıkış", the update and the single-instance guard end: the program's copies of
// the asking session, never itself, never another session's or another program.
void TestProcessHelpers::copiesInSession() {
    // Two desktop sessions with different ids and displays; the terminal ones are built from the
    // second argument alone, sharing 900 and having no desktop values.
    const LoginSession mine =
        sessionFromEnvironment(QByteArray("XDG_SESSION_ID=7|DISPLAY=:10").replace('|', '\0'));
    const LoginSession theirs =
        sessionFromEnvironment(QByteArray("XDG_SESSION_ID=8|DISPLAY=:11").replace('|', '\0'));
    const LoginSession terminal = sessionFromEnvironment("", 900);
    const LoginSession sameTerminal = sessionFromEnvironment("LANG=tr_TR.UTF-8", 900);
    // Each entry holds a process id, its executable path and its session.
    const QList<ProcessEntry> all = {
        {10, QStringLiteral("/opt/k/KestaneYesilKart"), mine},     // this one
        {11, QStringLiteral("/opt/k/KestaneYesilKart"), mine},     // another copy, same desktop
        {12, QStringLiteral("/opt/k/KestaneYesilKart"), theirs},   // a colleague's on the same account
        {13, QStringLiteral("/opt/k/yedekleme"), mine},            // the backup utility
        {14, QStringLiteral("/tmp/kopya/kestaneyesilkart"), mine}, // a copy under another folder
        {15, QStringLiteral("/opt/k/KestaneYesilKart"), {}},       // session not known
        {16, QStringLiteral("/opt/k/KestaneYesilKart"), terminal},
    };
    const QStringList names = {QStringLiteral("KestaneYesilKart")};
    // Entry 10 is the caller and is skipped, 12 is in another session, 13 is another program, 14
    // matches despite another folder and small letters, 15 has no known session and 16 only a
    // terminal one, leaving 11 and 14.
    QCOMPARE(ktn::process::copiesInSession(all, names, mine, 10), (QList<qint64>{11, 14}));
    // Caller id 99 is in no entry, so nothing is skipped as the caller and only the entry of that
    // session, 12, remains.
    QCOMPARE(ktn::process::copiesInSession(all, names, theirs, 99), (QList<qint64>{12}));
    // The same terminal session matches entry 16, which is the caller here and so is dropped; with
    // caller 1 it is returned.
    QCOMPARE(ktn::process::copiesInSession(all, names, sameTerminal, 16), QList<qint64>{});
    QCOMPARE(ktn::process::copiesInSession(all, names, sameTerminal, 1), QList<qint64>{16});
    // An empty name list matches nothing, even in the caller's own session.
    QCOMPARE(ktn::process::copiesInSession(all, {}, mine, 10), QList<qint64>{});
}

// Real processes: a copy started with another display (another clerk's desktop) survives the
// ending of this session's copies; the one of this session does not.
void TestProcessHelpers::otherSessionsAreSpared() {
    // The child gets this process's environment with a session id made different by appending "99"
    // and a display no other test uses, so it counts as another session.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const LoginSession own = ownSession();
    env.insert(QStringLiteral("XDG_SESSION_ID"), own.desktopSession + QStringLiteral("99"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4711"));
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->start(m_sleeper, {QStringLiteral("60")});
    QVERIFY(p->waitForStarted());
    QProcess* other = p.get();
    m_children.push_back(std::move(p));
    QProcess* mine = startChild(m_sleeper);
    QVERIFY(mine);
    QVERIFY(alive(other) && alive(mine));

    // Only the child in this session is ended and counted; this process also runs under another
    // name, so it is not among the matches.
    QCOMPARE(TerminateOthersByExeName({QStringLiteral("KtnProbeSleeper")}), 1);

    QVERIFY(mine->waitForFinished(5000));
    QVERIFY(alive(other));
}

void TestProcessHelpers::singleInstanceLock() {
    // The process id in the name keeps parallel runs of the test from sharing a lock.
    const QString name = QStringLiteral("Kuzeyova test kilidi %1").arg(QCoreApplication::applicationPid());
    auto first = std::make_unique<SingleInstanceLock>(name);
    QVERIFY(first->isValid());
    QVERIFY(!first->alreadyRunning());

    auto second = std::make_unique<SingleInstanceLock>(name);
    // A second lock under the same name sees the first.
    QVERIFY(second->alreadyRunning());
    // A lock under another name is independent of the first two.
    SingleInstanceLock otherName(name + QStringLiteral(" başka"));
    QVERIFY(!otherName.alreadyRunning());

    // The first copy ends; the second still runs, so a third one is told.
    first.reset();
    // Destroying the first lock does not clear the name while the second exists, so presence is
    // shared by every holder, not owned by the one created first.
    auto third = std::make_unique<SingleInstanceLock>(name);
    QVERIFY(third->alreadyRunning());

    second.reset();
    third.reset();
    // Once every holder is gone, a new lock under the name finds no other copy.
    SingleInstanceLock alone(name);
    QVERIFY(!alone.alreadyRunning());
}

// A QCoreApplication is needed for applicationFilePath and applicationPid; no GUI is created.
QTEST_GUILESS_MAIN(TestProcessHelpers)
#include "test_process_helpers.moc"
