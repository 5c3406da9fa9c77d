// The register window on a large register, against the plain client library in the same run:
//  (a) "Zozuv Edaz Urevuve" (the window opened in the main window's document area) until the
//      first rows are painted and the footer count is shown, against reading the first 100 rows
//      and a count(*) with mysql_use_result; then the heap the listing holds once every row is
//      in, against mysql_store_result of the same statement; then scrolling page by page from
//      the first row to the last;
//      Beside it, like for like: a bare window in the same document area holding a QTableView
//      with the first 100 rows of the same statement (plain client) and a label with the count,
//      until both are painted;
//  (b) "Ara" with "içinde olan" over "Adı Soyadı" until the found rows are painted and counted,
//      against the same statement read whole with mysql_store_result.
//
//   bench_register --port PORT [--rows N] [--runs N] [--keep]    (bench/register/run_bench.sh)
//   bench_register --port PORT --show [--rows N] [--database NAME] [--page 2]  the window
#include "codec/TurkishCodec.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "data/Schema.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"
#include "register/RecordSearch.h"
#include "register/ui/TIlFormuFrm.h"
#include "ui/DbControls.h"
#include "ui/DbEditors.h"
#include "ui/DbGrid.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <malloc.h>
#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace ktn;

namespace {

size_t heapInUse() {
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

long peakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

const char* kNames[] = {"AYŞE",    "FATMA",  "EMİNE",   "HATİCE", "ZEYNEP",  "ELİF",  "MERYEM",
                        "ŞERİFE",  "SULTAN", "ZEHRA",   "MEHMET", "MUSTAFA", "AHMET", "ALİ",
                        "HÜSEYİN", "HASAN",  "İBRAHİM", "İSMAİL", "OSMAN",   "YUSUF"};
const char* kSurnames[] = {"YILMAZ", "KAYA",  "DEMİR",   "ŞAHİN",  "ÇELİK", "YILDIZ", "YILDIRIM",
                           "ÖZTÜRK", "AYDIN", "ÖZDEMİR", "ARSLAN", "DOĞAN", "KILIÇ",  "ASLAN",
                           "ÇETİN",  "KARA",  "KOÇ",     "KURT",   "ÖZKAN", "ŞİMŞEK"};
const char* kProvinces[] = {"KASTAMONU", "ANKARA", "İSTANBUL", "İZMİR",
                            "ŞANLIURFA", "MUĞLA",  "AĞRI",     "IĞDIR"};
const char* kDistricts[] = {"MERKEZ", "TOSYA", "TAŞKÖPRÜ", "İNEBOLU", "ARAÇ", "CİDE", "DADAY", "KÜRE"};
const char* kQuarters[] = {"CUMHURİYET MAH.", "KUZEYKENT MAH.", "AKTEKKE MAH.", "HEPKEBİRLER MAH.",
                           "İSMAİLBEY MAH."};
const char* kStreets[] = {"ATATÜRK CAD.", "İNÖNÜ SOK.", "GAZİ BULVARI", "ŞEHİTLER CAD.", "ÇARŞI SOK."};

// A check digit pair for nine digits, so that the identity numbers look right.
QString tcFor(qint64 nine) {
    int d[10];
    qint64 n = nine;
    for (int k = 9; k >= 1; --k) {
        d[k] = int(n % 10);
        n /= 10;
    }
    const int odd = d[1] + d[3] + d[5] + d[7] + d[9], even = d[2] + d[4] + d[6] + d[8];
    const int c10 = ((7 * odd - even) % 10 + 10) % 10;
    const int c11 = (odd + even + c10) % 10;
    return QStringLiteral("%1%2%3").arg(nine, 9, 10, QLatin1Char('0')).arg(c10).arg(c11);
}

void generate(db::DbConnection& c, int rows) {
    QRandomGenerator rng(20261213);
    auto pick = [&](auto& arr) { return QString::fromUtf8(arr[rng.bounded(int(std::size(arr)))]); };
    const int batch = 500;
    for (int start = 0; start < rows; start += batch) {
        QStringList values;
        for (int i = start; i < std::min(rows, start + batch); ++i) {
            const QString ad = pick(kNames), soyad = pick(kSurnames), il = pick(kProvinces),
                          ilce = pick(kDistricts);
            const QString mah = pick(kQuarters), cad = pick(kStreets);
            const QString dis = QString::number(rng.bounded(1, 200)),
                          ic = QString::number(rng.bounded(1, 30));
            const bool verilen = rng.bounded(3) != 0;
            const QDate basvuru = QDate(2005, 1, 1).addDays(rng.bounded(0, 6000));
            QStringList v = {
                db::quoted(ad + QLatin1Char(' ') + soyad),
                db::quoted(il),
                db::quoted(ilce),
                db::quoted(QStringLiteral("05%1").arg(rng.bounded(300000000, 599999999))),
                db::quoted(QStringLiteral("0366%1").arg(rng.bounded(2000000, 2999999))),
                db::quoted(tcFor(100000000 + qint64(i) * 37)),
                db::quoted(ad),
                db::quoted(soyad),
                db::quoted(
                    QDate(1930, 1, 1).addDays(rng.bounded(0, 27000)).toString(QStringLiteral("dd.MM.yyyy"))),
                db::quoted(pick(kProvinces)),
                db::quoted(pick(kNames)),
                db::quoted(pick(kNames)),
                db::quoted(rng.bounded(2) ? QStringLiteral("Kadın") : QStringLiteral("Erkek")),
                db::quoted(QStringLiteral("İslam")),
                db::quoted(QStringLiteral("Sağ")),
                db::quoted(rng.bounded(3) ? QStringLiteral("Evli") : QStringLiteral("Bekar")),
                db::quoted(il),
                db::quoted(ilce),
                db::quoted(mah),
                db::quoted(cad),
                db::quoted(dis),
                db::quoted(ic),
                db::quoted(mah + QLatin1Char(' ') + cad + QLatin1Char(' ') + dis + QStringLiteral(" / ") +
                           ic + QLatin1Char(' ') + il),
                db::quoted(QString::number(rng.bounded(1, 9999))),
                db::quoted(basvuru.toString(Qt::ISODate)),
                db::quoted(QString::number(basvuru.year())),
                db::quoted(verilen ? QStringLiteral("VERİLEN") : QStringLiteral("RED")),
                db::quoted(verilen ? QStringLiteral("TESLİM ALAN") : QString()),
                verilen ? db::quoted(basvuru.addDays(20).toString(Qt::ISODate)) : QStringLiteral("NULL"),
                db::quoted(basvuru.addYears(1).toString(Qt::ISODate)),
                db::quoted(verilen ? QStringLiteral("037") : QString()),
                db::quoted(verilen ? QStringLiteral("01") : QString()),
            };
            values << QLatin1Char('(') + v.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        c.execute(
            QStringLiteral(
                "insert into yesil_kart (adi_soyadi, ili, ilcesi, cep_tel_1, ev_tel_1, sbTCKimlikNo, "
                "sbAd, sbSoyad, sbDogumTarih, sbDogumYer, sbAnaAd, sbBabaAd, sbCinsiyet, sbDin, sbDurum, "
                "sbMedeniHal, sbadrKoyAdresi_Il, sbadrKoyAdresi_Ilce, sbadrKoyAdresi_Mahalle, "
                "sbadrKoyAdresi_Csbm, sbadrKoyAdresi_DisKapiNo, sbadrKoyAdresi_IcKapiNo, "
                "ysIkametAdresi, ysDosyaNo, ysTarih, ysYili, ysKarar, ysVerilmeDurumu, "
                "ysVerilisTarihi, ysYoklamaTarihi, ysIlKodu, ysIlceKodu) values ") +
            values.join(QLatin1Char(',')));
    }
    // Earlier applications for some of the first people.
    c.execute(QStringLiteral(
        "insert into yesil_kart_basvurular (sbTCKimlikNo, ysDosyaNo, ysTarih, ysYili, ysKarar, "
        "ysVerilmeDurumu, ysYoklamaTarihi, ysIkametAdresi) select sbTCKimlikNo, "
        "concat('E-', ysDosyaNo), date_sub(ysTarih, interval 2 year), ysYili - 2, 'VERİLEN', "
        "'TESLİM ALAN', date_sub(ysTarih, interval 1 year), ysIkametAdresi from yesil_kart "
        "where id <= 40"));
}

// Waits, running the event loop, until done() holds; false after the time limit.
template <typename F> bool runUntil(F done, int limitMs = 120000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (t.elapsed() > limitMs) return false;
    }
    return true;
}

// Notes when the grid's rows and its footer count have been painted.
class PaintWatch : public QObject {
public:
    ui::DbGrid* grid = nullptr;
    bool rowsPainted = false;
    bool footerPainted = false;
    QElapsedTimer clock;
    double rowsAt = 0, footerAt = 0;
    void watch(ui::DbGrid* g) {
        grid = g;
        reset();
        g->view()->viewport()->installEventFilter(this);
        g->footerWidget()->installEventFilter(this);
    }
    void reset() {
        rowsPainted = footerPainted = false;
        clock.start();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && grid) {
            if (o == grid->view()->viewport() && grid->model()->rowCount() > 0 && !rowsPainted) {
                rowsPainted = true;
                rowsAt = double(clock.nsecsElapsed()) / 1e6;
            }
            if (o == grid->footerWidget() && !grid->footerText().isEmpty() && !footerPainted) {
                footerPainted = true;
                footerAt = double(clock.nsecsElapsed()) / 1e6;
            }
        }
        return false;
    }
};

template <typename F> double median(int runs, F f) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i)
        v.push_back(f());
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

