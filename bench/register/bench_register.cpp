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
#include "register/RegisterListing.h"
#include "register/ui/TIlFormuFrm.h"
#include "ui/DbControls.h"
#include "ui/DbEditors.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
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
#include <QTimer>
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

long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The rows are made by the server from a sequence (one statement, a few seconds for 200,000 rows):
// names, places and dates picked by the row's number, identity numbers with valid check digits.
const char* kGenerateRows = R"sql(
INSERT INTO yesil_kart (adi_soyadi, ili, ilcesi, cep_tel_1, ev_tel_1, sbTCKimlikNo, sbAd, sbSoyad, sbDogumTarih, sbDogumYer, sbAnaAd, sbBabaAd, sbCinsiyet, sbDin, sbDurum, sbMedeniHal, sbadrKoyAdresi_Il, sbadrKoyAdresi_Ilce, sbadrKoyAdresi_Mahalle, sbadrKoyAdresi_Csbm, sbadrKoyAdresi_DisKapiNo, sbadrKoyAdresi_IcKapiNo, ysIkametAdresi, ysDosyaNo, ysTarih, ysYili, ysKarar, ysVerilmeDurumu, ysVerilisTarihi, ysYoklamaTarihi, ysIlKodu, ysIlceKodu)
SELECT concat(ad, ' ', soyad), il, ilce, concat('05', 300000000 + (seq * 7793) % 299999999), concat('0366', 2000000 + (seq * 104729) % 999999),
  concat(n, ((7 * (d1 + d3 + d5 + d7 + d9) - (d2 + d4 + d6 + d8)) % 10 + 10) % 10,
         ((d1 + d3 + d5 + d7 + d9) + (d2 + d4 + d6 + d8) + ((7 * (d1 + d3 + d5 + d7 + d9) - (d2 + d4 + d6 + d8)) % 10 + 10) % 10) % 10),
  ad, soyad, date_format(date_add('1930-01-01', interval (seq * 7919) % 27000 day), '%d.%m.%Y'),
  elt(1 + (seq * 29) % 8, 'KASTAMONU', 'ANKARA', 'İSTANBUL', 'İZMİR', 'ŞANLIURFA', 'MUĞLA', 'AĞRI', 'IĞDIR'),
  elt(1 + (seq * 37) % 20, 'AYŞE', 'FATMA', 'EMİNE', 'HATİCE', 'ZEYNEP', 'ELİF', 'MERYEM', 'ŞERİFE', 'SULTAN', 'ZEHRA', 'MEHMET', 'MUSTAFA', 'AHMET', 'ALİ', 'HÜSEYİN', 'HASAN', 'İBRAHİM', 'İSMAİL', 'OSMAN', 'YUSUF'),
  elt(1 + (seq * 41) % 20, 'AYŞE', 'FATMA', 'EMİNE', 'HATİCE', 'ZEYNEP', 'ELİF', 'MERYEM', 'ŞERİFE', 'SULTAN', 'ZEHRA', 'MEHMET', 'MUSTAFA', 'AHMET', 'ALİ', 'HÜSEYİN', 'HASAN', 'İBRAHİM', 'İSMAİL', 'OSMAN', 'YUSUF'),
  if(seq % 2, 'Kadın', 'Erkek'), 'İslam', 'Sağ', if(seq % 3, 'Evli', 'Bekar'), il, ilce, mah, cad, dis, ic,
  concat(mah, ' ', cad, ' ', dis, ' / ', ic, ' ', il), 1 + (seq * 53) % 9999, basvuru, year(basvuru),
  if(verilen, 'VERİLEN', 'RED'), if(verilen, 'TESLİM ALAN', ''), if(verilen, date_add(basvuru, interval 20 day), NULL),
  date_add(basvuru, interval 1 year), if(verilen, '037', ''), if(verilen, '01', '')
