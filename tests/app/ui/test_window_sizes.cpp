// Every window of the programs on the most common office screen, 1366 × 768, offscreen: what a
// window needs at least fits what the screen leaves it (a task bar below, a title bar above; the
// main window's children get its MDI area), it opens no larger, and at the size it needs at least
// every control lies inside it. With KTN_TEST_KEEP_DIR set, a picture of each is kept there.
#include "TestDatabase.h"
#include "app/ui/TAcilisFormu.h"
#include "app/ui/TfrmAnaForm.h"
#include "backup/ui/TfmMain.h"
#include "backup/ui/TfrmProgress.h"
#include "base/ProgramState.h"
#include "data/DataModule.h"
#include "login/ui/TForm1.h"
#include "login/ui/TKullaniciGirisiFormu.h"
#include "register/ui/TIlFormuFrm.h"
#include "report/Report.h"
#include "reports/MonthlyStatistics.h"
#include "reports/ui/MonthlyStatisticsWindow.h"
#include "settings/ui/TVeriBaglantiFormu.h"
#include "spreadsheet/ImportCheck.h"
#include "spreadsheet/ui/ImportPreview.h"
#include "ui/MessageBoxes.h"
#include "ui/ReportDesigner.h"
#include "ui/ReportPreview.h"
#include "ui/SheetWindow.h"
#include "update/ui/TGuncelleFormu.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace ktn;
using ui::Prompts;

namespace {

constexpr QSize kScreen(1366, 768);
// What a window's inside may take: the screen less a task bar (40) and a title bar (30), and a
// frame of 8 on each side for a window that is not maximised.
constexpr QSize kMaximised(kScreen.width(), kScreen.height() - 40 - 30);
constexpr QSize kFramed(kScreen.width() - 16, kScreen.height() - 40 - 30 - 8);

QString sizeText(const QSize& s) {
    return QStringLiteral("%1×%2").arg(s.width()).arg(s.height());
}

// The smallest size the window can be given.
QSize leastSize(const QWidget* w) {
    return w->minimumSizeHint().expandedTo(w->minimumSize()).expandedTo(QSize(0, 0));
}

// A visible control that lies (partly) outside the window, or outside the part of a scrolling
// view that shows it; empty when every one is inside.
QString cutControl(QWidget* top) {
    const QRect whole = top->rect();
    for (QWidget* c : top->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(top) || c->isWindow()) continue;
        bool scrolled = false;
        for (QWidget* p = c->parentWidget(); p && p != top; p = p->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(p->parentWidget()) &&
                p == static_cast<QAbstractScrollArea*>(p->parentWidget())->viewport())
                scrolled = true;
        if (scrolled) continue;
        const QRect r(c->mapTo(top, QPoint(0, 0)), c->size());
        if (!whole.contains(r))
            return QStringLiteral("%1 (%2) at %3,%4 %5 outside %6")
                .arg(c->objectName(), QString::fromLatin1(c->metaObject()->className()))
                .arg(r.x())
                .arg(r.y())
                .arg(sizeText(r.size()), sizeText(whole.size()));
    }
    return {};
}

void keep(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("KTN_TEST_KEEP_DIR");
    if (dir.isEmpty()) return;
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

void settle(QWidget* w) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    w->updateGeometry();
}

} // namespace

class TestWindowSizes : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    QTemporaryDir m_dir;
    QString m_startDir;

    // A window on its own: it needs no more than the screen leaves it, opens no larger, and at
    // its least size nothing in it is cut.
    void checkTopLevel(QWidget* w, const QString& name, const QSize& room = kFramed) {
        w->show();
        settle(w);
        const QSize least = leastSize(w);
        QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
                 qPrintable(name + QStringLiteral(" needs ") + sizeText(least)));
        QVERIFY2(w->width() <= room.width() && w->height() <= room.height(),
                 qPrintable(name + QStringLiteral(" opens at ") + sizeText(w->size())));
        keep(w, name);
        w->resize(least);
        settle(w);
        const QString cut = cutControl(w);
        QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(": ") + cut));
    }

    // A child window of the main window, maximised in its MDI area on the whole screen.
    void checkChild(TfrmAnaForm& main, QWidget* w, const QString& name) {
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        QVERIFY(sub);
        sub->showMaximized();
        settle(&main);
        const QSize area = main.mdiArea->viewport()->size();
        QVERIFY2(area.width() >= 1300 && area.height() >= 450, qPrintable(sizeText(area)));
        const QSize least = leastSize(sub);
        QVERIFY2(least.width() <= area.width() && least.height() <= area.height(),
                 qPrintable(name + QStringLiteral(" needs ") + sizeText(least) + QStringLiteral(" of ") +
                            sizeText(area)));
        QCOMPARE(sub->size(), area);
        // Pages scroll only downwards, and only the side panel: nothing is cut at the right.
        for (auto* scroll : w->findChildren<QScrollArea*>())
            if (scroll->isVisibleTo(w))
                QVERIFY2(!scroll->horizontalScrollBar()->isVisibleTo(w),
                         qPrintable(name + QStringLiteral(": ") + scroll->objectName() +
                                    QStringLiteral(" needs ") +
                                    sizeText(scroll->widget()->minimumSizeHint())));
        const QString cut = cutControl(w);
        QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(": ") + cut));
        keep(&main, name);
    }