MYSQL* plainConnect(const db::ConnectionParams& p) {
    MYSQL* m = mysql_init(nullptr);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "latin5");
    if (!mysql_real_connect(m, "127.0.0.1", "root", "", p.database.toLatin1().constData(), unsigned(p.port),
                            nullptr, 0)) {
        std::fprintf(stderr, "%s\n", mysql_error(m));
        std::exit(1);
    }
    return m;
}

// count(*) of the register on a session.
qint64 plainCount(MYSQL* a) {
    const char* count = "select count(*) from yesil_kart";
    mysql_real_query(a, count, qulonglong(strlen(count)));
    MYSQL_RES* c = mysql_store_result(a);
    MYSQL_ROW crow = mysql_fetch_row(c);
    const qint64 total = crow && crow[0] ? QByteArray(crow[0]).toLongLong() : -1;
    mysql_free_result(c);
    return total;
}

// Starts the statement with mysql_use_result and hands its first 100 rows over as text; the
// caller frees the result (which reads the rest).
template <typename Row> MYSQL_RES* plainFirstRows(MYSQL* b, const char* sql, Row row) {
    mysql_real_query(b, sql, qulonglong(strlen(sql)));
    MYSQL_RES* r = mysql_use_result(b);
    const unsigned n = mysql_num_fields(r);
    for (int k = 0; k < 100; ++k) {
        MYSQL_ROW cells = mysql_fetch_row(r);
        if (!cells) break;
        unsigned long* len = mysql_fetch_lengths(r);
        QStringList texts;
        for (unsigned i = 0; i < n; ++i)
            texts << codec::fromLatin5(cells[i] ? cells[i] : "", qsizetype(len[i]));
        row(texts);
    }
    return r;
}

