// The bulk lookup of N register rows against the service simulator on loopback, against a plain
// loop of the same HTTP requests (one keep-alive connection, one request after another, answers
// read and thrown away) in the same run. The difference is the program's own work per record:
// parsing the answers, the settings read, the database save.
//
// Measured twice by default: with a simulator that answers at once (own work against bare
// loopback round trips) and with one that takes 2 ms for each answer (still far quicker than the
// central service over the network).
//
//   bench_kps --port DBPORT [--rows N] [--rounds R] [--service-ms 0,2] [--register N]
//   --register N: the looked-up rows sit in a register of N other rows (kept between runs), to
//   see whether a record's cost grows with the register.
//   (bench/identity_service/run_kps_bench.sh starts a database server of its own)
#include "data/ChangeHistory.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "db/SqlText.h"
#include "identity_service/Lookup.h"
#include "identity_service/ServiceSoap.h"
#include "identity_service/simulator/SimPeople.h"
#include "soap/SoapEnvelope.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <cstdio>

using namespace ktn;

namespace {

struct Quiet : kps::LookupReporter {
    QStringList messages;
    void message(const QString& text) override { messages << text; }
    bool ask(const QString&) override { return true; }
};

// The requests the lookup sends for one person: the person, then the address queries up to the
// one of the person's group.
QList<QPair<QString, QByteArray>> requestsFor(const kps::sim::SimPerson& p, int userId,
                                              const QString& password) {
    const QList<soap::SoapParam> params{{QStringLiteral("userid"), QString::number(userId)},
                                        {QStringLiteral("pwd"), password},
                                        {QStringLiteral("TcKimlikNumarasi"), p.person.TCKimlikNo()}};
    QStringList ops{QStringLiteral("TCKimlikNoSorgula"),
                    QStringLiteral("IlIlceMerkeziAdresKisiBilgiSorgula")};
    if (p.address && p.group != kps::AddressGroup::IlIlceMerkeziAdresi)
        ops << QStringLiteral("BeldeAdresKisiBilgiSorgula");
    if (p.address && p.group == kps::AddressGroup::KoyAdresi)
        ops << QStringLiteral("KoyAdresKisiBilgiSorgula");
    QList<QPair<QString, QByteArray>> out;
    for (const auto& op : ops)
        out.append({op, soap::writeRequest(kps::kServiceNamespace, op, params)});
    return out;
}

// One keep-alive connection, requests one after another, answers read to their end and thrown
// away.
class PlainLoop {
public:
    explicit PlainLoop(const QUrl& url) {
        m_socket.connectToHost(url.host(), quint16(url.port()));
        if (!m_socket.waitForConnected(5000)) qFatal("baseline: cannot connect");
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_head = "POST " + url.path().toUtf8() + " HTTP/1.1\r\nHost: " + url.host().toUtf8() + ':' +
                 QByteArray::number(url.port()) +
                 "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: keep-alive\r\nSOAPAction: \"";
    }
    // The time in ms.
    double run(const QList<QPair<QString, QByteArray>>& requests) {
        QElapsedTimer t;
        t.start();
        for (const auto& [op, body] : requests) {
            m_socket.write(m_head + kps::kServiceNamespace.toUtf8() + '/' + op.toUtf8() +
                           "\"\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            QByteArray in;
            qsizetype need = -1;
            while (need < 0 || in.size() < need) {
                if (!m_socket.waitForReadyRead(30000)) qFatal("baseline: no answer");
                in += m_socket.readAll();
                if (need < 0) {
                    const qsizetype end = in.indexOf("\r\n\r\n");
                    if (end < 0) continue;
                    const qsizetype at = in.indexOf("Content-Length: ");
                    if (at < 0 || at > end) qFatal("baseline: no Content-Length");
                    need = end + 4 + in.mid(at + 16, in.indexOf('\r', at) - at - 16).toLongLong();
                }
            }
        }
        return t.nsecsElapsed() / 1e6;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_head;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto arg = [&](const char* name, const QString& def) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : def;
    };
    const int port = arg("--port", QStringLiteral("0")).toInt();
    const int rows = arg("--rows", QStringLiteral("2000")).toInt();
    const int rounds = arg("--rounds", QStringLiteral("3")).toInt();
    const int registerRows = arg("--register", QStringLiteral("0")).toInt();
    QList<int> serviceTimes;
    for (const auto& t : arg("--service-ms", QStringLiteral("0,2")).split(u','))
        serviceTimes << t.toInt();
    if (port <= 0) {
        std::fprintf(stderr,
                     "usage: bench_kps --port DBPORT [--rows N] [--rounds R] [--service-ms MS[,MS...]]\n");
        return 2;
    }

    const int userId = 34001;
    const QString password = QStringLiteral("deneme");
    kps::sim::SimPeople people;
    people.generate(rows);
    QList<QPair<QString, QByteArray>> requests;
    for (const auto& p : people.people())
        requests += requestsFor(p, userId, password);

    db::ConnectionParams params{QStringLiteral("mysql-5"),   QStringLiteral("127.0.0.1"), port,
                                QStringLiteral("kps_bench"), QStringLiteral("root"),      QString()};
    data::initDatabase(params);
    TDataModule1 dm;
    dm.ZConnection1.setParams(params);
    dm.ZConnection1.connect();
    // The other rows of the register, made before the history is attached (no history rows).
    const QString otherRows = QStringLiteral("adi_soyadi LIKE 'DOLGU %'");
    if (dm.ZConnection1.scalar(QStringLiteral("select count(*) from yesil_kart where ") + otherRows)
            .toInt() != registerRows) {
        std::printf("generating a register of %d other rows...\n", registerRows);
        std::fflush(stdout);
        dm.ZConnection1.execute(QStringLiteral("TRUNCATE TABLE yesil_kart"));
        dm.ZConnection1.execute(QStringLiteral(
            "DROP TRIGGER IF EXISTS yesil_kart_gecmis_ekleme")); // no history row per generated row
        if (registerRows > 0)
            dm.ZConnection1.execute(
                QStringLiteral(
                    "INSERT INTO yesil_kart (sbTCKimlikNo, adi_soyadi, sbAd, sbSoyad, sbBagliDoktorAdi, "
                    "ysIkametAdresi, ysTarih, ysKarar) SELECT LPAD(seq * 7, 11, '9'), CONCAT('DOLGU ', seq), "
                    "'ŞÜKRÜ', CONCAT('ÖĞÜT', seq), 'Dr. Ayşe Çığır', CONCAT('ÇAMLICA MAH. ', seq, '. SOKAK "
                    "NO: "
                    "3/5 ÜSKÜDAR'), DATE_ADD('2005-01-01', INTERVAL seq % 6000 DAY), 'VERİLEN' FROM "
                    "seq_1_to_%1")
                    .arg(registerRows));
    }
    data::initDatabase(params);
    const QString firstId = dm.ZConnection1.scalar(
        QStringLiteral("select coalesce(max(id), 0) from yesil_kart where ") + otherRows);
    // As after the program's login: the changes are the user's, and the history is written.
    data::attachChangeHistory(dm.ZConnection1, QStringLiteral("bench"));
    dm.ZConnection1.execute(
        QStringLiteral("UPDATE sys_var SET sys_value = 'KASTAMONU' WHERE sys_name = 'TANIM_IL_BILGISI'"));
    const kps::ServiceCredentials credentials{userId, password};

    auto resetRows = [&] {
        dm.ZQuery_Yesil_Kart.close();
        dm.ZConnection1.execute(QStringLiteral("DELETE FROM yesil_kart WHERE id > ") + firstId);
        QStringList values;
        for (const auto& p : people.people())
            values << QLatin1Char('(') + db::quoted(p.person.TCKimlikNo()) + QLatin1Char(')');
        for (qsizetype i = 0; i < values.size(); i += 500)
            dm.ZConnection1.execute(QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo) VALUES ") +
                                    values.mid(i, 500).join(QLatin1Char(',')));
    };

