// The service simulator that the run command, the lookup tests and the benchmark rely on: its
// data file, its answers by the contract (through the real proxy), its failure behaviours, and the
// kps-simulator program.
#include "identity_service/ServiceSoap.h"
#include "identity_service/simulator/KpsSimulator.h"
#include "soap/HttpTransport.h"
#include "soap/SoapError.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
using kps::AddressGroup;
using kps::sim::KpsSimulator;
using soap::SoapError;

namespace {

// The constants name people in the simulator's built-in list, each picked for one trait the tests
// use: an address of the centre, small-municipality or village kind, a date of death, or no
// address at all.
const QString kCentre = QStringLiteral("12345678028"); // AYŞEGÜL KARAAĞAÇ, centre address
const QString kBelde = QStringLiteral("23456789060");  // İSMAİL KARAAĞAÇ
const QString kKoy = QStringLiteral("34567812028");    // ŞÜKRÜ IŞIK
const QString kDeceased = QStringLiteral("45678901044");
const QString kNoAddress = QStringLiteral("56789034002");

// Runs the call and gives the kind of SoapError it threw, or Kind(-1) when it returned normally;
// any other exception passes through to the test.
SoapError::Kind failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const SoapError& e) {
        return e.kind();
    }
    return SoapError::Kind(-1);
}

} // namespace

// Every slot shares one simulator and one proxy, so state left by one test would reach the next
// unless init() resets it.
class TestKpsSimulator : public QObject {
    Q_OBJECT
    KpsSimulator m_sim;
    // Built from the simulator's endpoint in initTestCase(), so it is null until the simulator
    // listens.
    std::shared_ptr<kps::ServiceSoap> m_proxy;
    // The simulator's own credentials; refusals() and theProgram() swap in other values to get a
    // fault.
    int u() const { return m_sim.userId(); }
    QString p() const { return m_sim.password(); }

private Q_SLOTS:
    // The simulator is loaded and started once; endpoint() is read only after listen() succeeded.
    void initTestCase() {
        m_sim.people().loadBuiltIn();
        QVERIFY(m_sim.listen());
        m_proxy = kps::CreateServiceProxy(false, m_sim.endpoint());
    }
    void init() {
        // behaviours() leaves number and catch-all rules behind and reads the call log from its
        // start, so both are emptied before every test.
        m_sim.clearBehaviours();
        m_sim.clearCalls();
        // behaviours() lowers the shared proxy's timeout to 200 ms; this puts the default back for
        // the tests that follow.
        m_proxy->transport().setTimeout(soap::HttpTransport::kDefaultTimeoutMs);
    }

    void dataFileHasWhatTheTestsNeed() {
        const auto& people = m_sim.people().people();
        // A lower bound only, so people may be added to the data file without breaking the test.
        QVERIFY(people.size() >= 10);
        QSet<int> groups;
        int deceased = 0, withoutAddress = 0;
        QString letters;
        for (const auto& person : people) {
            QVERIFY2(kps::sim::hasValidCheckDigits(person.person.TCKimlikNo()),
                     qPrintable(person.person.TCKimlikNo()));
            letters += person.person.Ad() + person.person.Soyad();
            // People without an address do not count toward the three address groups.
            if (person.address)
                groups.insert(int(person.group));
            else
                ++withoutAddress;
            if (!person.person.OlumTarih().isEmpty()) ++deceased;
        }
        for (QChar c : {u'Ğ', u'Ş', u'I', u'İ', u'Ç', u'Ü'})
            QVERIFY2(letters.contains(c), qPrintable(QString(c)));
        QCOMPARE(groups.size(), 3);
        QCOMPARE(deceased, 1);
        QCOMPARE(withoutAddress, 1);
        // The made-up people are valid too, and each count gives the same people.
        kps::sim::SimPeople a, b;
        // Two separate lists of 300 are compared number by number, which shows the generator gives
        // the same people for the same count.
        a.generate(300);
        b.generate(300);
        QCOMPARE(a.size(), 300);
        for (int i = 0; i < 300; ++i) {
            QVERIFY(kps::sim::hasValidCheckDigits(a.people()[i].person.TCKimlikNo()));
            QCOMPARE(a.people()[i].person.TCKimlikNo(), b.people()[i].person.TCKimlikNo());
        }
    }

