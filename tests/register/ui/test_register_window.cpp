// The register window on a real database, driven as a clerk drives it: what it lists when it
// opens, its captions, the search panel, the listing with a limit, the history on page change,
// Enter moving through the editors, the decision rules on leaving an editor, the new application,
// the identity number indicator, and one window at a time in the main window.
#include "TestDatabase.h"
#include "app/ui/TfrmAnaForm.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/SqlText.h"
#include "ini/ProfileFile.h"
#include "register/RecordSearch.h"
#include "register/ui/TIlFormuFrm.h"
#include "ui/DbEditors.h"
#include "ui/DbGrid.h"
#include "ui/MessageBoxes.h"
#include "ui/NavigationBar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace ktn;
using ktn::ui::Prompts;
using Kind = Prompts::Kind;

// Types text as key presses, Turkish letters included.
static void typeText(QWidget* w, const QString& text) {
    // Sends each character as a key click with Qt::Key_unknown and the character as its text, so
    // letters such as İ, which have no key code of their own, still go through the editor's key
    // handling as typed text, unlike setText.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Three records: ALİ VELİ with file number, decision VERİLEN and a date; ALİYE KAYA and VELİ ALİ
// with only a number and a name. The earlier applications are one for 12345678950, two for
// 12345678951 and none for 12345678960. Every test shares the data module and its register query,
// so cleanup cancels any edit a test leaves behind.
class TestRegisterWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    // Ids in insert order; newApplication reads ALİ VELİ's as m_ids[0].
    QList<qint64> m_ids;

    QString settingsPath() const { return m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"); }
    QString sql(const QString& s) { return m_dm->ZConnection1.scalar(s); }
    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }
    // more is added after a comma as extra SET assignments, as raw SQL and unquoted, unlike tc and
    // name.
    qint64 person(const QString& tc, const QString& name, const QString& more = {}) {
        m_dm->ZConnection1.execute(
            QStringLiteral("insert into yesil_kart set sbTCKimlikNo = %1, adi_soyadi = %2%3")
                .arg(db::quoted(tc), db::quoted(name), more.isEmpty() ? QString() : ", " + more));
        return sql("select last_insert_id()").toLongLong();
    }
    // Waits until the window is active, not just exposed, because the focus and Enter tests need
    // keyboard focus in it; returns null if that never happens.
    std::unique_ptr<TIlFormuFrm> open() {
        auto w = std::make_unique<TIlFormuFrm>(*m_dm, nullptr, settingsPath());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get())) return nullptr;
        return w;
    }
    // The warning names the missing child, so a failed lookup shows which widget it was before the
    // null is used.
    template <typename T> static T* child(QWidget* w, const char* name) {
        T* c = w->findChild<T*>(QLatin1String(name));
        if (!c) qWarning("no child %s", name);
        return c;
    }
    // Column 0 is "Adı Soyadı", as opensWithEverything checks from the header.
    QStringList gridNames(TIlFormuFrm* w) {
        auto* m = w->cxGrid2()->model();
        m->fetchAll();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->data(m->index(r, 0), Qt::DisplayRole).toString();
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path(), true);
        m_dm = m_db->connectedDataModule();
        m_ids << person("12345678950", "ALİ VELİ",
                        "ysDosyaNo = 'D-1', ysKarar = 'VERİLEN', ysTarih = '2015-03-10'");
        m_ids << person("12345678951", "ALİYE KAYA");
        m_ids << person("12345678960", "VELİ ALİ");
        m_dm->ZConnection1.execute(
            "insert into yesil_kart_basvurular (sbTCKimlikNo, ysDosyaNo) values "
            "('12345678950', 'ESKİ-A'), ('12345678951', 'ESKİ-B1'), ('12345678951', 'ESKİ-B2')");
        // A stored limit of 2 against three rows: opensWithEverything checks that opening ignores
        // it, and the "&Göster" tests check that it is applied.
        data::writeSetting(*m_dm, data::setting::kayit_limiti, "2");
        data::writeSetting(*m_dm, data::setting::kayit_limiti_siralama, "Artan");
        data::writeSetting(*m_dm, data::setting::TANIM_IL_KODU, "037");
        data::writeSetting(*m_dm, data::setting::TANIM_ILCE_KODU, "01");
        Prompts::setScripted(true);
    }
    void cleanupTestCase() {
        Prompts::setScripted(false);
        m_dm.reset();
        m_db.reset();
    }
    void init() { Prompts::clear(); }
    // pendingAnswers() must be 0, meaning every answer queued with nextAnswer was taken by a
    // question during the test.
    void cleanup() {
        q().cancel();
        QCOMPARE(Prompts::pendingAnswers(), 0);
    }

    // Opening lists every row, whatever the stored limit; the stored values fill the panel.
    void opensWithEverything() {
        auto w = open();
        QVERIFY(w);
        QCOMPARE(Prompts::shownTexts(Kind::Error), QStringList{});
        QCOMPARE(w->windowTitle(), QStringLiteral("Yeşil Kart Kayıt Sistemi"));
        // Three rows, though the stored limit is 2.
        QCOMPARE(gridNames(w.get()).size(), 3);
        QCOMPARE(w->cxGrid2()->footerText(), QStringLiteral("3 Adet Kayıt"));
        QCOMPARE(w->cxSpinEdit1()->text(), QStringLiteral("2"));
        QCOMPARE(w->cxComboBox1()->currentText(), QStringLiteral("Artan"));
        QCOMPARE(w->cxDateEdit1()->date(), QDate::currentDate());
        QCOMPARE(w->cxDateEdit2()->date(), QDate::currentDate());
        // The user id comes from SECURITY/BUSE in the settings file, the value missingServiceUser
        // blanks and then restores to 4711.
        QCOMPARE(w->kpsUserId(), qint64(4711));
        QCOMPARE(w->kpsPassword(), QStringLiteral("gizli"));
        QCOMPARE(w->defaultIlKodu(), QStringLiteral("037"));
        QCOMPARE(w->defaultIlceKodu(), QStringLiteral("01"));
        QCOMPARE(w->C_KolonAra()->currentText(), QStringLiteral("Adı Soyadı"));
        QVERIFY(w->R_Icinde()->isChecked());
        QVERIFY(!child<QPushButton>(w.get(), "B_Ara")->isEnabled());
        QVERIFY(w->ProgressBar1()->isHidden());
        QCOMPARE(w->cxPageControl1()->currentIndex(), 0);
        // Green, because the first row's number 12345678950 is the "valid" case in
        // identityIndicator.
        QCOMPARE(w->Shape1()->palette().color(QPalette::Window), QColor(0, 128, 0));
        QCOMPARE(w->cxGrid2()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Adı Soyadı"));
        QVERIFY(
            w->cxGrid2()->view()->isColumnHidden(w->cxGrid2()->model()->columnOfField("sms_gonderildi_mi")));
    }

    // The '&' marks each Alt letter. cxButton6 and cxButton10 both use "&Karne Yazdır", so
    // altLettersDistinct can only pass if the two are never in sight on the same page.
    void captions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("B_Ara") << "B_Ara"
                               << "Ara";
        QTest::newRow("cxButton9") << "cxButton9"
                                   << "&Göster";
        QTest::newRow("cxButton15") << "cxButton15"
                                    << "S&orgula";
        QTest::newRow("cxButton5") << "cxButton5"
                                   << "Tek &Sorgula";
        QTest::newRow("cxButton4") << "cxButton4"
                                   << "Toplu So&rgula";
        QTest::newRow("cxButton14") << "cxButton14"
                                    << "İ&ptal Yazdır";
        QTest::newRow("cxButton8") << "cxButton8"
                                   << "&Liste Yazdır";
        QTest::newRow("cxButton7") << "cxButton7"
                                   << "&Tek Yazdır";
        QTest::newRow("cxButton6") << "cxButton6"
                                   << "&Karne Yazdır";
        QTest::newRow("cxButton10") << "cxButton10"
                                    << "&Karne Yazdır";
        QTest::newRow("cxButton12") << "cxButton12"
                                    << "&Liste. Adresleri Yazdır";
        QTest::newRow("cxButton13") << "cxButton13"
                                    << "Tek &Adres Yazdır";
        QTest::newRow("fixButton") << "fixButton"
                                   << "&Yeni Başvuru Aç";
        QTest::newRow("R_Icinde") << "R_Icinde"
                                  << "içinde olan";
        QTest::newRow("R_Baslayan") << "R_Baslayan"
                                    << "ile başlayan";
        QTest::newRow("R_Aynen") << "R_Aynen"
                                 << "aynen";
    }
    void captions() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        // The window is never shown: the captions are expected right after construction.
        TIlFormuFrm w(*m_dm, nullptr, settingsPath());
        auto* b = w.findChild<QAbstractButton*>(name);
        QVERIFY(b);
        QCOMPARE(b->text(), text);
    }

    // On each page no two commands, labels or tabs in sight share an Alt letter.
    void altLettersDistinct() {
        TIlFormuFrm w(*m_dm, nullptr, settingsPath());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        // Each page in turn, because what is in sight changes with the page.
        for (int page = 0; page < w.cxPageControl1()->count(); ++page) {
            w.cxPageControl1()->setCurrentIndex(page);
            QStringList texts;
            for (auto* b : w.findChildren<QAbstractButton*>())
                if (b->isVisibleTo(&w)) texts << b->text();
            for (auto* l : w.findChildren<QLabel*>())
                if (l->isVisibleTo(&w)) texts << l->text();
            // The tab texts join every page's list, since the tabs stay in sight whatever page is
            // current.
            for (int i = 0; i < w.cxPageControl1()->count(); ++i)
                texts << w.cxPageControl1()->tabText(i);
            QMap<QChar, QString> used;
            for (const QString& t : texts) {
                // Only the first '&' counts; a "&&" pair is a literal ampersand and a trailing '&'
                // marks nothing, so both are skipped.
                const qsizetype amp = t.indexOf(QLatin1Char('&'));
                if (amp < 0 || amp + 1 >= t.size() || t.at(amp + 1) == QLatin1Char('&')) continue;
                // Turkish upper case maps 'i' to 'İ' and 'ı' to 'I', so two texts clash only if
                // they would take the same key.
                const QChar letter = QLocale(QLocale::Turkish).toUpper(QString(t.at(amp + 1))).at(0);
                // On a clash, the message names both texts that claim the letter.
                QVERIFY2(!used.contains(letter), qPrintable(used.value(letter) + " / " + t));
                used.insert(letter, t);
            }
        }
    }

    void labelsAndGroups() {
        TIlFormuFrm w(*m_dm, nullptr, settingsPath());
        QStringList labels;
        for (auto* l : w.findChildren<QLabel*>())
            labels << l->text();
        // The texts must match exactly, including the two spaces in "Karar  No :".
        for (const char* t :
             {"Veri Alanı Seçimi", "Aranacak değer", "Kayıt Limiti",
              "Başlangıç Tarihi :", "Bitiş Tarihi :", "TC Kimlik :", "Adı :", "Ölüm Tarihi :", "Seri / No :",
              "Hata Mesajı :", "Cadde/Sokak :", "İç Kapı No :", "Karar  No :", "Kaçıncı Defa Ver. :",
              "Organ Bağışı :", "Adı Soyadı :", "Defter Sıra No :", "İkamet Adresi :"})
            QVERIFY2(labels.contains(QString::fromUtf8(t)), t);
        QCOMPARE(child<ui::CaptionBand>(&w, "bandOncekiBasvurular")->text(),
                 QStringLiteral("Önceki Başvuru Bilgileri"));
        QStringList groups;
        for (auto* g : w.findChildren<QGroupBox*>())
            groups << g->title();
        for (const char* t : {"Kimlik Bilgileri", "Kayıtlı Olduğu", "Cüzdanın", "Adresi", "Başvuru Bilgileri",
                              "Karne Bilgileri", "Red - İptal Bilgileri", "İletişim Bilgileri"})
            QVERIFY2(groups.contains(QString::fromUtf8(t)), t);
        QStringList bars;
        for (auto* b : w.findChildren<QToolButton*>())
            bars << b->text();
        for (const char* t : {"Arama Kriterleri", "Yeşil Kartlı Arama", "Kayıt Gösterme", " Form Sorgulama"})
            QVERIFY2(bars.contains(QString::fromUtf8(t)), t);
        QCOMPARE(w.cxPageControl1()->tabText(0), QStringLiteral("Kimlik Bilgileri"));
        QCOMPARE(w.cxPageControl1()->tabText(1), QStringLiteral("Yeşil Kart Bilgileri"));
        QStringList captions;
        for (int i = 0; i < w.C_KolonAra()->count(); ++i)
            captions << w.C_KolonAra()->itemText(i);
        QStringList expected;
        // The chooser must list the search fields' captions in the same order as
        // reg::searchFields().
        for (const auto& f : reg::searchFields())
            expected << f.caption;
        QCOMPARE(captions, expected);
        QCOMPARE(w.Shape1()->toolTip(), QStringLiteral("Geçerli Bir TC Kimlik No olup olmadığını gösterir"));
    }

    void searchPanel() {
        auto w = open();
        auto* ara = child<QPushButton>(w.get(), "B_Ara");
        typeText(w->E_Ara(), "ALİ");
        QVERIFY(ara->isEnabled());
        // Switching the field chooser, even to "Tüm Kayıtlar", leaves the button as it is; only an
        // empty value disables it.
        w->C_KolonAra()->setCurrentText("Tüm Kayıtlar"); // the chooser alone changes nothing
        QVERIFY(ara->isEnabled());
        w->E_Ara()->clear();
        QVERIFY(!ara->isEnabled());
        w->C_KolonAra()->setCurrentText("Adı Soyadı");
        typeText(w->E_Ara(), "ALİ");
        w->R_Baslayan()->setChecked(true);
        w->cxSpinEdit1()->setText("10");
        // "ile başlayan" ALİ with a limit of 10: ALİ VELİ and ALİYE KAYA match, VELİ ALİ does not.
        QTest::mouseClick(ara, Qt::LeftButton);
        // the search's keys are read on a thread of its own: the rows follow
        QTRY_VERIFY(!w->searching());
        QCOMPARE(gridNames(w.get()), (QStringList{"ALİ VELİ", "ALİYE KAYA"}));
        QCOMPARE(w->cxGrid2()->footerText(), QStringLiteral("2 Adet Kayıt"));
        QCOMPARE(Prompts::shownTexts(Kind::Message), QStringList{}); // no message after a search
        // The focus is back in the search value, selected for the next one; the limit is untouched.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->E_Ara()));
        QCOMPARE(w->E_Ara()->selectedText(), QStringLiteral("ALİ"));
        // The search left the value selected, so typing replaces "ALİ" rather than adding to it.
        typeText(QApplication::focusWidget(), "VELİ");
        QCOMPARE(w->E_Ara()->text(), QStringLiteral("VELİ"));
        QCOMPARE(w->cxSpinEdit1()->text(), QStringLiteral("10"));
        typeText(w->E_Ara(), "ALİ");
        // a bad limit: the message, the listing stays
        w->cxSpinEdit1()->setText("12a");
        w->R_Icinde()->setChecked(true);
        QTest::mouseClick(ara, Qt::LeftButton);
        QCOMPARE(Prompts::shownTexts(Kind::Error), QStringList{reg::kLimitNotWholeNumber});
        QCOMPARE(gridNames(w.get()), (QStringList{"ALİ VELİ", "ALİYE KAYA"}));
    }

    void listingWithLimit() {
        auto w = open();
        auto* goster = child<QPushButton>(w.get(), "cxButton9");
        w->cxSpinEdit1()->setText("12a");
        QTest::mouseClick(goster, Qt::LeftButton);
        // The same check as for the search: a bad limit shows the error, writes no setting and
        // keeps all three rows.
        QCOMPARE(Prompts::shownTexts(Kind::Error), QStringList{reg::kLimitNotWholeNumber});
        QCOMPARE(Prompts::shownTexts(Kind::Message), QStringList{}); // never "başarıyla" after a failure
        QCOMPARE(gridNames(w.get()).size(), 3);
        QCOMPARE(data::readSetting(*m_dm, data::setting::kayit_limiti), QStringLiteral("2"));

        w->cxSpinEdit1()->setText("2");
        w->cxComboBox1()->setCurrentText("Azalan");
        QTest::mouseClick(goster, Qt::LeftButton);
        QCOMPARE(Prompts::shownTexts(Kind::Message), QStringList{TIlFormuFrm::kLimitUpdated});
        // Limit 2 in "Azalan" order gives the last two records inserted, newest first.
        QCOMPARE(gridNames(w.get()), (QStringList{"VELİ ALİ", "ALİYE KAYA"}));
        QCOMPARE(data::readSetting(*m_dm, data::setting::kayit_limiti_siralama), QStringLiteral("Azalan"));
        // the spin buttons step by 1000
        w->cxSpinEdit1()->spin()->stepBy(1);
        QCOMPARE(w->cxSpinEdit1()->text(), QStringLiteral("1002"));
        // The settings live in the shared database, so the values the later tests expect are put
        // back.
        data::writeSetting(*m_dm, data::setting::kayit_limiti_siralama, "Artan");
        data::writeSetting(*m_dm, data::setting::kayit_limiti, "2");
    }

    void pageChangeReloadsHistory() {
        auto w = open();
        auto* history = w->cxGrid1()->model();
        // 12345678951 has two earlier applications, ESKİ-B1 and ESKİ-B2; the history lists ESKİ-B1
        // first.
        QVERIFY(q().locate("sbTCKimlikNo", "12345678951"));
        w->cxPageControl1()->setCurrentIndex(1);
        QCOMPARE(history->rowCount(), 2);
        QCOMPARE(
            history->data(history->index(0, history->columnOfField("ysDosyaNo")), Qt::DisplayRole).toString(),
            QStringLiteral("ESKİ-B1"));
        w->cxPageControl1()->setCurrentIndex(0);
        // The grid shows the shared query, so selecting row 0 moves the current record to ALİ
        // VELİ; going back to page 1 then reloads its single earlier application.
        w->cxGrid2()->view()->setCurrentIndex(w->cxGrid2()->model()->index(0, 0));
        QCOMPARE(q().fieldByName("sbTCKimlikNo")->asString(), QStringLiteral("12345678950"));
        w->cxPageControl1()->setCurrentIndex(1);
        QCOMPARE(history->rowCount(), 1);
        QCOMPARE(child<ui::DbEdit>(w.get(), "ed_adi_soyadi")->text(), QStringLiteral("ALİ VELİ"));
        QVERIFY(child<ui::DbEdit>(w.get(), "ed_adi_soyadi")->isReadOnly());
    }

    // Enter moves on like Tab, never starting the search; disabled editors are skipped.
    void enterMovesFocus() {
        auto w = open();
        w->activateWindow();
        w->E_Ara()->setFocus();
        typeText(w->E_Ara(), "ALİ");
        const QString sqlBefore = q().sql();
        // Return moves the focus to the next widget in tab order, R_Icinde; the unchanged query
        // text shows that no search ran.
        QTest::keyClick(w->E_Ara(), Qt::Key_Return);
        QVERIFY(!w->E_Ara()->hasFocus());
        QCOMPARE(QApplication::focusWidget(), w->R_Icinde());
        QCOMPARE(q().sql(), sqlBefore);

        // the order alone, with the rules kept out (they do nothing while the register is closed)
        w->cxPageControl1()->setCurrentIndex(1);
        // With the query closed, the leaving rules do nothing, so the walk below tests only the
        // tab order.
        q().close();
        auto* tarih = child<QWidget>(w.get(), "cxDBDateEdit1");
        tarih->setFocus();
        const QStringList order = {"cxDBDateEdit1",  "cxDBMaskEdit26",    "cxDBComboBox5",  "cxDBMaskEdit61",
                                   "cxDBComboBox1",  "cxDBDateEdit2",     "cxDBDateEdit5",  "cxDBMaskEdit49",
                                   "cxDBMaskEdit48", "cxDBSpinEdit1",     "cxDBMaskEdit28", "cxDBMaskEdit29",
                                   "cxDBMaskEdit30", "cxDBComboBox3",     "cxDBDateEdit3",  "cxDBMaskEdit27",
                                   "ed_ysAciklama",  "ed_ysIkametAdresi", "ed_ev_tel_1",    "ed_cep_tel_1",
                                   "ed_ysKanGrubu",  "ed_ysOrganBagisi"};
        // the exits run after the focus moved on, in the order the editors were left
        QSignalSpy lastExit(child<ui::DbComboBox>(w.get(), "ed_ysKanGrubu"), &ui::DbComboBox::exited);
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QWidget* f = QApplication::focusWidget();
            // The focus lands on a spin box's unnamed inner line edit, so the walk climbs to the
            // nearest named ancestor.
            while (f && f->objectName().isEmpty())
                f = f->parentWidget(); // the spin box's line edit
            QVERIFY2(f && f->objectName() == order[i],
                     qPrintable(order[i] + " / " + (f ? f->objectName() : "-")));
        }
        QTRY_COMPARE(lastExit.count(), 1);
        QCOMPARE(Prompts::shownTexts(Kind::Question), QStringList{});
        // No rule ran, so every governed editor is still enabled.
        for (int i = 0; i < reg::kGovernedCount; ++i)
            QVERIFY(w->editorStates()[size_t(i)]);
        q().open();

        // "RED": the delivery editors are disabled and Enter from "Karar  No" skips them
        auto* karar = child<ui::DbComboBox>(w.get(), "cxDBComboBox5");
        karar->setFocus();
        // Enter leaves "Karar" with RED, and the rule disables the delivery editors. The focus
        // goes to cxDBMaskEdit61, and the next Enter skips the eleven editors after it in the
        // order above, cxDBComboBox1 to cxDBDateEdit3, and lands on cxDBMaskEdit27.
        karar->setTextAsUser("RED");
        QTest::keyClick(karar, Qt::Key_Return);
        QTRY_VERIFY(!child<QWidget>(w.get(), "cxDBComboBox1")->isEnabled());
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(w.get(), "cxDBMaskEdit61"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(w.get(), "cxDBMaskEdit27"));
        q().cancel();
    }

    // Leaving "Karar" with "VERİLEN" and no delivery: the question, the delivery status shown at
    // once, the layout, the focus on "Karar  No".
    void decisionRuleOnExit() {
        auto w = open();
        w->cxPageControl1()->setCurrentIndex(1);
        // VELİ ALİ has only a number and a name, so there is no delivery status yet for the rule
        // to find.
        QVERIFY(q().locate("sbTCKimlikNo", "12345678960"));
        auto* karar = child<ui::DbComboBox>(w.get(), "cxDBComboBox5");
        auto* verilme = child<ui::DbComboBox>(w.get(), "cxDBComboBox1");
        karar->setFocus();
        karar->setTextAsUser("VERİLEN");
        QSignalSpy kararLeft(karar, &ui::DbComboBox::exited);
        // The answer is queued before the question, so the scripted prompt answers Yes.
        Prompts::nextAnswer(true);
        // The focus is sent to the next editor, but the rule then puts it on cxDBMaskEdit61.
        child<QWidget>(w.get(), "cxDBMaskEdit26")->setFocus(); // leave it
        QTRY_COMPARE(kararLeft.count(), 1);
        QCOMPARE(Prompts::shownTexts(Kind::Question), QStringList{reg::kQ1});
        // The Yes answer sets the delivery status to "TESLİM ALMAYAN" at once, before any save.
        QCOMPARE(verilme->currentText(), QStringLiteral("TESLİM ALMAYAN"));
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(w.get(), "cxDBMaskEdit61"));
        QVERIFY(verilme->isEnabled());
        for (const char* off : {"cxDBDateEdit2", "cxDBDateEdit5", "cxDBMaskEdit30", "cxDBComboBox3",
                                "cxDBDateEdit3", "cxDBMaskEdit27"})
            QVERIFY2(!child<QWidget>(w.get(), off)->isEnabled(), off);

        // "TESLİM ALAN" with empty codes: the defaults on Yes, focus on the delivery date
        Prompts::takeShown();
        verilme->setFocus();
        verilme->setTextAsUser(reg::kTeslimAlan);
        QSignalSpy verilmeLeft(verilme, &ui::DbComboBox::exited);
        Prompts::nextAnswer(true);
        child<QWidget>(w.get(), "cxDBMaskEdit61")->setFocus();
        QTRY_COMPARE(verilmeLeft.count(), 1);
        QCOMPARE(Prompts::shownTexts(Kind::Question), QStringList{reg::kQ3});
        // The defaults are the TANIM_IL_KODU and TANIM_ILCE_KODU values written in initTestCase.
        QCOMPARE(child<ui::DbEdit>(w.get(), "cxDBMaskEdit28")->text(), QStringLiteral("037"));
        QCOMPARE(child<ui::DbEdit>(w.get(), "cxDBMaskEdit29")->text(), QStringLiteral("01"));
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(w.get(), "cxDBDateEdit2"));
        QVERIFY(child<QWidget>(w.get(), "cxDBMaskEdit30")->isEnabled());
        q().cancel();
    }

    // Opening the "Karar" list (mouse or Alt+Down) is no departure from the editor: the rule for
    // leaving it runs only when the focus really goes elsewhere.
    void openingTheDecisionListIsNotLeaving_data() {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("Alt+Down") << true;
    }
    void openingTheDecisionListIsNotLeaving() {
        QFETCH(bool, byKeyboard);
        auto w = open();
        w->cxPageControl1()->setCurrentIndex(1);
        // With "Karar" empty, all four ruled editors start out enabled.
        QVERIFY(q().locate("sbTCKimlikNo", "12345678951")); // "Karar" empty
        auto* karar = child<ui::DbComboBox>(w.get(), "cxDBComboBox5");
        const char* ruled[] = {"cxDBComboBox1", "cxDBDateEdit2", "cxDBComboBox3", "cxDBDateEdit3"};
        for (const char* name : ruled)
            QVERIFY2(child<QWidget>(w.get(), name)->isEnabled(), name);
        karar->setFocus();
        QTRY_VERIFY(karar->hasFocus());
        if (byKeyboard)
            QTest::keyClick(karar, Qt::Key_Down, Qt::AltModifier);
        else
            karar->showPopup(); // what a press of the mouse on it does
        QTRY_VERIFY(karar->view()->isVisible());
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        // Posted focus events are flushed, so a rule the popup had set off would have run before
        // the checks.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        for (const char* name : ruled)
            QVERIFY2(child<QWidget>(w.get(), name)->isEnabled(), name);
        QCOMPARE(Prompts::shownTexts(Kind::Question), QStringList{});
        karar->hidePopup();
        QTRY_VERIFY(!karar->view()->isVisible());
        QCoreApplication::processEvents();
        for (const char* name : ruled)
            QVERIFY2(child<QWidget>(w.get(), name)->isEnabled(), name);
        // A real departure still runs the rule.
        child<QWidget>(w.get(), "cxDBMaskEdit26")->setFocus();
        // Leaving "Karar" while it is empty disables the delivery status editor, which opening the
        // list never did.
        QTRY_VERIFY(!child<QWidget>(w.get(), "cxDBComboBox1")->isEnabled());
        q().cancel();
    }

    void newApplication() {
        auto w = open();
        // ALİ VELİ: VERİLEN, D-1, 2015-03-10 and one earlier application, ESKİ-A.
        QVERIFY(q().locate("sbTCKimlikNo", "12345678950"));
        w->cxPageControl1()->setCurrentIndex(1);
        QCOMPARE(w->cxGrid1()->model()->rowCount(), 1);
        // "&Yeni Başvuru Aç" adds the current application to the earlier ones (count 2) and resets
        // the record to RED with today's date. The trailing "|" shows ysDosyaNo is empty, not
        // NULL, because CONCAT would give NULL for a NULL part.
        QTest::mouseClick(child<QPushButton>(w.get(), "fixButton"), Qt::LeftButton);
        QCOMPARE(Prompts::shownTexts(Kind::Error), QStringList{});
        QCOMPARE(w->cxGrid1()->model()->rowCount(), 2);
        QCOMPARE(sql("select count(*) from yesil_kart_basvurular where sbTCKimlikNo = '12345678950'"), "2");
        QCOMPARE(sql(QStringLiteral(
                         "select concat(ysKarar, '|', ysTarih, '|', ysDosyaNo) from yesil_kart where id = %1")
                         .arg(m_ids[0])),
                 QStringLiteral("RED|%1|").arg(QDate::currentDate().toString(Qt::ISODate)));
        // The record stays in edit with the focus on "Karar  No", and RED keeps the delivery
        // status disabled.
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(w.get(), "cxDBMaskEdit26"));
        QVERIFY(q().isEditing());
        QVERIFY(!child<QWidget>(w.get(), "cxDBComboBox1")->isEnabled());
        q().cancel();
    }

    void identityIndicator_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("green");
        QTest::newRow("valid") << "12345678950" << true;
        QTest::newRow("ten digits") << "1234567895" << false;
        // Only the last digit differs from the valid case.
        QTest::newRow("wrong check digit") << "12345678951" << false;
        QTest::newRow("a letter") << "1234567895A" << false;
        QTest::newRow("empty") << "" << false;
    }
    void identityIndicator() {
        QFETCH(QString, typed);
        QFETCH(bool, green);
        auto w = open();
        auto* tc = child<ui::DbEdit>(w.get(), "cxDBMaskEdit7");
        tc->setFocus();
        tc->selectAll();
        // Delete clears the selected number first, so the typed text replaces all of it; the
        // "empty" case stops here.
        QTest::keyClick(tc, Qt::Key_Delete);
        typeText(tc, typed);
        QCOMPARE(w->Shape1()->palette().color(QPalette::Window),
                 green ? QColor(0, 128, 0) : QColor(255, 0, 0));
        QCOMPARE(Prompts::shownTexts(Kind::Error), QStringList{}); // no error box, also for a letter
        q().cancel();
    }

    // Without BUSE the error is shown; the rest of the window is still set up.
    void missingServiceUser() {
        ini::ProfileFile ini(settingsPath());
        ini.writeString("SECURITY", "BUSE", "");
        // The scope guard puts 4711 back even when a QCOMPARE below returns early, so the later
        // tests still find the user id.
        auto restore =
            qScopeGuard([&] { ini::ProfileFile(settingsPath()).writeString("SECURITY", "BUSE", "4711"); });
        TIlFormuFrm w(*m_dm, nullptr, settingsPath());
        // The text is the error from reading the blank value '' as an integer, and the constructor
        // goes on to the rest of its set-up.
        QCOMPARE(Prompts::shownTexts(Kind::Error),
                 QStringList{QStringLiteral("'' geçerli bir tam sayı değeri değil.")});
        QCOMPARE(w.defaultIlKodu(), QStringLiteral("037"));
        QCOMPARE(w.cxSpinEdit1()->text(), QStringLiteral("2"));
        QCOMPARE(w.cxDateEdit1()->date(), QDate::currentDate());
    }

    void oneWindowInTheMainWindow() {
        QMdiArea area;
        area.resize(1200, 800);
        area.show();
        // instance() is the register window held open in the main window; none exists before
        // showIn.
        QVERIFY(!TIlFormuFrm::instance());
        // settings path: the test's file, through the working folder
        const QString cwd = QDir::currentPath();
        // showIn finds the settings file from the working folder, so the folder is pointed at the
        // temporary directory, and the guard restores it however the test ends.
        QDir::setCurrent(m_dir.path());
        auto back = qScopeGuard([&] { QDir::setCurrent(cwd); });
        TIlFormuFrm* first = TIlFormuFrm::showIn(&area, *m_dm);
        QVERIFY(first);
        QCOMPARE(first->kpsUserId(), qint64(4711));
        // A second showIn returns the same window and adds no second sub-window.
        TIlFormuFrm* second = TIlFormuFrm::showIn(&area, *m_dm);
        QCOMPARE(second, first);
        QCOMPARE(area.subWindowList().size(), 1);
        QPointer<TIlFormuFrm> watch = first;
        area.subWindowList().first()->close();
        // Closing the sub-window destroys the register window, the QPointer goes null and
        // instance() is cleared.
        QTRY_VERIFY(!watch);
        QVERIFY(!TIlFormuFrm::instance());
        QTRY_COMPARE(area.subWindowList().size(), 0);
        QVERIFY(q().isOpen()); // the shared query stays open after the window is gone
    }

    // "Zozuv Edaz Urevuve" in the main window opens the register window; a second press brings
    // the same one to the front.
    void ribbonCommandOpensOneWindow() {
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        auto back = qScopeGuard([&] { QDir::setCurrent(cwd); });
        TfrmAnaForm main;
        // The ribbon command goes through the same single-instance path; the second trigger leaves
        // one sub-window.
        main.dxBarButtonNew->trigger();
        TIlFormuFrm* w = TIlFormuFrm::instance();
        QVERIFY(w);
        main.dxBarButtonNew->trigger();
        QCOMPARE(TIlFormuFrm::instance(), w);
        QCOMPARE(main.mdiArea->subWindowList().size(), 1);
        QCOMPARE(main.mdiArea->subWindowList().first()->widget(), w);
        QCOMPARE(Prompts::shownTexts(Kind::Message), QStringList{});
        // Ctrl+F4 closes it, from wherever the focus is in it.
        QPointer<TIlFormuFrm> watch = w;
        // The main window must be active for Ctrl+F4 to reach the sub-window while the focus is in
        // E_Ara.
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        w->E_Ara()->setFocus();
        QTest::keyClick(w->E_Ara(), Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(!watch);
        QCOMPARE(main.mdiArea->subWindowList().size(), 0);
    }

    // A register larger than the first screen: the footer count comes from a count beside the
    // reading, before the rows are all read (idle reading is off here to show it).
    void countBesideTheReading() {
        // A derived table of the ten digits 0 to 9; three copies cross-joined give i = 1 + a + 10b
        // + 100c from 1 to 1000, and i <= 300 keeps "EK 1" to "EK 300". With the three earlier
        // records that makes 303.
        const QString digit =
            "(select 0 d union all select 1 union all select 2 union all select 3 union all "
            "select 4 union all select 5 union all select 6 union all select 7 union all select 8 "
            "union all select 9)";
        m_dm->ZConnection1.execute(
            "insert into yesil_kart (adi_soyadi) select concat('EK ', i) from (select 1 + a.d + "
            "10 * b.d + 100 * c.d as i from " +
            digit + " a, " + digit + " b, " + digit + " c) x where i <= 300");
        TIlFormuFrm w(*m_dm, nullptr, settingsPath());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        auto* model = w.cxGrid2()->model();
        // With idle reading off, rows are read only as the grid needs them, so a full footer count
        // cannot come from reading every row.
        model->setIdleFetch(false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(w.cxGrid2()->footerText(), QStringLiteral("303 Adet Kayıt"));
        // The count is 303 while fewer rows have been read.
        QVERIFY(!q().allFetched());
        QVERIFY(model->rowCount() < 303);

        // "&Göster" with a limit: the same count, capped
        w.cxSpinEdit1()->setText("250");
        child<QPushButton>(&w, "cxButton9")->click();
        QTRY_COMPARE(w.cxGrid2()->footerText(), QStringLiteral("250 Adet Kayıt"));
        QVERIFY(!q().allFetched());

        // a search is not counted apart: a small result is read whole before its first paint
        w.E_Ara()->setText("EK");
        w.cxSpinEdit1()->setText("1000");
        child<QPushButton>(&w, "B_Ara")->click();
        QTRY_VERIFY(!w.searching());
        QVERIFY(q().allFetched());
        QCOMPARE(w.cxGrid2()->footerText(), QStringLiteral("300 Adet Kayıt"));
        QCOMPARE(Prompts::shownTexts(Kind::Error), QStringList{});
        // Puts back the limit of 2 that the other tests expect from the shared settings.
        data::writeSetting(*m_dm, data::setting::kayit_limiti, "2");
    }
};

QTEST_MAIN(TestRegisterWindow)
#include "test_register_window.moc"