FROM (SELECT seq, n, substr(n, 1, 1) + 0 d1, substr(n, 2, 1) + 0 d2, substr(n, 3, 1) + 0 d3, substr(n, 4, 1) + 0 d4,
        substr(n, 5, 1) + 0 d5, substr(n, 6, 1) + 0 d6, substr(n, 7, 1) + 0 d7, substr(n, 8, 1) + 0 d8, substr(n, 9, 1) + 0 d9,
        elt(1 + (seq * 7) % 20, 'AYŞE', 'FATMA', 'EMİNE', 'HATİCE', 'ZEYNEP', 'ELİF', 'MERYEM', 'ŞERİFE', 'SULTAN', 'ZEHRA', 'MEHMET', 'MUSTAFA', 'AHMET', 'ALİ', 'HÜSEYİN', 'HASAN', 'İBRAHİM', 'İSMAİL', 'OSMAN', 'YUSUF') ad,
        elt(1 + (seq * 13 + seq div 20) % 20, 'YILMAZ', 'KAYA', 'DEMİR', 'ŞAHİN', 'ÇELİK', 'YILDIZ', 'YILDIRIM', 'ÖZTÜRK', 'AYDIN', 'ÖZDEMİR', 'ARSLAN', 'DOĞAN', 'KILIÇ', 'ASLAN', 'ÇETİN', 'KARA', 'KOÇ', 'KURT', 'ÖZKAN', 'ŞİMŞEK') soyad,
        elt(1 + (seq * 3) % 8, 'KASTAMONU', 'ANKARA', 'İSTANBUL', 'İZMİR', 'ŞANLIURFA', 'MUĞLA', 'AĞRI', 'IĞDIR') il,
        elt(1 + (seq * 5) % 8, 'MERKEZ', 'TOSYA', 'TAŞKÖPRÜ', 'İNEBOLU', 'ARAÇ', 'CİDE', 'DADAY', 'KÜRE') ilce,
        elt(1 + (seq * 11) % 5, 'CUMHURİYET MAH.', 'KUZEYKENT MAH.', 'AKTEKKE MAH.', 'HEPKEBİRLER MAH.', 'İSMAİLBEY MAH.') mah,
        elt(1 + (seq * 17) % 5, 'ATATÜRK CAD.', 'İNÖNÜ SOK.', 'GAZİ BULVARI', 'ŞEHİTLER CAD.', 'ÇARŞI SOK.') cad,
        1 + (seq * 19) % 199 dis, 1 + (seq * 23) % 29 ic,
        date_add('2005-01-01', interval (seq * 6151) % 6000 day) basvuru, (seq * 31) % 3 <> 0 verilen
      FROM (SELECT seq, cast(100000000 + (seq - 1) * 37 AS char) n FROM seq_1_to_ROWS) s) g
)sql";