// The first 100 rows as text on one session and a count(*) on another, as the window needs them.
double plainFirstRowsAndCount(MYSQL* a, MYSQL* b, const char* sql) {
    QElapsedTimer t;
    t.start();
    const qint64 total = plainCount(a);
    quint64 check = 0;
    MYSQL_RES* r = plainFirstRows(b, sql, [&](const QStringList& texts) {
        for (const QString& x : texts)
            check += quint64(x.size());
    });
    const double ms = double(t.nsecsElapsed()) / 1e6;
    mysql_free_result(r); // reads the rest, not timed
    return check && total > 0 ? ms : -1;
}

// Notes when a widget was first painted after arm().
class FirstPaint : public QObject {
public:
    bool painted = false;
    std::function<bool()> ready; // what must be there for the paint to count
    void arm(QWidget* w, std::function<bool()> r) {
        painted = false;
        ready = std::move(r);
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !painted && (!ready || ready())) painted = true;
        return false;
    }
};

// The bare window: the first 100 rows of the statement in a QTableView and the count in a label,
// read with the plain client (count on one session, rows on another), opened maximized in the
// document area, until both are painted.
double bareWindowFirstPaint(QMdiArea* area, MYSQL* a, MYSQL* b, const char* sql) {
    QElapsedTimer t;
    t.start();
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    auto* view = new QTableView(w);
    auto* label = new QLabel(w);
    v->addWidget(view, 1);
    v->addWidget(label);
    const qint64 total = plainCount(a);
    auto* model = new QStandardItemModel(w);
    MYSQL_RES* r = plainFirstRows(b, sql, [&](const QStringList& texts) {
        QList<QStandardItem*> items;
        for (const QString& x : texts)
            items << new QStandardItem(x);
        model->appendRow(items);
    });
    const MYSQL_FIELD* f = mysql_fetch_fields(r);
    for (unsigned i = 0; i < mysql_num_fields(r); ++i)
        model->setHeaderData(int(i), Qt::Horizontal,
                             codec::fromLatin5(f[i].name, qsizetype(f[i].name_length)));
    view->setModel(model);
    label->setText(QLocale(QLocale::Turkish).toString(total) + QStringLiteral(" Adet Kayıt"));
    FirstPaint rows, footer;
    rows.arm(view->viewport(), [&] { return model->rowCount() > 0; });
    footer.arm(label, {});
    QMdiSubWindow* sub = area->addSubWindow(w);
    sub->showMaximized();
    if (!runUntil([&] { return rows.painted && footer.painted; }, 20000))
        std::fprintf(stderr, "bare window: rows painted %d, count painted %d\n", rows.painted,
                     footer.painted);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    mysql_free_result(r); // reads the rest, not timed
    delete sub;           // with the window
    return ms;
}

