// The download of a URL into a file against a real server on loopback: success only on the
// announced length, the target replaced only then, the stall time limit, progress on the
// caller's thread, and the caller's events dispatched while it waits.
#include "TestFiles.h"
#include "http/FileDownload.h"
#include "http/HttpServer.h"
#include "update/server/UpdateServer.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace ktn;
using Fault = update::UpdateServer::Fault;

class TestFileDownload : public QObject {
    Q_OBJECT

    static QByteArray content(int size) {
        QByteArray b(size, '\0');
        for (int i = 0; i < size; ++i)
            b[i] = char('a' + i % 26);
        return b;
    }

private slots:
    void completeFile();
    void failures_data();
    void failures();
    void limits_data();
    void limits();
    void cancelLeavesNoFile();
    void redirectToARefusedTarget();
};

void TestFileDownload::completeFile() {
    const QByteArray body = content(3 * 1024 * 1024 + 17);
    update::UpdateServer server;
    server.setFile(QStringLiteral("program.bin"), body);
    QVERIFY(server.listen());
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("program.bin"));
    test::writeFile(target, "eski");

    http::FileDownload d;
    d.setUrl(QUrl(server.baseUrl() + QStringLiteral("program.bin")));
    d.setTargetFile(target);
    QList<QPair<qint64, qint64>> seen;
    bool onCallerThread = true;
    connect(&d, &http::FileDownload::progress, this, [&](qint64 total, qint64 received) {
        onCallerThread = onCallerThread && QThread::currentThread() == thread();
        seen.append({total, received});
    });
    QSignalSpy done(&d, &http::FileDownload::fileDone);
    // An event queued before the call runs while it waits.
    bool dispatched = false;
    QTimer::singleShot(0, this, [&] { dispatched = d.isRunning(); });

    QVERIFY2(d.start(), qPrintable(d.errorString()));
    QVERIFY(dispatched);
    QVERIFY(onCallerThread);
    QCOMPARE(done.count(), 1);
    QCOMPARE(test::readFile(target), body);
    QVERIFY(seen.size() > 1);
    for (qsizetype i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen[i].first, qint64(body.size()));
        if (i > 0) QVERIFY(seen[i].second > seen[i - 1].second);
    }
    QCOMPARE(seen.last().second, qint64(body.size()));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("program.bin")});
}

void TestFileDownload::failures_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("error"); // a part of the error text
    QTest::newRow("404") << int(Fault::NotFound) << QStringLiteral("404");
    QTest::newRow("more announced than sent") << int(Fault::WrongLength) << QStringLiteral("eksik");
    QTest::newRow("closed half way") << int(Fault::HalfWay) << QStringLiteral("eksik");
    QTest::newRow("stalls half way") << int(Fault::Stall) << QStringLiteral("veri göndermedi");
    QTest::newRow("never answers") << int(Fault::NoAnswer) << QStringLiteral("veri göndermedi");
    QTest::newRow("no length announced") << int(Fault::NoLength) << QStringLiteral("uzunluğunu bildirmedi");
}

// A failed transfer leaves the target as it was and nothing else behind.
void TestFileDownload::failures() {
    QFETCH(int, fault);
    QFETCH(QString, error);
    update::UpdateServer server;
    server.setFile(QStringLiteral("program.bin"), content(200 * 1024));
    server.setFault(QStringLiteral("program.bin"), Fault(fault));
    QVERIFY(server.listen());
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("program.bin"));
    test::writeFile(target, "eski");

    http::FileDownload d;
    d.setUrl(QUrl(server.baseUrl() + QStringLiteral("program.bin")));
    d.setTargetFile(target);
    d.setStallTimeout(700);
    QSignalSpy done(&d, &http::FileDownload::fileDone);
    QVERIFY(!d.start());
    QVERIFY2(d.errorString().contains(error, Qt::CaseInsensitive), qPrintable(d.errorString()));
    QCOMPARE(done.count(), 0);
    QCOMPARE(test::readFile(target), QByteArray("eski"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("program.bin")});
}

void TestFileDownload::limits_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("error"); // a part of the error text
    // A byte every 50 ms is never silent for the stall limit; the whole transfer's limit ends it.
    QTest::newRow("a byte now and then") << int(Fault::Trickle) << QStringLiteral("1 saniyede bitmedi");
    // 1.5 GB announced: refused at the head, before a byte is written.
    QTest::newRow("announced above the size limit")
        << int(Fault::Huge) << QStringLiteral("(1536 MB) izin verilen en çok 1 MB'ı aşıyor");
}

// The size and whole-transfer limits end the transfer with the reason, and leave no file.
void TestFileDownload::limits() {
    QFETCH(int, fault);
    QFETCH(QString, error);
    update::UpdateServer server;
    server.setFile(QStringLiteral("program.bin"), content(200 * 1024));
    server.setFault(QStringLiteral("program.bin"), Fault(fault));
    server.setTrickleInterval(50);
    QVERIFY(server.listen());
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("program.bin"));

    http::FileDownload d;
    d.setUrl(QUrl(server.baseUrl() + QStringLiteral("program.bin")));
    d.setTargetFile(target);
    d.setStallTimeout(5000);
    d.setTotalTimeout(1000);
    d.setMaxSize(1 << 20);
    QVERIFY(!d.start());
    QVERIFY2(d.errorString().contains(error), qPrintable(d.errorString()));
    QVERIFY(d.limitExceeded());
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// "İptal" while the bytes come in: the transfer ends, says so, and leaves no file.
void TestFileDownload::cancelLeavesNoFile() {
    update::UpdateServer server;
    server.setFile(QStringLiteral("program.bin"), content(1000));
    server.setFault(QStringLiteral("program.bin"), Fault::Trickle);
    server.setTrickleInterval(20);
    QVERIFY(server.listen());
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("program.bin"));

    http::FileDownload d;
    d.setUrl(QUrl(server.baseUrl() + QStringLiteral("program.bin")));
    d.setTargetFile(target);
    connect(&d, &http::FileDownload::progress, this, [&](qint64, qint64 received) {
        if (received >= 5) d.cancel();
    });
    QVERIFY(!d.start());
    QVERIFY(d.cancelled());
    QCOMPARE(d.errorString(), QStringLiteral("İndirme iptal edildi; dosya yazılmadı."));
    QVERIFY(d.bytesReceived() < 1000);
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A redirect whose target refuses the connection: the message names the target and the cause,
// not the redirect's own status ("302 Found").
void TestFileDownload::redirectToARefusedTarget() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString target = QStringLiteral("http://127.0.0.1:%1/program.bin").arg(closed.serverPort());
    closed.close();
    http::HttpServer server([&](const http::HttpExchange& ex) {
        http::HttpResponse r;
        r.status = 302;
        r.addHeader("Location", target.toUtf8());
        ex.respond(r);
    });
    QVERIFY(server.listen());
    QTemporaryDir dir;
    http::FileDownload d;
    d.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/program.bin").arg(server.port())));
    d.setTargetFile(dir.filePath(QStringLiteral("program.bin")));
    d.setStallTimeout(2000);
    QVERIFY(!d.start());
    QCOMPARE(d.errorString(), QStringLiteral("%1 adresine bağlanılamadı: bağlantı reddedildi.").arg(target));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestFileDownload)
#include "test_file_download.moc"
