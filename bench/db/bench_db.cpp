// The register's query object against plain client-library loops over the same statement, in
// one run on one server:
//  (a) open "select * from yesil_kart" and read every field of every row as text, against
//      mysql_store_result with every field converted from latin5: time and memory held;
//  (b) time until the first 100 rows can be read, against mysql_use_result to its 100th row.
//
//   bench_db --port PORT [--rows N] [--keep]     (server: tools/localdb.sh; bench/run_db_bench.sh)
#include "codec/TurkishCodec.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <malloc.h>
#include <mysql.h>

#include <algorithm>
#include <cstdio>

using namespace ktn;

namespace {

// Sums the glibc allocator's bytes in use in its arenas (uordblks) and in separately mapped blocks
// (hblkhd). The difference between two readings is the heap growth across a measurement, and it
// counts only memory that goes through malloc.
size_t heapInUse() {
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

const char* kNames[] = {"Ayşe",    "Fatma",  "Emine",   "Hatice", "Zeynep",  "Elif",  "Meryem",
                        "Şerife",  "Sultan", "Zehra",   "Mehmet", "Mustafa", "Ahmet", "Ali",
                        "Hüseyin", "Hasan",  "İbrahim", "İsmail", "Osman",   "Yusuf"};
const char* kSurnames[] = {"Yılmaz", "Kaya",  "Demir",   "Şahin",  "Çelik", "Yıldız", "Yıldırım",
                           "Öztürk", "Aydın", "Özdemir", "Arslan", "Doğan", "Kılıç",  "Aslan",
                           "Çetin",  "Kara",  "Koç",     "Kurt",   "Özkan", "Şimşek"};
const char* kProvinces[] = {"ANKARA",    "İSTANBUL", "İZMİR", "KASTAMONU",
                            "ŞANLIURFA", "MUĞLA",    "AĞRI",  "IĞDIR"};
const char* kStreets[] = {"Atatürk Cad.", "Cumhuriyet Mah.", "İnönü Sok.", "Gazi Bulvarı", "Şehitler Cad."};

// Fills yesil_kart with one multi-row INSERT per 500 rows. Each row carries 22 quoted values in
// the order of the statement's column list. The identity number is 10000000000 + i*7, so every row
// gets its own; for example, i = 3 gives 10000000021.
void generate(db::DbConnection& c, int rows) {
    auto* rng = QRandomGenerator::global();
    // Draws a random element of a fixed array. bounded(n) returns 0..n-1, and std::size gives n
    // from the array's type.
    auto pick = [&](auto& arr) { return QString::fromUtf8(arr[rng->bounded(int(std::size(arr)))]); };
    const int batch = 500;
    for (int start = 0; start < rows; start += batch) {
        QStringList values;
        // The min cuts the last batch short. With rows = 1200 the batches are 0–499, 500–999 and
        // 1000–1199.
        for (int i = start; i < std::min(rows, start + batch); ++i) {
            const QString ad = pick(kNames), soyad = pick(kSurnames), il = pick(kProvinces);
            const QString mah = pick(kStreets);
            QStringList v = {
                db::quoted(ad + QLatin1Char(' ') + soyad),
                db::quoted(il),
                db::quoted(QStringLiteral("MERKEZ")),
                db::quoted(QStringLiteral("05%1").arg(rng->bounded(100000000, 999999999))),
                db::quoted(QString::number(10000000000LL + i * 7)),
                db::quoted(ad),
                db::quoted(soyad),
                db::quoted(QStringLiteral("%1.%2.19%3")
                               .arg(rng->bounded(1, 28))
                               .arg(rng->bounded(1, 12))
                               .arg(rng->bounded(30, 99))),
                db::quoted(il),
                db::quoted(pick(kNames)),
                db::quoted(pick(kNames)),
                db::quoted(rng->bounded(2) ? QStringLiteral("Kadın") : QStringLiteral("Erkek")),
                db::quoted(QStringLiteral("Evli")),
                db::quoted(il),
                db::quoted(mah),
                db::quoted(QString::number(rng->bounded(1, 200))),
                db::quoted(QString::number(rng->bounded(1, 30))),
                db::quoted(QStringLiteral("%1 %2 / %3 %4")
                               .arg(mah)
                               .arg(rng->bounded(1, 200))
                               .arg(rng->bounded(1, 30))
                               .arg(il)),
                db::quoted(QString::number(rng->bounded(1, 9999))),
                db::quoted(QStringLiteral("2009-%1-%2").arg(rng->bounded(1, 12)).arg(rng->bounded(1, 28))),
                db::quoted(rng->bounded(3) ? QStringLiteral("VERİLEN") : QStringLiteral("RED")),
                db::quoted(QStringLiteral("TESLİM ALAN")),
            };
            // Each row becomes "(v1,...,v22)". The rows are then joined with commas after "values"
            // in the statement below.
            values << QLatin1Char('(') + v.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        c.execute(
            QStringLiteral(
                "insert into yesil_kart (adi_soyadi, ili, ilcesi, cep_tel_1, sbTCKimlikNo, sbAd, sbSoyad, "
                "sbDogumTarih, sbDogumYer, sbAnaAd, sbBabaAd, sbCinsiyet, sbMedeniHal, "
                "sbadrKoyAdresi_Il, sbadrKoyAdresi_Mahalle, sbadrKoyAdresi_DisKapiNo, "
                "sbadrKoyAdresi_IcKapiNo, ysIkametAdresi, ysDosyaNo, ysTarih, ysKarar, "
                "ysVerilmeDurumu) values ") +
            values.join(QLatin1Char(',')));
    }
}

// One measurement of a read path. ms is the time taken. bytes is the heap growth. check is the
// total character count of every field read as text, which lets main compare what the two paths
// saw.
struct Figures {
    double ms = 0;
    size_t bytes = 0;
    quint64 check = 0;
};

// The one statement that all four measuring functions run.
const char* kSql = "select * from yesil_kart";

// Times the query, mysql_store_result and the latin5 conversion of every field of every row. bytes
// is read right after store_result, so it covers the whole result as the client library holds it,
// before any conversion. A NULL field is converted as an empty string, and its length from
// mysql_fetch_lengths is 0. The result is freed after the clock stops.
Figures plainStore(MYSQL* m) {
    Figures f;
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    mysql_real_query(m, kSql, qulonglong(strlen(kSql)));
    MYSQL_RES* r = mysql_store_result(m);
    f.bytes = heapInUse() - before;
    const unsigned n = mysql_num_fields(r);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        unsigned long* len = mysql_fetch_lengths(r);
        for (unsigned i = 0; i < n; ++i)
            f.check += codec::fromLatin5(row[i] ? row[i] : "", qsizetype(len[i])).size();
    }
    f.ms = double(t.nsecsElapsed()) / 1e6;
    mysql_free_result(r);
    return f;
}

// Times close, setSql, open and the reading of every field as text. bytes is read only after every
// row has been walked and before close, so it covers what the query object still holds once the
// whole result has been read. The query was closed at the end of the previous call, so the first
// reading does not include an earlier result.
Figures queryObject(TDataModule1& dm) {
    Figures f;
    auto& q = dm.ZQuery_Yesil_Kart;
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    q.close();
    q.setSql(QString::fromLatin1(kSql));
    q.open();
    const int n = q.fieldCount();
    for (q.first(); !q.eof(); q.next())
        for (int i = 0; i < n; ++i)
            f.check += q.field(i)->asString().size();
    f.ms = double(t.nsecsElapsed()) / 1e6;
    f.bytes = heapInUse() - before;
    q.close();
    return f;
}

// With mysql_use_result rows are streamed rather than stored, so the clock covers the query and
// fetching up to the 100th row. The check sum only decides whether -1 is returned, which happens
// when no text was read.
double plainFirst100(MYSQL* m) {
    QElapsedTimer t;
    t.start();
    mysql_real_query(m, kSql, qulonglong(strlen(kSql)));
    MYSQL_RES* r = mysql_use_result(m);
    const unsigned n = mysql_num_fields(r);
    quint64 check = 0;
    for (int k = 0; k < 100; ++k) {
        MYSQL_ROW row = mysql_fetch_row(r);
        unsigned long* len = mysql_fetch_lengths(r);
        for (unsigned i = 0; i < n; ++i)
            check += codec::fromLatin5(row[i] ? row[i] : "", qsizetype(len[i])).size();
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    mysql_free_result(r); // reads the rest, not timed
    return check ? ms : -1;
}

// Opens whatever statement was last set on the query; in main that is kSql from queryObject, which
// runs first. The close happens before the clock starts. The query is left open here, and the next
// call, or main at the end, closes it.
double objectFirst100(TDataModule1& dm) {
    auto& q = dm.ZQuery_Yesil_Kart;
    q.close();
    QElapsedTimer t;
    t.start();
    q.open();
    const int n = q.fieldCount();
    quint64 check = 0;
    int k = 0;
    for (q.first(); !q.eof() && k < 100; q.next(), ++k)
        for (int i = 0; i < n; ++i)
            check += q.field(i)->asString().size();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return check ? ms : -1;
}

// Calls f runs times and returns the middle value after sorting. With 7 runs that is index 3; with
// an even count it is the upper of the two middle values.
template <typename F> double median(int runs, F f) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i)
        v.push_back(f());
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int port = 0, rows = 200000;
    bool keep = false;
    // A value flag is read only when an argument follows it. Unknown arguments are skipped.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toInt();
        else if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--keep"))
            keep = true;
    }
    if (!port) {
        std::fprintf(stderr, "usage: bench_db --port PORT [--rows N] [--keep]\n");
        return 2;
    }
    db::ConnectionParams p{QStringLiteral("mysql-5"),        QStringLiteral("127.0.0.1"), port,
                           QStringLiteral("bench_register"), QStringLiteral("root"),      QString()};
    try {
        data::initDatabase(p);
        TDataModule1 dm;
        dm.ZConnection1.setParams(p);
        dm.ZConnection1.connect();
        // The table is regenerated only when the row count differs. A database kept by --keep with
        // the same count is reused as it stands.
        const int have = dm.ZConnection1.scalar(QStringLiteral("select count(*) from yesil_kart")).toInt();
        if (have != rows) {
            std::printf("generating %d rows...\n", rows);
            dm.ZConnection1.execute(QStringLiteral("truncate table yesil_kart"));
            generate(dm.ZConnection1, rows);
        }
        // This second connection goes straight through the client library with the latin5
        // character set. The server therefore sends text in latin5, which is what plainStore
        // converts with codec::fromLatin5.
        MYSQL* m = mysql_init(nullptr);
        mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "latin5");
        if (!mysql_real_connect(m, "127.0.0.1", "root", "", "bench_register", unsigned(port), nullptr, 0)) {
            std::fprintf(stderr, "%s\n", mysql_error(m));
            return 1;
        }
        // (a) whole result, read as text; warm both paths first
        plainStore(m);
        queryObject(dm);
        std::vector<Figures> plain, object;
        // The two paths alternate over three rounds.
        for (int i = 0; i < 3; ++i) {
            plain.push_back(plainStore(m));
            object.push_back(queryObject(dm));
        }
        // Sorts a copy by the given key and takes element 1, which is the middle of exactly three
        // entries. Each key is sorted on its own, so the median time and the median memory may
        // come from different rounds.
        auto med = [](std::vector<Figures> v, auto key) {
            std::sort(v.begin(), v.end(),
                      [&](const Figures& a, const Figures& b) { return key(a) < key(b); });
            return key(v[1]);
        };
        const double plainMs = med(plain, [](const Figures& f) { return f.ms; });
        const double objectMs = med(object, [](const Figures& f) { return f.ms; });
        const double plainMb = med(plain, [](const Figures& f) { return double(f.bytes); }) / 1048576.0;
        const double objectMb = med(object, [](const Figures& f) { return double(f.bytes); }) / 1048576.0;
        // Only the first round's character totals are compared. A difference prints a warning and
        // the run continues.
        if (plain[0].check != object[0].check) std::printf("warning: the two reads saw different text\n");
        std::printf("rows: %d\n", rows);
        std::printf(
            "(a) read all as text: store_result %.1f ms, query object %.1f ms, ratio %.2f (goal <= 1.30)\n",
            plainMs, objectMs, objectMs / plainMs);
        std::printf(
            "(a) memory held:      store_result %.1f MB, query object %.1f MB, ratio %.2f (goal <= 1.50)\n",
            plainMb, objectMb, objectMb / plainMb);
        // (b) first 100 rows
        plainFirst100(m);
        objectFirst100(dm);
        // Seven timed runs on each side, after one warm-up call each above.
        const double plain100 = median(7, [&] { return plainFirst100(m); });
        const double object100 = median(7, [&] { return objectFirst100(dm); });
        std::printf(
            "(b) first 100 rows:   use_result %.2f ms, query object %.2f ms, ratio %.2f (goal <= 1.50)\n",
            plain100, object100, object100 / plain100);
        // The query is closed and the direct connection dropped before the database may be
        // removed.
        dm.ZQuery_Yesil_Kart.close();
        mysql_close(m);
        // Without --keep the database bench_register is dropped, so the next run creates and
        // generates it again.
        if (!keep) dm.ZConnection1.execute(QStringLiteral("drop database bench_register"));
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
