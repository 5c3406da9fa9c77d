// Two workstations on one record: after "Kaydet" the register window shows the row as the server
// now holds it, says so when another workstation had saved the record since this one read it,
// keeps "the last saved field wins", and does not show a save whose outcome is not known as
// saved.
#include "CutProxy.h"
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "db/DbConnection.h"
#include "db/SqlText.h"
#include "register/ui/TIlFormuFrm.h"
#include "ui/DbNavigator.h"
#include "ui/MessageBoxes.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
using ktn::ui::Prompts;
using Kind = Prompts::Kind;

class TestRegisterSaveRefresh : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    db::DbConnection m_other; // the second workstation

    QString settingsPath() const { return m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"); }
    QString column(const QString& name) {
        return m_other.scalar(
            QStringLiteral("select %1 from yesil_kart where sbTCKimlikNo = '12345678950'").arg(name));
    }
    // The window on the record, with its row selected and in edit, dosya set to the text.
    static void editDosyaNo(TDataModule1& dm, const QString& text) {
        auto& q = dm.ZQuery_Yesil_Kart;
        QVERIFY(q.locate(QStringLiteral("sbTCKimlikNo"), QStringLiteral("12345678950")));
        q.edit();
        q.fieldByName(QStringLiteral("ysDosyaNo"))->setAsString(text);
    }
    static bool save(TIlFormuFrm& w) {
        return w.findChild<ui::DbNavigator*>(QStringLiteral("cxDBNavigator1"))->click(ui::DbNavigator::Post);
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path(), true);
        m_other.setParams(m_db->params());
        m_other.connect();
        Prompts::setScripted(true);
    }
    void cleanupTestCase() {
        Prompts::setScripted(false);
        m_other.disconnect();
        m_db.reset();
    }
    void init() {
        Prompts::clear();
        m_other.execute(QStringLiteral("delete from yesil_kart"));
        m_other.execute(QStringLiteral("insert into yesil_kart set sbTCKimlikNo = '12345678950', adi_soyadi "
                                       "= 'ALİ VELİ', ysDosyaNo = 'D-1', ev_adresi = 'ESKİ SOKAK'"));
    }

    // What the other workstation saves between this one's read and its save: nothing, another
    // field, or the same field. The window then shows the server's row; only the last two are
    // told; the field this save set is this save's value.
    void saveShowsTheServersRow_data() {
        QTest::addColumn<QString>("otherSets"); // the second workstation's SET clause, empty: none
        QTest::addColumn<QString>("dosyaNo");   // on the server and in the window afterwards
        QTest::addColumn<QString>("adres");
        QTest::addColumn<bool>("told");
        QTest::newRow("nobody else") << QString() << "D-2"
                                     << "ESKİ SOKAK" << false;
        QTest::newRow("another field") << "ev_adresi = 'YENİ CADDE'"
                                       << "D-2"
                                       << "YENİ CADDE" << true;
        QTest::newRow("the same field") << "ysDosyaNo = 'D-9'"
                                        << "D-2"
                                        << "ESKİ SOKAK" << true;
        QTest::newRow("both") << "ysDosyaNo = 'D-9', ev_adresi = 'YENİ CADDE'"
                              << "D-2"
                              << "YENİ CADDE" << true;
    }
    void saveShowsTheServersRow() {
        QFETCH(QString, otherSets);
        QFETCH(QString, dosyaNo);
        QFETCH(QString, adres);
        QFETCH(bool, told);
        auto dm = m_db->connectedDataModule();
        TIlFormuFrm w(*dm, nullptr, settingsPath());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        editDosyaNo(*dm, QStringLiteral("D-2"));
        if (!otherSets.isEmpty())
            m_other.execute(
                QStringLiteral("update yesil_kart set %1 where sbTCKimlikNo = '12345678950'").arg(otherSets));
        Prompts::clear();
        QVERIFY(save(w));

        QCOMPARE(Prompts::shownTexts(Kind::Error), QStringList{});
        QCOMPARE(Prompts::shownTexts(Kind::Message),
                 told ? QStringList{TIlFormuFrm::kMsgOthersSaved} : QStringList{});
        QCOMPARE(column(QStringLiteral("ysDosyaNo")), dosyaNo);
        QCOMPARE(column(QStringLiteral("ev_adresi")), adres);
        auto& q = dm->ZQuery_Yesil_Kart;
        QCOMPARE(q.state(), db::DbQuery::State::Browse);
        QCOMPARE(q.fieldByName(QStringLiteral("ysDosyaNo"))->asString(), dosyaNo);
        QCOMPARE(q.fieldByName(QStringLiteral("ev_adresi"))->asString(), adres);

        // A second save from the row as it now shows tells nothing more.
        Prompts::clear();
        q.edit();
        q.fieldByName(QStringLiteral("ysDosyaNo"))->setAsString(QStringLiteral("D-3"));
        QVERIFY(save(w));
        QCOMPARE(Prompts::shownTexts(Kind::Message), QStringList{});
        QCOMPARE(column(QStringLiteral("ev_adresi")), adres);
    }

    // The connection breaks after the update reached the server: the window says that the outcome
    // is not known and keeps the edit as typed; neither the row nor the grid shows it as saved,
    // and the update went out once.
    void unknownOutcomeIsNotShownAsSaved() {
        CutProxy proxy;
        auto dm = std::make_unique<TDataModule1>();
        dm->ZConnection1.setParams(proxy.params(*m_db));
        dm->ZConnection1.connect();
        TIlFormuFrm w(*dm, nullptr, settingsPath());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        editDosyaNo(*dm, QStringLiteral("D-2"));
        m_other.execute(QStringLiteral(
            "update yesil_kart set ev_adresi = 'YENİ CADDE' where sbTCKimlikNo = '12345678950'"));
        Prompts::clear();
        proxy.arm(CutProxy::Cut::AfterServer, "UPDATE");
        QVERIFY(!save(w));

        const QStringList errors = Prompts::shownTexts(Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("kaydedilip kaydedilmediği bilinmiyor")),
                 qPrintable(errors.first()));
        QCOMPARE(Prompts::shownTexts(Kind::Message), QStringList{});
        QCOMPARE(proxy.count("UPDATE"), 1);
        auto& q = dm->ZQuery_Yesil_Kart;
        QCOMPARE(q.state(), db::DbQuery::State::Edit);
        QCOMPARE(q.fieldByName(QStringLiteral("ysDosyaNo"))->asString(), QStringLiteral("D-2"));
        // The row as read stays under the edit: İptal shows it, not the unconfirmed values.
        q.cancel();
        QCOMPARE(q.fieldByName(QStringLiteral("ysDosyaNo"))->asString(), QStringLiteral("D-1"));
        QCOMPARE(q.fieldByName(QStringLiteral("ev_adresi"))->asString(), QStringLiteral("ESKİ SOKAK"));
        // On the server it did take effect.
        QCOMPARE(column(QStringLiteral("ysDosyaNo")), QStringLiteral("D-2"));
    }
};

QTEST_MAIN(TestRegisterSaveRefresh)
#include "test_register_save_refresh.moc"
