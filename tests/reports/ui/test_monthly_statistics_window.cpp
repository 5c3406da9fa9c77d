// The "Aylık İstatistik" window opened from the register window offscreen: its chart and table,
// the picture and the PDF it saves (read back), and the errors it shows instead of opening.
#include "FileSizeLimit.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "data/DataModule.h"
#include "register/ui/TIlFormuFrm.h"
#include "reports/MonthlyStatistics.h"
#include "reports/ui/MonthlyStatisticsWindow.h"
#include "ui/DbEditors.h"
#include "ui/MessageBoxes.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

using namespace ktn;
using ui::Prompts;

namespace {

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestMonthlyStatisticsWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;

    QString settingsPath() const { return m_dir.filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI")); }
    // Sets the register window's two dates and presses the command beside "&Sorgula".
    MonthlyStatisticsWindow* openFrom(TIlFormuFrm& w, const QDate& from, const QDate& to) {
        w.cxDateEdit1()->setDate(from);
        w.cxDateEdit2()->setDate(to);
        w.findChild<QPushButton*>(QStringLiteral("btnAylikIstatistik"))->click();
        return w.findChild<MonthlyStatisticsWindow*>();
    }
    // Keeps what a test saved for a person to look at (KTN_TEST_KEEP_DIR).
    static void keep(const QString& path) {
        const QString dir = qEnvironmentVariable("KTN_TEST_KEEP_DIR");
        if (dir.isEmpty()) return;
        const QString to = QDir(dir).filePath(QFileInfo(path).fileName());
        QFile::remove(to);
        QFile::copy(path, to);
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path(), true);
        m_dm = m_db->connectedDataModule();
        QStringList rows;
        // Applications in every month of 2009 and 2010, more in spring; grants, refusals,
        // cancellations and deaths in some of them.
        for (int i = 0; i < 400; ++i) {
            const QDate d = QDate(2009, 1, 1).addDays((i * 7919) % 730);
            const QString day = d.toString(QStringLiteral("yyyy-MM-dd"));
            const QString karar = i % 3 == 0   ? QStringLiteral("VERİLEN")
                                  : i % 7 == 0 ? QStringLiteral("RED")
                                               : QString();
            const QString iptal = i % 11 == 0   ? QStringLiteral("VEFAT")
                                  : i % 13 == 0 ? QStringLiteral("TAŞINMA")
                                                : QString();
            rows << QStringLiteral("('1%1', 'KİŞİ %1', '%2', '%3', '%4', '%5', %6)")
                        .arg(i, 10, 10, QLatin1Char('0'))
                        .arg(day, karar, day, iptal,
                             iptal.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(day));
            if (d.month() >= 3 && d.month() <= 5)
                rows << QStringLiteral("('2%1', 'KİŞİ %1', '%2', '', NULL, '', NULL)")
                            .arg(i, 10, 10, QLatin1Char('0'))
                            .arg(day);
        }
        m_dm->ZConnection1.execute(
            QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo, adi_soyadi, ysTarih, "
                           "ysKarar, ysVerilisTarihi, ysIptalNedeni, ysIptalTarihi) VALUES ") +
            rows.join(','));
        Prompts::setScripted(true);
    }
    void cleanupTestCase() {
        Prompts::setScripted(false);
        m_dm.reset();
        m_db.reset();
    }
    void init() { Prompts::clear(); }

    // The window shows the months of the register window's dates as bars and in the table, and
    // saves the chart as a picture and the chart with the table as a PDF.
    void chartTableAndFiles_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("axisLabel"); // a label of the chart's bottom axis
        QTest::newRow("a year, month labels") << QDate(2009, 1, 1) << QDate(2009, 12, 31) << 12 << "Oca 2009";
        QTest::newRow("twelve years, year labels")
            << QDate(2000, 1, 15) << QDate(2011, 12, 15) << 144 << "2009";
    }
    void chartTableAndFiles() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, months);
        QFETCH(QString, axisLabel);
        TIlFormuFrm w(*m_dm, nullptr, settingsPath());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        MonthlyStatisticsWindow* s = openFrom(w, from, to);
        QVERIFY(s);
        QCOMPARE(Prompts::takeShown().size(), 0);
        QCOMPARE(s->windowTitle(), QStringLiteral("Aylık İstatistik"));
        QVERIFY(s->isVisible());
        const auto expected = reports::monthlyStatistics(m_dm->ZConnection1, from, to);

        // The chart: five series of one bar per month; the bottom axis names months or years.
        QChart* chart = s->chartView()->chart();
        auto* bars = qobject_cast<QBarSeries*>(chart->series().value(0));
        QVERIFY(bars);
        QCOMPARE(bars->count(), reports::kMonthlySeriesCount);
        QCOMPARE(bars->barSets().at(0)->label(), QStringLiteral("Başvuran"));
        QCOMPARE(bars->barSets().at(4)->label(), QStringLiteral("Vefat Eden"));
        for (int i = 0; i < months; ++i)
            QCOMPARE(qint64(bars->barSets().at(0)->at(i)), expected.months[size_t(i)].counts[0]);
        QAbstractAxis* x = chart->axes(Qt::Horizontal).value(0);
        QStringList labels;
        if (auto* c = qobject_cast<QBarCategoryAxis*>(x)) labels = c->categories();
        if (auto* c = qobject_cast<QCategoryAxis*>(x)) labels = c->categoriesLabels();
        QVERIFY2(labels.contains(axisLabel), qPrintable(labels.join('|')));

        // The table: a row per month and the totals.
        QTableWidget* t = s->table();
        QCOMPARE(t->rowCount(), months + 1);
        QCOMPARE(t->horizontalHeaderItem(4)->text(), QStringLiteral("İptal Edilen"));
        QCOMPARE(t->item(0, 0)->text(), reports::monthLabel(from.year(), from.month()));
        QCOMPARE(t->item(months, 0)->text(), QStringLiteral("Toplam"));
        const auto totals = expected.totals();
        QVERIFY(totals[0] > 0 && totals[1] > 0 && totals[2] > 0 && totals[3] > 0 && totals[4] > 0);
        for (int c = 0; c < reports::kMonthlySeriesCount; ++c)
            QCOMPARE(t->item(months, c + 1)->text(), QLocale(QLocale::Turkish).toString(totals[size_t(c)]));

        // "Resim Olarak Kaydet": a PNG of the chart, not blank, with the series' colours in it.
        const QString tag = QString::number(months);
        const QString png = m_dir.filePath("aylik-" + tag + ".png");
        Prompts::nextAnswer(png);
        s->findChild<QPushButton*>(QStringLiteral("btnResimKaydet"))->click();
        auto shown = Prompts::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Prompts::Kind::SaveFile);
        QCOMPARE(shown[0].caption, QStringLiteral("Resim Olarak Kaydet"));
        QImage image(png);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), MonthlyStatisticsWindow::kImageSize);
        std::set<QRgb> colours;
        for (int yy = 0; yy < image.height(); yy += 4)
            for (int xx = 0; xx < image.width(); xx += 4)
                colours.insert(image.pixel(xx, yy) & 0xffffff);
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
        QVERIFY(colours.count(bars->barSets().at(0)->color().rgb() & 0xffffff));
        keep(png);

        // "PDF Olarak Kaydet": the name without its extension gets ".pdf"; the chart and every
        // month's row, on further pages when they do not fit.
        const QString pdf = m_dir.filePath("aylik-" + tag);
        Prompts::nextAnswer(pdf);
        s->findChild<QPushButton*>(QStringLiteral("btnPdfKaydet"))->click();
        shown = Prompts::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Prompts::Kind::SaveFile);
        QFile f(pdf + ".pdf");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(5), QByteArray("%PDF-"));
        f.close();
        const QString text = pdfText(pdf + ".pdf");
        for (const QString& word :
             {QStringLiteral("Aylık İstatistik"), QStringLiteral("Başvuran"), QStringLiteral("Reddedilen"),
              QStringLiteral("Vefat Eden"), axisLabel, reports::monthLabel(from.year(), from.month()),
              reports::monthLabel(to.year(), to.month()), QStringLiteral("Toplam")})
            QVERIFY2(text.contains(word), qPrintable(word + "\n" + text.left(3000)));
        // Every text of the page, the chart's labels and legend too, is of a size that reads on
        // paper (a word's box is about 1.15 times its font's size; 8 points and more).
        {
            QProcess bbox;
            bbox.start(QStringLiteral("pdftotext"),
                       {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                        QStringLiteral("-l"), QStringLiteral("1"), pdf + ".pdf", QStringLiteral("-")});
            bbox.waitForFinished(60000);
            static const QRegularExpression word(
                QStringLiteral("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)<"));
            int words = 0;
            for (auto it = word.globalMatch(QString::fromUtf8(bbox.readAllStandardOutput())); it.hasNext();
                 ++words) {
                const auto m = it.next();
                const double height = m.captured(2).toDouble() - m.captured(1).toDouble();
                QVERIFY2(height >= 9,
                         qPrintable(QStringLiteral("\"%1\": %2 pt").arg(m.captured(3)).arg(height)));
            }
            QVERIFY(words > 50);
        }
        keep(pdf + ".pdf");

        // Again on a disk that fills up part way: an error, each file as it was, nothing beside.
        const QList<std::pair<QString, QString>> saves = {{QStringLiteral("btnResimKaydet"), png},
                                                          {QStringLiteral("btnPdfKaydet"), pdf + ".pdf"}};
        for (const auto& [button, file] : saves) {
            const QByteArray before = ktn::test::readFile(file);
            Prompts::nextAnswer(file);
            {
                ktn::test::FileSizeLimit full(rlim_t(before.size() / 2));
                s->findChild<QPushButton*>(button)->click();
            }
            shown = Prompts::takeShown();
            QCOMPARE(shown.size(), 2);
            QVERIFY2(shown[1].text.contains(QStringLiteral("kaydedilemedi")), qPrintable(shown[1].text));
            QCOMPARE(ktn::test::readFile(file), before);
            QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.~*")}, QDir::Files), QStringList());
        }
        s->close();
    }

    // Dates typed over the ones shown are taken whole; one that is not a date opens nothing.
    void typedDates() {
        TIlFormuFrm w(*m_dm, nullptr, settingsPath());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        auto type = [](QLineEdit* box, const QString& text) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, text);
        };
        type(w.cxDateEdit1(), QStringLiteral("01.10.2009"));
        type(w.cxDateEdit2(), QStringLiteral("31.12.2009"));
        auto* aylik = w.findChild<QPushButton*>(QStringLiteral("btnAylikIstatistik"));
        aylik->click();
        QCOMPARE(Prompts::takeShown().size(), 0);
        MonthlyStatisticsWindow* s = w.findChild<MonthlyStatisticsWindow*>();
        QVERIFY(s);
        QCOMPARE(s->table()->rowCount(), 3 + 1);
        QCOMPARE(s->table()->item(0, 0)->text(), reports::monthLabel(2009, 10));
        // Escape closes it.
        QPointer<MonthlyStatisticsWindow> alive(s);
        s->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s));
        QTest::keyClick(s->table(), Qt::Key_Escape);
        QTRY_VERIFY(!alive);

        type(w.cxDateEdit2(), QStringLiteral("31.12.209"));
        aylik->click();
        QVERIFY(!w.findChild<MonthlyStatisticsWindow*>());
        const auto shown = Prompts::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("Bitiş Tarihi '31.12.209' geçerli bir tarih değil")),
                 qPrintable(shown[0].text));
    }

    // A wrong range or a database error: a Turkish message, no window.
    void errors_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("brokenDatabase");
        QTest::addColumn<QString>("message");
        QTest::newRow("end before start")
            << QDate(2009, 3, 2) << QDate(2009, 3, 1) << false << reports::kEndBeforeStart;
        QTest::newRow("year typed wrong")
            << QDate(2009, 1, 1) << QDate(9999, 1, 1) << false << reports::kRangeTooLong;
        QTest::newRow("no register table") << QDate(2009, 1, 1) << QDate(2009, 12, 31) << true
                                           << QStringLiteral("Aylık istatistik okunamadı.\n");
    }
    void errors() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, brokenDatabase);
        QFETCH(QString, message);
        TIlFormuFrm w(*m_dm, nullptr, settingsPath());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        std::unique_ptr<TestDatabase> empty;
        if (brokenDatabase) {
            // The register's table is gone: the session moves to a database without tables.
            empty = std::make_unique<TestDatabase>(false);
            m_dm->ZConnection1.execute(QStringLiteral("USE `%1`").arg(empty->name()));
        }
        auto restore =
            qScopeGuard([&] { m_dm->ZConnection1.execute(QStringLiteral("USE `%1`").arg(m_db->name())); });
        QVERIFY(!openFrom(w, from, to));
        const auto shown = Prompts::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Prompts::Kind::Error);
        QVERIFY2(shown[0].text.startsWith(message), qPrintable(shown[0].text));
    }
};

QTEST_MAIN(TestMonthlyStatisticsWindow)
#include "test_monthly_statistics_window.moc"