private Q_SLOTS:
    void initTestCase() {
        m_startDir = QDir::currentPath();
        Prompts::setScripted(true);
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path(), true);
        m_dm = m_db->connectedDataModule();
        m_dm->ZConnection1.execute(QStringLiteral(
            "insert into yesil_kart (sbTCKimlikNo, sbAd, sbSoyad, adi_soyadi) values "
            "('10000000146', 'FATMA GÜLŞEN', 'KARAAĞAÇLIOĞLU', 'FATMA GÜLŞEN KARAAĞAÇLIOĞLU'), "
            "('10000000146', 'ALİ', 'VELİ', 'ALİ VELİ')"));
        DataModule1 = m_dm.get();
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase() {
        QDir::setCurrent(m_startDir);
        DataModule1 = nullptr;
        m_dm.reset();
        m_db.reset();
    }

    // The main window maximised, with the register window (both pages, with the notice of a
    // number held twice) and the users window maximised in it.
    void mainWindowAndChildren() {
        TfrmAnaForm main;
        QVERIFY2(leastSize(&main).width() <= kMaximised.width() &&
                     leastSize(&main).height() <= kMaximised.height(),
                 qPrintable(sizeText(leastSize(&main))));
        main.resize(kMaximised);
        main.show();
        settle(&main);
        keep(&main, QStringLiteral("ana-pencere"));

        main.dxBarButtonNew->trigger();
        TIlFormuFrm* w = TIlFormuFrm::instance();
        QVERIFY(w);
        QTRY_VERIFY(w->btnMukerrer()->isVisible());
        checkChild(main, w, QStringLiteral("kayit-kimlik"));
        w->cxPageControl1()->setCurrentIndex(1);
        checkChild(main, w, QStringLiteral("kayit-yesil-kart"));
        w->cxPageControl1()->setCurrentIndex(0);
        // The same at 1280 × 720: it still opens, scrolling where it must.
        main.resize(1280, 720 - 40 - 30);
        settle(&main);
        QVERIFY2(cutControl(w).isEmpty(), qPrintable(cutControl(w)));
        keep(&main, QStringLiteral("kayit-1280"));
        main.resize(kMaximised);
        main.mdiArea->closeAllSubWindows();

        TForm1* users = TForm1::showIn(main.mdiArea, *m_dm);
        checkChild(main, users, QStringLiteral("kullanicilar"));
        main.mdiArea->closeAllSubWindows();
        settle(&main);
    }

    void dialogsAndWindows_data() {
        QTest::addColumn<QString>("name");
        for (const char* n : {"giris", "baglanti", "guncelle", "acilis", "aktarim-onizleme", "tablo",
                              "onizleme", "tasarim", "aylik-istatistik", "yedekleme", "yedekleme-ilerleme"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    void dialogsAndWindows() {
        QFETCH(QString, name);
        std::unique_ptr<QWidget> w;
        report::Report report;
        report.loadFromFile(
            QStringLiteral(KTN_SOURCE_DIR "/templates/KestaneYesilKart/Raporlar/KisiAdresiListe.fr3"), true);
        if (name == u"giris") w = std::make_unique<TKullaniciGirisiFormu>();
        if (name == u"baglanti") w = std::make_unique<TVeriBaglantiFormu>();
        if (name == u"guncelle") w = std::make_unique<TGuncelleFormu>();
        if (name == u"acilis") w = std::make_unique<TAcilisFormu>();
        if (name == u"aktarim-onizleme") {
            spreadsheet::ImportCheck check;
            for (int i = 0; i < 40; ++i)
                check.rows.push_back({i + 2, QStringLiteral("1000000014%1").arg(i % 10),
                                      QStringLiteral("Dr. Fatma Gülşen Karaağaçlıoğlu"), 0, 0});
            w = std::make_unique<spreadsheet::ui::ImportPreview>(check, QStringLiteral("liste.xlsx"));
        }
        if (name == u"tablo") {
            const QString csv = m_dir.filePath(QStringLiteral("tablo.csv"));
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("TC;Adı Soyadı;Adres\n10000000146;FATMA GÜLŞEN;CUMHURİYET MAH.\n");
            f.close();
            w = std::make_unique<ui::SheetWindow>(csv);
        }
        if (name == u"onizleme") w = std::make_unique<ui::ReportPreview>(report.preparePages());
        if (name == u"tasarim") w = std::make_unique<ui::ReportDesigner>(report);
        if (name == u"aylik-istatistik") {
            reports::MonthlyStatistics stats;
            stats.from = QDate(2024, 1, 1);
            stats.to = QDate(2025, 12, 31);
            stats.months.resize(24);
            for (int i = 0; i < 24; ++i) {
                stats.months[size_t(i)].year = 2024 + i / 12;
                stats.months[size_t(i)].month = 1 + i % 12;
            }
            w = std::make_unique<MonthlyStatisticsWindow>(stats);
        }
        if (name == u"yedekleme")
            w = std::make_unique<backup::ui::TfmMain>(m_dir.filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI")),
                                                      m_dir.path());
        if (name == u"yedekleme-ilerleme") w = std::make_unique<backup::ui::TfrmProgress>();
        QVERIFY(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        checkTopLevel(w.get(), name);
        w->close();
        Prompts::clear();
    }
};

QTEST_MAIN(TestWindowSizes)
#include "test_window_sizes.moc"