    void personAnswers() {
        const auto a = m_proxy->TCKimlikNoSorgula(u(), p(), kCentre.toLongLong());
        QVERIFY(a);
        QCOMPARE(a->Ad(), QStringLiteral("AYŞEGÜL"));
        QCOMPARE(a->Soyad(), QStringLiteral("KARAAĞAÇ"));
        // A person who was found has no error field at all, not merely an empty one.
        QVERIFY(!a->isSpecified(kps::TCKimlikNoKisiBilgi::f_Hata));
        const auto dead = m_proxy->TCKimlikNoSorgula(u(), p(), kDeceased.toLongLong());
        QCOMPARE(dead->Durum(), QStringLiteral("ÖLÜ"));
        QCOMPARE(dead->OlumTarih(), QStringLiteral("12.03.2019"));
        // An unknown but valid number: a record that says so.
        const auto unknown = m_proxy->TCKimlikNoSorgula(u(), p(), 10000000146LL);
        QCOMPARE(unknown->TCKimlikNo(), QStringLiteral("10000000146"));
        QVERIFY(unknown->Ad().isEmpty());
        QVERIFY(!unknown->Hata().isEmpty());
        // The text operations, the search, the family, the foreigner, the province list.
        QCOMPARE(m_proxy->NufusCuzdanDetayBilgi(QString::number(u()), p(), kBelde)->Ad(),
                 QStringLiteral("İSMAİL"));
        const auto found =
            m_proxy->TcKimlikNoBulArray(u(), p(), QStringLiteral("ŞÜKRÜ"), QStringLiteral("IŞIK"), QString(),
                                        QString(), 0, QString(), QString());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].TCKimlikNo(), kKoy);
        QCOMPARE(m_proxy->TCKimlikNoAileListesiSorgulaArray(u(), p(), kCentre.toLongLong()).size(), 3);
        QCOMPARE(m_proxy->YabanciTCKimlikNoSorgula(u(), p(), 99123456054LL)->uyrukAdField(),
                 QStringLiteral("POLONYA"));
        // A citizen's number given to the foreigner query yields an empty optional, not a fault.
        QVERIFY(!m_proxy->YabanciTCKimlikNoSorgula(u(), p(), kCentre.toLongLong()));
        QVERIFY(m_proxy->IlGetir()->schema.contains(QStringLiteral("IĞDIR")));
        QVERIFY(m_proxy->IlceGetir()->schema.contains(QStringLiteral("TUZLUCA")));
    }

    void refusals() {
        QCOMPARE(failureOf([&] {
                     // A wrong password, and in the next call a wrong user given as text, both end
                     // in a Fault.
                     m_proxy->TCKimlikNoSorgula(u(), QStringLiteral("yanlış"), kCentre.toLongLong());
                 }),
                 SoapError::Kind::Fault);
        QCOMPARE(failureOf([&] { m_proxy->NufusCuzdanDetayBilgi(QStringLiteral("1"), p(), kCentre); }),
                 SoapError::Kind::Fault);
        // These two numbers are refused with a fault, unlike the number that gets a not-found
        // record.
        QCOMPARE(failureOf([&] { m_proxy->TCKimlikNoSorgula(u(), p(), 12345678901LL); }),
                 SoapError::Kind::Fault);
        QCOMPARE(failureOf([&] { m_proxy->TCKimlikNoSorgula(u(), p(), 1234567890LL); }),
                 SoapError::Kind::Fault);
    }

    // Each address query answers for its own kind of address and fails for the others; a person
    // without an address gets an empty record from every query.
    void addressQueries_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QList<bool>>("answers"); // centre, small municipality, village
        QTest::addColumn<QString>("province");
        QTest::newRow("centre") << kCentre << QList<bool>{true, false, false} << "ANKARA";
        QTest::newRow("small municipality") << kBelde << QList<bool>{false, true, false} << "ANKARA";
        QTest::newRow("village") << kKoy << QList<bool>{false, false, true} << "KIRŞEHİR";
        // The person without an address gets a record from all three queries, and its province is
        // empty.
        QTest::newRow("no address") << kNoAddress << QList<bool>{true, true, true} << "";
    }
    void addressQueries() {
        QFETCH(QString, number);
        QFETCH(QList<bool>, answers);
        QFETCH(QString, province);
        using Query = std::optional<kps::AdresKisiBilgi> (kps::ServiceSoap::*)(int, const QString&, qint64);
        const Query queries[] = {&kps::ServiceSoap::IlIlceMerkeziAdresKisiBilgiSorgula,
                                 &kps::ServiceSoap::BeldeAdresKisiBilgiSorgula,
                                 &kps::ServiceSoap::KoyAdresKisiBilgiSorgula};
        for (int i = 0; i < 3; ++i) {
            std::optional<kps::AdresKisiBilgi> a;
            // When the query answers, a is set and kind stays Kind(-1); when it fails, a stays
            // empty and kind gives the failure.
            const auto kind = failureOf([&] { a = ((*m_proxy).*queries[i])(u(), p(), number.toLongLong()); });
            QCOMPARE(bool(a), answers[i]);
            if (!a) {
                QCOMPARE(kind, SoapError::Kind::Fault);
                continue;
            }
            QString il;
            // Joining the province over every group passes whichever group the record filled, and
            // for the empty record the result must be the empty string.
            for (AddressGroup g : kps::kAddressGroups)
                il += a->groupValue(g, u"Il");
            QCOMPARE(il, province);
            // A record that has a province carries no error text; the empty record for a person
            // without an address does carry one.
            QCOMPARE(a->hata().isEmpty(), !province.isEmpty());
        }
    }

    void behaviours() {
        // Fail one operation for one number; the others still answer.
        m_sim.setBehaviour(kCentre, KpsSimulator::Mode::Fail, QStringLiteral("TCKimlikNoSorgula"));
        QCOMPARE(failureOf([&] { m_proxy->TCKimlikNoSorgula(u(), p(), kCentre.toLongLong()); }),
                 SoapError::Kind::Fault);
        QVERIFY(m_proxy->IlIlceMerkeziAdresKisiBilgiSorgula(u(), p(), kCentre.toLongLong()));
        QVERIFY(m_proxy->TCKimlikNoSorgula(u(), p(), kBelde.toLongLong()));

        m_sim.setBehaviour(kBelde, KpsSimulator::Mode::Garbage);
        QCOMPARE(failureOf([&] { m_proxy->TCKimlikNoSorgula(u(), p(), kBelde.toLongLong()); }),
                 SoapError::Kind::Unreadable);

        // Slow mode holds the answer for 300 ms; the check allows 20 ms of slack below that.
        m_sim.setBehaviour(kKoy, KpsSimulator::Mode::Slow, QString(), 300);
        QElapsedTimer t;
        t.start();
        QVERIFY(m_proxy->TCKimlikNoSorgula(u(), p(), kKoy.toLongLong()));
        QVERIFY(t.elapsed() >= 280);

        // The catch-all rule stalls every call, and the 200 ms timeout turns the stall into a
        // Timeout.
        m_sim.setBehaviour(QStringLiteral("*"), KpsSimulator::Mode::Stall);
        m_proxy->transport().setTimeout(200);
        QCOMPARE(failureOf([&] { m_proxy->TCKimlikNoSorgula(u(), p(), kDeceased.toLongLong()); }),
                 SoapError::Kind::Timeout);
        // A rule for the number wins over one for every call.
        QCOMPARE(failureOf([&] { m_proxy->TCKimlikNoSorgula(u(), p(), kBelde.toLongLong()); }),
                 SoapError::Kind::Unreadable);

        QStringList outcomes;
        for (const auto& c : m_sim.calls())
            outcomes << c.operation + QLatin1Char(' ') + c.outcome;
        // The log holds every call in order, failed ones included, and also the stalled call that
        // the client gave up on.
        QCOMPARE(outcomes, (QStringList{"TCKimlikNoSorgula fail", "IlIlceMerkeziAdresKisiBilgiSorgula answer",
                                        "TCKimlikNoSorgula answer", "TCKimlikNoSorgula garbage",
                                        "TCKimlikNoSorgula answer (slow)", "TCKimlikNoSorgula stall",
                                        "TCKimlikNoSorgula garbage"}));
    }

    void theProgram() {
        QProcess proc;
        // The password comes from the environment, never from the command line.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KPS_SIM_PASSWORD"), QStringLiteral("gizli"));
        proc.setProcessEnvironment(env);
        // Port 0 lets the program pick a free port, which it reports on its first output line;
        // --fail refuses one operation for one number.
        proc.start(QStringLiteral(KPS_SIMULATOR_EXE),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--user"),
                    QStringLiteral("77"), QStringLiteral("--fail"),
                    kCentre + QStringLiteral(":TCKimlikNoSorgula"), QStringLiteral("--generate"),
                    QStringLiteral("50")});
        QVERIFY(proc.waitForStarted());
        // The first line may take a while to appear, since the program generates people before it
        // listens.
        QVERIFY(proc.waitForReadyRead(10000));
        const QString line = QString::fromUtf8(proc.readLine());
        // The first capture is the endpoint to connect to, the second the number of people the
        // program reports.
        const auto m =
            QRegularExpression(
                QStringLiteral("(http://127\\.0\\.0\\.1:\\d+/sbkpsws/service\\.asmx) \\((\\d+) kişi\\)"))
                .match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        QCOMPARE(m.captured(2).toInt(), 60);
        auto proxy = kps::CreateServiceProxy(false, m.captured(1));
        // User 77 together with the password from the environment is accepted.
        QCOMPARE(proxy->TCKimlikNoSorgula(77, QStringLiteral("gizli"), kBelde.toLongLong())->Ad(),
                 QStringLiteral("İSMAİL"));
        QCOMPARE(
            failureOf([&] { proxy->TCKimlikNoSorgula(77, QStringLiteral("gizli"), kCentre.toLongLong()); }),
            SoapError::Kind::Fault);
        // Credentials other than the ones the program was given are answered with a fault.
        QCOMPARE(failureOf(
                     [&] { proxy->TCKimlikNoSorgula(34001, QStringLiteral("deneme"), kBelde.toLongLong()); }),
                 SoapError::Kind::Fault);
        // The simulator runs until stopped, so it is terminated and the test waits for it to exit.
        proc.terminate();
        QVERIFY(proc.waitForFinished(5000));
    }

    // What the program refuses before it listens, and what it says; exit code 0 only for --help.
    void commandLineRefusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("fileContent"); // written to FILE, which the args name
        QTest::addColumn<int>("filePermissions");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // Read and write for the owner only; the password-file row adds read rights for group and
        // others to get its refusal.
        const int ownerOnly = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // In these rows a bad argument exits with 2 and a bad data file with 1.
        QTest::newRow("negative count")
            << QStringList{"--generate", "-5"} << QByteArray() << ownerOnly << 2
            << "--generate 0 ile 200000 arasında bir tam sayı alır, \"-5\" değil.";
        QTest::newRow("not a number")
            << QStringList{"--generate", "abc"} << QByteArray() << ownerOnly << 2 << "\"abc\" değil.";
        QTest::newRow("too many") << QStringList{"--generate", "2000000"} << QByteArray() << ownerOnly << 2
                                  << "\"2000000\" değil.";
        QTest::newRow("array data file") << QStringList{"--data", "FILE"} << QByteArray("[1, 2]") << ownerOnly
                                         << 1 << "FILE: en dışta bir JSON nesnesi beklenir";
        QTest::newRow("broken data file") << QStringList{"--data", "FILE"} << QByteArray("{\"kisiler\": [")
                                          << ownerOnly << 1 << "FILE: JSON hatası";
        QTest::newRow("shared password file")
            << QStringList{"--password-file", "FILE"} << QByteArray("gizli\n")
            << (ownerOnly | int(QFileDevice::ReadGroup | QFileDevice::ReadOther)) << 2
            << "şifre dosyasını başkaları da okuyabiliyor: FILE";
        // The expected text is a built-in number followed by two spaces and a name from the list
        // the help prints.
        QTest::newRow("help lists the built-in people") << QStringList{"--help"} << QByteArray() << ownerOnly
                                                        << 0 << QString(kBelde + QStringLiteral("  İSMAİL"));
    }
    void commandLineRefusals() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, fileContent);
        QFETCH(int, filePermissions);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("dosya"));
        // Rows with no content never name FILE, so no file is written for them.
        if (!fileContent.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fileContent);
            f.close();
            // The permissions are set after the file is written and closed, so the content is
            // already in place when read access is narrowed.
            QVERIFY(f.setPermissions(QFileDevice::Permissions(filePermissions)));
        }
        // The same FILE placeholder is replaced in the arguments here and in the expected message
        // below, so both name the temporary path.
        args.replaceInStrings(QStringLiteral("FILE"), file);
        QProcess proc;
        proc.start(QStringLiteral(KPS_SIMULATOR_EXE),
                   QStringList{QStringLiteral("--port"), QStringLiteral("0")} + args);
        QVERIFY(proc.waitForFinished(10000));
        QCOMPARE(proc.exitCode(), exitCode);
        // Standard error and standard output are joined, so the expected text may appear on
        // either.
        const QString output = QString::fromUtf8(proc.readAllStandardError() + proc.readAllStandardOutput());
        QVERIFY2(output.contains(QString(says).replace(QStringLiteral("FILE"), file)), qPrintable(output));
    }
};

// The tests need no windows, so they run without a GUI application.
QTEST_GUILESS_MAIN(TestKpsSimulator)
#include "test_kps_simulator.moc"