struct StoreFigures {
    double ms = 0;
    size_t bytes = 0;
    qint64 rows = 0;
};

StoreFigures plainStore(MYSQL* m, const QByteArray& sql) {
    StoreFigures f;
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    mysql_real_query(m, sql.constData(), qulonglong(sql.size()));
    MYSQL_RES* r = mysql_store_result(m);
    const unsigned n = mysql_num_fields(r);
    quint64 check = 0;
    // as many rows as the grid shows on one screen, as text
    for (int k = 0; k < 40; ++k) {
        MYSQL_ROW row = mysql_fetch_row(r);
        if (!row) break;
        unsigned long* len = mysql_fetch_lengths(r);
        for (unsigned i = 0; i < n; ++i)
            check += codec::fromLatin5(row[i] ? row[i] : "", qsizetype(len[i])).size();
    }
    f.rows = qint64(mysql_num_rows(r));
    f.ms = double(t.nsecsElapsed()) / 1e6;
    f.bytes = heapInUse() - before;
    mysql_free_result(r);
    return f;
}

void writeSettings(const QString& folder) {
    QDir(folder).mkpath(QStringLiteral("Ayarlar"));
    QFile f(folder + QStringLiteral("/Ayarlar/KTN-WIN32.INI"));
    if (f.open(QIODevice::WriteOnly)) f.write("[SECURITY]\r\nBUSE=0\r\nBASS=\r\n");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("KestaneYesilKart"));
    const QStringList args = app.arguments();
    int port = 0, rows = 200000, runs = 5;
    bool keep = false, show = false, openOnly = false;
    int page = 1;
    QString database = QStringLiteral("bench_register_window");
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toInt();
        else if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--keep"))
            keep = true;
        else if (args[i] == QLatin1String("--show"))
            show = true;
        else if (args[i] == QLatin1String("--open-only"))
            openOnly = true;
        else if (args[i] == QLatin1String("--database") && i + 1 < args.size())
            database = args[++i];
        else if (args[i] == QLatin1String("--page") && i + 1 < args.size())
            page = args[++i].toInt();
    }
    if (!port) {
        std::fprintf(stderr, "usage: bench_register --port PORT [--rows N] [--runs N] [--keep] [--open-only] "
                             "[--show [--page N]] [--database NAME]\n");
        return 2;
    }
    // The window reads .\Ayarlar\KTN-WIN32.INI: one with lookup credentials, in a folder of its own.
    QTemporaryDir folder;
    writeSettings(folder.path());
    QDir::setCurrent(folder.path());

    const db::ConnectionParams p{QStringLiteral("mysql-5"),
                                 QStringLiteral("127.0.0.1"),
                                 port,
                                 database,
                                 QStringLiteral("root"),
                                 QString()};
    try {
        data::initDatabase(p);
        TDataModule1 dm;
        dm.ZConnection1.setParams(p);
        dm.ZConnection1.connect();
        const int have = dm.ZConnection1.scalar(QStringLiteral("select count(*) from yesil_kart")).toInt();
        if (have != rows) {
            std::printf("generating %d rows...\n", rows);
            std::fflush(stdout);
            dm.ZConnection1.execute(QStringLiteral("truncate table yesil_kart"));
            dm.ZConnection1.execute(QStringLiteral("truncate table yesil_kart_basvurular"));
            generate(dm.ZConnection1, rows);
        }
        data::writeSetting(dm, data::setting::kayit_limiti, QStringLiteral("1000"));
        data::writeSetting(dm, data::setting::TANIM_IL_KODU, QStringLiteral("037"));
        data::writeSetting(dm, data::setting::TANIM_ILCE_KODU, QStringLiteral("01"));

        QMainWindow main;
        main.setWindowTitle(QStringLiteral("KestaneYesilKart"));
        auto* area = new QMdiArea(&main);
        area->setBackground(QColor(0xab, 0xab, 0xab));
        main.setCentralWidget(area);
        main.resize(1400, 860);
        main.show();
        if (show) {
            main.showMaximized(); // the same place on every run, for scripted clicks
            TIlFormuFrm::showIn(area, dm)->cxPageControl1()->setCurrentIndex(page - 1);
            return app.exec();
        }
        ui::Prompts::setScripted(true); // messages are collected and printed at the end
        runUntil([&] { return main.isVisible(); });

        // (a) opening the window
        PaintWatch paint;
        std::vector<double> firstMs, allMs, rowsMs, countMs, builtMs;
        size_t heapHeld = 0;
        for (int run = 0; run <= runs; ++run) { // run 0 warms up
            QApplication::processEvents();
            const size_t before = heapInUse();
            QElapsedTimer t;
            t.start();
            TIlFormuFrm* w = TIlFormuFrm::showIn(area, dm);
            const double built = double(t.nsecsElapsed()) / 1e6;
            paint.watch(w->cxGrid2());
            w->cxGrid2()->view()->viewport()->update();
            if (!runUntil([&] { return paint.rowsPainted && paint.footerPainted; })) {
                std::fprintf(stderr, "the window never showed its rows and count\n");
                return 1;
            }
            const double first = double(t.nsecsElapsed()) / 1e6;
            runUntil([&] { return dm.ZQuery_Yesil_Kart.allFetched(); });
            const double all = double(t.nsecsElapsed()) / 1e6;
            const size_t held = heapInUse() - before;
            if (run > 0) {
                builtMs.push_back(built);
                rowsMs.push_back(built + paint.rowsAt);
                countMs.push_back(built + paint.footerAt);
                firstMs.push_back(first);
                allMs.push_back(all);
                heapHeld = std::max(heapHeld, held);
            }
            if (run == runs) break; // the last window stays for the scrolling and the search
            area->closeAllSubWindows();
            QPointer<TIlFormuFrm> gone = w;
            runUntil([&] { return gone.isNull(); });
            dm.ZQuery_Yesil_Kart.close();
        }
        std::sort(firstMs.begin(), firstMs.end());
        std::sort(rowsMs.begin(), rowsMs.end());
        std::sort(builtMs.begin(), builtMs.end());
        std::sort(countMs.begin(), countMs.end());
        std::sort(allMs.begin(), allMs.end());
        const QByteArray listSql = "Select * from yesil_kart";
        MYSQL* a = plainConnect(p);
        MYSQL* b = plainConnect(p);
        plainFirstRowsAndCount(a, b, listSql.constData());
        const double plainFirst =
            median(runs, [&] { return plainFirstRowsAndCount(a, b, listSql.constData()); });
        StoreFigures store = plainStore(a, listSql);
        store = plainStore(a, listSql);
        const double ourFirst = firstMs[firstMs.size() / 2];
        // the bare window, opened and closed as often as the register window, after one to warm up
        bareWindowFirstPaint(area, a, b, listSql.constData());
        const double bareFirst =
            median(runs, [&] { return bareWindowFirstPaint(area, a, b, listSql.constData()); });
        std::printf("rows: %d\n", rows);
        std::printf("(a) window to first rows painted and count shown: plain 100 rows + count(*) %.1f ms, "
                    "window %.1f ms, ratio %.2f\n",
                    plainFirst, ourFirst, ourFirst / plainFirst);
        std::printf("(a) like for like: bare window (QTableView with 100 rows + count label) %.1f ms, "
                    "register window %.1f ms, ratio %.2f (goal <= 1.50)\n",
                    bareFirst, ourFirst, ourFirst / bareFirst);
        std::printf("(a) window built, listed and shown after %.1f ms, rows painted after %.1f ms, count "
                    "painted after "
                    "%.1f ms (medians)\n",
                    builtMs[builtMs.size() / 2], rowsMs[rowsMs.size() / 2], countMs[countMs.size() / 2]);
        std::printf("(a) every row read in idle time after %.0f ms\n", allMs[allMs.size() / 2]);
        std::printf(
            "(a) memory: store_result holds %.1f MB; the window with every row in %.1f MB, ratio %.2f "
            "(goal <= 1.50); process peak %.1f MB\n",
            double(store.bytes) / 1048576.0, double(heapHeld) / 1048576.0,
            double(heapHeld) / double(store.bytes), double(peakRssKb()) / 1024.0);

        if (openOnly) return 0;
        // scrolling page by page from the first row to the last
        TIlFormuFrm* w = TIlFormuFrm::instance();
        QTableView* view = w->cxGrid2()->view();
        int resets = 0;
        QObject::connect(w->cxGrid2()->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
        QScrollBar* bar = view->verticalScrollBar();
        std::vector<double> pageMs;
        QElapsedTimer whole;
        whole.start();
        for (int v = 0; v <= bar->maximum(); v += bar->pageStep()) {
            QElapsedTimer t;
            t.start();
            bar->setValue(v);
            view->viewport()->repaint();
            pageMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(pageMs.begin(), pageMs.end());
        double sum = 0;
        for (double x : pageMs)
            sum += x;
        std::printf("(a) scrolling: %zu pages in %.0f ms; per page mean %.2f ms, 99th percentile %.2f ms, "
                    "worst %.2f ms; model resets %d\n",
                    pageMs.size(), double(whole.nsecsElapsed()) / 1e6, sum / double(pageMs.size()),
                    pageMs[pageMs.size() * 99 / 100], pageMs.back(), resets);

        // (b) "Ara", contains, over "Adı Soyadı"
        for (const QString& value :
             {QStringLiteral("YILMAZ"), QStringLiteral("ŞİMŞEK"), QStringLiteral("QQQ")}) {
            w->C_KolonAra()->setCurrentText(QStringLiteral("Adı Soyadı"));
            w->R_Icinde()->setChecked(true);
            w->E_Ara()->setText(value);
            w->cxSpinEdit1()->setText(QStringLiteral("1000"));
            const QByteArray sql = codec::toLatin5(*reg::searchStatement(
                QStringLiteral("Adı Soyadı"), reg::MatchMode::Icinde, value, QStringLiteral("1000")));
            auto ours = [&] {
                paint.reset();
                QElapsedTimer t;
                t.start();
                w->B_AraClick();
                w->cxGrid2()->view()->viewport()->update();
                w->cxGrid2()->footerWidget()->update();
                runUntil([&] {
                    return (paint.rowsPainted || w->cxGrid2()->model()->rowCount() == 0) &&
                           paint.footerPainted && dm.ZQuery_Yesil_Kart.allFetched();
                });
                return double(t.nsecsElapsed()) / 1e6;
            };
            ours();
            plainStore(a, sql);
            const double ourMs = median(runs, ours);
            qint64 found = 0;
            const double plainMs = median(runs, [&] {
                const StoreFigures f = plainStore(a, sql);
                found = f.rows;
                return f.ms;
            });
            std::printf("(b) contains \"%s\", %lld rows found: plain %.1f ms, window %.1f ms, ratio %.2f "
                        "(goal <= 1.20)\n",
                        value.toUtf8().constData(), (long long)found, plainMs, ourMs, ourMs / plainMs);
        }
        QStringList errors;
        for (const ui::Prompts::Shown& shown : ui::Prompts::takeShown())
            errors << shown.text;
        if (!errors.isEmpty())
            std::printf("messages: %s\n", errors.join(QStringLiteral(" | ")).toUtf8().constData());
        mysql_close(a);
        mysql_close(b);
        area->closeAllSubWindows();
        QApplication::processEvents();
        dm.ZQuery_Yesil_Kart.close();
        if (!keep) dm.ZConnection1.execute(QStringLiteral("drop database ") + db::quotedIdentifier(database));
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