    std::printf("bulk lookup of %d register rows (%lld service requests) against the simulator on loopback, "
                "%d other rows in the register\n",
                rows, (long long)requests.size(), registerRows);
    for (const int serviceMs : serviceTimes) {
        // The simulator as its own process, with rows made-up people; serviceMs: the time the
        // service takes for each answer.
        QProcess sim;
        QStringList simArgs{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--generate"),
                            QString::number(rows)};
        if (serviceMs > 0) simArgs << QStringLiteral("--slow") << QStringLiteral("*=%1").arg(serviceMs);
        sim.start(QStringLiteral(KPS_SIMULATOR_EXE), simArgs);
        if (!sim.waitForStarted() || !sim.waitForReadyRead(10000)) qFatal("kps-simulator did not start");
        const QString endpoint = QString::fromUtf8(sim.readLine()).section(u' ', 1, 1);
        auto service = kps::CreateServiceProxy(false, endpoint);

        PlainLoop plain{QUrl(endpoint)};
        plain.run(requests.mid(0, 100)); // warm-up
        // The two sides take turns over slices of the rows, so that the machine's other work
        // weighs on both alike.
        const int slice = 100;
        std::vector<qsizetype> firstRequest; // of each row
        {
            qsizetype at = 0;
            for (const auto& p : people.people()) {
                firstRequest.push_back(at);
                at += requestsFor(p, userId, password).size();
            }
            firstRequest.push_back(at);
        }
        std::vector<double> baseline, program;
        for (int r = 0; r < rounds; ++r) {
            resetRows();
            double b = 0, p = 0;
            for (int from = 0; from < rows; from += slice) {
                const int to = std::min(rows, from + slice);
                b += plain.run(requests.mid(firstRequest[from], firstRequest[to] - firstRequest[from]));
                dm.ZQuery_Yesil_Kart.close();
                dm.ZQuery_Yesil_Kart.setSql(
                    QStringLiteral("Select * from yesil_kart where id > %1 order by id limit %2 offset %3")
                        .arg(firstId)
                        .arg(to - from)
                        .arg(from));
                dm.ZQuery_Yesil_Kart.open();
                Quiet quiet;
                QElapsedTimer t;
                t.start();
                const auto result = kps::lookupAllRecords(dm, *service, credentials, quiet);
                p += t.nsecsElapsed() / 1e6;
                if (result.filled != to - from)
                    qFatal("bulk lookup filled %d of %d: %s", result.filled, to - from,
                           qPrintable(quiet.messages.join(u'|')));
            }
            baseline.push_back(b);
            program.push_back(p);
            std::printf("  service %d ms, round %d: plain loop %.0f ms, bulk lookup %.0f ms, ratio %.2f\n",
                        serviceMs, r + 1, b, p, p / b);
        }
        // Where the own work goes: the same saves without the service, and the same requests
        // through the program's client without the database.
        {
            resetRows();
            auto& q = dm.ZQuery_Yesil_Kart;
            q.setSql(QStringLiteral("Select * from yesil_kart where id > ") + firstId);
            q.open();
            QElapsedTimer t;
            t.start();
            int i = 0;
            for (q.first(); !q.eof(); q.next(), ++i) {
                const auto& p = people.people()[i].person;
                q.edit();
                for (const char* f : {"Ad",           "Soyad",        "AnaAd",     "BabaAd",     "DogumTarih",
                                      "Cinsiyet",     "IlAd",         "IlceAd",    "CiltKod",    "AileSiraNo",
                                      "BireySiraNo",  "DogumYer",     "MedeniHal", "Durum",      "OlumTarih",
                                      "verilmeNeden", "VerilmeTarih", "Din",       "CuzdanSeri", "Hata"})
                    q.fieldByName(QStringLiteral("sb") + QLatin1String(f))
                        ->setAsString(p.value(QString::fromLatin1(f)));
                for (const char* a :
                     {"Il", "Ilce", "Mahalle", "Csbm", "DisKapiNo", "IcKapiNo", "Bucak", "Koy"})
                    q.fieldByName(QStringLiteral("sbadrKoyAdresi_") + QLatin1String(a))
                        ->setAsString(p.IlAd());
                q.post();
            }
            const double saves = t.nsecsElapsed() / 1e6;
            t.restart();
            for (const auto& p : people.people()) {
                const qint64 n = p.person.TCKimlikNo().toLongLong();
                service->TCKimlikNoSorgula(userId, password, n);
                for (auto op : {&kps::ServiceSoap::IlIlceMerkeziAdresKisiBilgiSorgula,
                                &kps::ServiceSoap::BeldeAdresKisiBilgiSorgula,
                                &kps::ServiceSoap::KoyAdresKisiBilgiSorgula}) {
                    try {
                        ((*service).*op)(userId, password, n);
                        break;
                    } catch (...) {
                    }
                }
            }
            std::printf("  service %d ms: the saves alone %.0f ms, the requests through the program's client "
                        "alone %.0f ms\n",
                        serviceMs, saves, t.nsecsElapsed() / 1e6);
        }
        std::sort(baseline.begin(), baseline.end());
        std::sort(program.begin(), program.end());
        const double b = baseline[baseline.size() / 2], p = program[program.size() / 2];
        std::printf(
            "service %d ms a request, medians: plain loop %.0f ms (%.3f ms a record), bulk lookup %.0f ms "
            "(%.3f ms a record), own work %.3f ms a record, ratio %.2f\n",
            serviceMs, b, b / rows, p, p / rows, (p - b) / rows, p / b);
        std::fflush(stdout);
        sim.terminate();
        sim.waitForFinished(5000);
    }
    return 0;
}