void generate(db::DbConnection& c, int rows) {
    if (rows > 0)
        c.execute(QString::fromUtf8(kGenerateRows)
                      .replace(QStringLiteral("seq_1_to_ROWS"), QStringLiteral("seq_1_to_%1").arg(rows)));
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
    bool keep = false, show = false, openOnly = false, generateOnly = false, rss = false;
    QString latenessDir;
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
        else if (args[i] == QLatin1String("--generate-only"))
            generateOnly = true;
        else if (args[i] == QLatin1String("--rss"))
            rss = true;
        else if (args[i] == QLatin1String("--lateness") && i + 1 < args.size())
            latenessDir = args[++i];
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
        if (generateOnly) return 0;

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

        if (!latenessDir.isEmpty()) {
            // What the clerk does, one step at a time through the event loop, with a timer that
            // notes how late it fires (every 5 ms): the worst lateness of each step is the longest
            // the window did not answer. A screenshot after each step.
            QElapsedTimer clock;
            clock.start();
            qint64 lastTick = 0;
            double worst = 0;
            QTimer tick;
            tick.setInterval(5);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                const qint64 now = clock.nsecsElapsed();
                worst = std::max(worst, double(now - lastTick) / 1e6 - 5.0);
                lastTick = now;
            });
            tick.start();
            QDir().mkpath(latenessDir);
            int stepNo = 0;
            TIlFormuFrm* w = nullptr;
            // A step lasts settleMs, and while a search runs (at most a minute); a screenshot is
            // also taken while it runs.
            auto step = [&](const char* name, const std::function<void()>& action, int settleMs) {
                lastTick = clock.nsecsElapsed();
                worst = 0;
                QTimer::singleShot(0, action);
                QElapsedTimer t;
                t.start();
                bool during = false;
                while (t.elapsed() < settleMs || (w && w->searching() && t.elapsed() < 60'000)) {
                    QApplication::processEvents(QEventLoop::AllEvents, 5);
                    if (!during && w && w->searching() && t.elapsed() > 300) {
                        during = true;
                        main.grab().save(QStringLiteral("%1/%2-%3-running.png")
                                             .arg(latenessDir)
                                             .arg(stepNo + 1)
                                             .arg(QLatin1String(name)));
                        lastTick = clock.nsecsElapsed(); // the screenshot's own time is not the window's
                    }
                }
                const double lateMs = worst;
                main.grab().save(
                    QStringLiteral("%1/%2-%3.png").arg(latenessDir).arg(++stepNo).arg(QLatin1String(name)));
                std::printf("lateness: %-8s worst %.1f ms (%.0f ms in all)\n", name, lateMs,
                            double(t.elapsed()));
                std::fflush(stdout);
            };
            step(
                "open", [&] { w = TIlFormuFrm::showIn(area, dm); }, 4000);
            step(
                "search",
                [&] {
                    w->C_KolonAra()->setCurrentText(QStringLiteral("Adı Soyadı"));
                    w->R_Icinde()->setChecked(true);
                    w->E_Ara()->setText(QStringLiteral("QQQ"));
                    w->cxSpinEdit1()->setText(QStringLiteral("1000"));
                    w->B_AraClick();
                },
                1500);
            step(
                "found",
                [&] {
                    w->E_Ara()->setText(QStringLiteral("YILMAZ"));
                    w->B_AraClick();
                },
                1500);
            step(
                "listing",
                [&] {
                    w->C_KolonAra()->setCurrentText(reg::kTumKayitlar);
                    w->B_AraClick();
                },
                4000);
            step(
                "paging",
                [&] {
                    QScrollBar* bar = w->cxGrid2()->view()->verticalScrollBar();
                    for (int i = 1; i <= 50; ++i)
                        QTimer::singleShot(i * 20, [bar] { bar->setValue(bar->value() + bar->pageStep()); });
                },
                2000);
            step(
                "last",
                [&] {
                    // The navigator's button, as the clerk presses it (it waits for keys still
                    // coming with the event loop running).
                    w->findChild<ui::DbNavigator*>(QStringLiteral("cxDBNavigator1"))
                        ->click(ui::DbNavigator::Last);
                },
                1500);
            step(
                "save",
                [&] {
                    dm.ZQuery_Yesil_Kart.edit();
                    dm.ZQuery_Yesil_Kart.fieldByName(QStringLiteral("ev_tel_1"))
                        ->setAsString(QStringLiteral("03661234567"));
                    dm.ZQuery_Yesil_Kart.post();
                },
                1500);
            step(
                "close", [&] { area->closeAllSubWindows(); }, 1000);
            return 0;
        }

        if (rss) {
            // The resident size with the window open on the whole listing, once the idle reading
            // has done all it will and the view has been everywhere (run once on an empty register
            // and once on the large one, each in a process of its own).
            const long startKb = residentKb();
            TIlFormuFrm* w = TIlFormuFrm::showIn(area, dm);
            runUntil(
                [&] { return dm.ZQuery_Yesil_Kart.allFetched() && w->cxGrid2()->model()->totalExact(); });
            QScrollBar* bar = w->cxGrid2()->view()->verticalScrollBar();
            QRandomGenerator jumps(7);
            for (int i = 0; i < 200; ++i) {
                bar->setValue(i == 199 ? bar->maximum() : int(jumps.bounded(bar->maximum() + 1)));
                w->cxGrid2()->view()->viewport()->repaint();
            }
            dm.ZQuery_Yesil_Kart.last();
            for (int i = 0; i < 50; ++i)
                QApplication::processEvents();
            std::printf(
                "rss: rows %lld, resident %.1f MB (%.1f MB before the window), peak %.1f MB, rows held %d\n",
                (long long)w->cxGrid2()->model()->totalCount(), double(residentKb()) / 1024.0,
                double(startKb) / 1024.0, double(peakRssKb()) / 1024.0, dm.ZQuery_Yesil_Kart.rowsHeld());
            return 0;
        }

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

        std::fflush(stdout);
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
        // At most 5,000 pages from the first row (the whole listing at 200,000 rows).
        for (int v = 0, pages = 0; v <= bar->maximum() && pages < 5000; v += bar->pageStep(), ++pages) {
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

        // dragging the scroll bar: 100 places, each until its rows are painted; then the
        // navigator's "last record" from the first
        {
            std::vector<double> jumpMs;
            QRandomGenerator jr(11);
            for (int i = 0; i < 100; ++i) {
                QElapsedTimer t;
                t.start();
                bar->setValue(int(jr.bounded(bar->maximum() + 1)));
                view->viewport()->repaint();
                jumpMs.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::sort(jumpMs.begin(), jumpMs.end());
            std::vector<double> lastMs;
            for (int i = 0; i < 5; ++i) {
                dm.ZQuery_Yesil_Kart.first();
                QApplication::processEvents();
                QElapsedTimer t;
                t.start();
                dm.ZQuery_Yesil_Kart.last();
                QApplication::processEvents();
                view->viewport()->repaint();
                lastMs.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::sort(lastMs.begin(), lastMs.end());
            std::printf("(a) scroll bar jumps: median %.2f ms, worst %.2f ms of 100 (goal 100 / 250); last "
                        "record median %.2f ms, worst %.2f ms of 5; rows held %d\n",
                        jumpMs[jumpMs.size() / 2], jumpMs.back(), lastMs[lastMs.size() / 2], lastMs.back(),
                        dm.ZQuery_Yesil_Kart.rowsHeld());
        }

        // (b) "Ara", contains, over "Adı Soyadı"
        struct Search {
            QString caption, column, value;
        };
        const QList<Search> searches = {
            {QStringLiteral("Adı Soyadı"), QStringLiteral("adi_soyadi"), QStringLiteral("YILMAZ")},
            {QStringLiteral("Adı Soyadı"), QStringLiteral("adi_soyadi"), QStringLiteral("ŞİMŞEK")},
            {QStringLiteral("Adı Soyadı"), QStringLiteral("adi_soyadi"), QStringLiteral("QQQ")},
            {QStringLiteral("Doğum Yeri"), QStringLiteral("sbDogumYer"), QStringLiteral("QQQ")},
            {QStringLiteral("Karar No"), QStringLiteral("ysKararNo"), QStringLiteral("QQQ")},
        };
        for (const Search& search : searches) {
            const QString value = search.value;
            // The statements of the window's own design, run by the plain client: the keys (first
            // among the first rows, then from the index when the limit was not reached) and the
            // first page of rows by their keys.
            const reg::SearchKeyStatements design =
                reg::searchKeyStatements(search.column, reg::MatchMode::Icinde, value, QStringLiteral("1000"),
                                         reg::searchIndex(dm.ZConnection1, search.column));
            auto plainDesign = [&] {
                QElapsedTimer t;
                t.start();
                QList<QByteArray> ids;
                for (const QString& keysSql : {design.probe, design.byIndex}) {
                    const QByteArray k = codec::toLatin5(keysSql);
                    mysql_real_query(a, k.constData(), qulonglong(k.size()));
                    MYSQL_RES* r = mysql_store_result(a);
                    ids.clear();
                    while (MYSQL_ROW row = mysql_fetch_row(r))
                        ids << QByteArray(row[0]);
                    mysql_free_result(r);
                    if (ids.size() >= 1000) break;
                }
                if (!ids.isEmpty()) {
                    const QByteArray page =
                        "SELECT * FROM yesil_kart WHERE id IN (" + ids.mid(0, 100).join(',') + ")";
                    mysql_real_query(a, page.constData(), qulonglong(page.size()));
                    mysql_free_result(mysql_store_result(a));
                }
                return double(t.nsecsElapsed()) / 1e6;
            };
            w->C_KolonAra()->setCurrentText(search.caption);
            w->R_Icinde()->setChecked(true);
            w->E_Ara()->setText(value);
            w->cxSpinEdit1()->setText(QStringLiteral("1000"));
            const QByteArray sql = codec::toLatin5(
                *reg::searchStatement(search.caption, reg::MatchMode::Icinde, value, QStringLiteral("1000")));
            auto ours = [&] {
                paint.reset();
                QElapsedTimer t;
                t.start();
                w->B_AraClick();
                w->cxGrid2()->view()->viewport()->update();
                w->cxGrid2()->footerWidget()->update();
                if (!runUntil(
                        [&] {
                            // The footer's new text (the offscreen platform does not always send
                            // the footer a paint of its own after the search).
                            // The search runs on its own thread: until it answers the footer
                            // says "Aranıyor..." over the listing before it.
                            return !w->searching() &&
                                   (paint.rowsPainted || w->cxGrid2()->model()->rowCount() == 0) &&
                                   !w->cxGrid2()->footerText().isEmpty() && dm.ZQuery_Yesil_Kart.allFetched();
                        },
                        20000)) {
                    QStringList shown;
                    for (const ui::Prompts::Shown& m : ui::Prompts::shown())
                        shown << m.text;
                    std::printf("search not shown: rows %d painted %d, footer \"%s\" painted %d; %s\n",
                                w->cxGrid2()->model()->rowCount(), paint.rowsPainted,
                                w->cxGrid2()->footerText().toUtf8().constData(), paint.footerPainted,
                                shown.join(QStringLiteral(" | ")).toUtf8().constData());
                    std::fflush(stdout);
                }
                return double(t.nsecsElapsed()) / 1e6;
            };
            // The window's search and the design's statements both after a warm-up of the same
            // statements (the searched column's index in the server's buffer pool); today's
            // statement, a full read of the table that evicts it, after both.
            ours();
            plainDesign();
            const double ourMs = median(runs, ours);
            const double designMs = median(runs, plainDesign);
            plainStore(a, sql);
            qint64 found = 0;
            const double plainMs = median(runs, [&] {
                const StoreFigures f = plainStore(a, sql);
                found = f.rows;
                return f.ms;
            });
            std::printf("(b) %s contains \"%s\", %lld rows found: today's plain statement %.1f ms, window "
                        "%.1f ms, ratio %.2f (goal <= 0.15 for no match / limit reached); the design's own "
                        "statements %.1f ms, ratio %.2f (goal <= 1.20)\n",
                        search.caption.toUtf8().constData(), value.toUtf8().constData(), (long long)found,
                        plainMs, ourMs, ourMs / plainMs, designMs, ourMs / designMs);
            std::fflush(stdout);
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
