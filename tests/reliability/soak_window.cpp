// soak-window: one workstation of tools/soak.sh that works in the register window on a display
// (the soak runs two of them on a virtual X display beside the command-line workstations).
//
//   soak-window --settings FILE --user NAME --station N --seconds S --log FILE
//               --people TCKN,TCKN,... --shared TCKN --handshake DIR --turn 1|2 [--pause-ms N]
//
// For S seconds it does what a clerk does in the window, in random order, through the window's
// own buttons, editors and navigator: searches, the listing with its limit, single lookups,
// saves of a field, decisions, deliveries and cancellations, "Yeni Başvuru Aç", with a pause of
// about N ms (default 400) between two of them. Every save puts a
// token of its own ("P<station>-<n>") into the file number, so that the soak can find the history
// row of each save. Messages and questions go through the scripted prompts (questions are answered
// No); what was shown is logged. Then both copies edit the shared record in a known order (turn 1
// saves first, turn 2 read the record before that save and saves after it; marks in the handshake
// folder keep the order), so that the soak can check that the later save is the one stored.
//
// Each action is one line of the log, as the command-line workers write theirs: station, action,
// 0 (done) / 1 (an error was shown) / 3 (the outcome of a save is not known), milliseconds, the
// token or first message, the errors shown.
#include "base/ConnectionSetup.h"
#include "base/TurkishLocale.h"
#include "data/ChangeHistory.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "identity_service/Lookup.h"
#include "ini/ProfileFile.h"
#include "login/Rights.h"
#include "register/StatusRules.h"
#include "register/ui/TIlFormuFrm.h"
#include "settings/SettingsFile.h"
#include "ui/DbEditors.h"
#include "ui/DbNavigator.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QThread>

#include <cstdio>
#include <functional>

using namespace ktn;
using ui::Prompts;

namespace {

struct Options {
    QString settings, user, log, handshake, shared;
    QStringList people;
    int station = 1, seconds = 60, turn = 0, pauseMs = 400;
};

class Workstation {
public:
    Workstation(const Options& o, TDataModule1& dm, TIlFormuFrm& w) : m_o(o), m_dm(dm), m_w(w), m_log(o.log) {
        m_log.open(QIODevice::WriteOnly | QIODevice::Append);
    }

    void run() {
        const QDeadlineTimer end(qint64(m_o.seconds) * 1000);
        const std::vector<std::pair<QString, std::function<int(QString&)>>> actions = {
            {QStringLiteral("pencere ara"), [this](QString& out) { return search(out); }},
            {QStringLiteral("pencere göster"), [this](QString& out) { return listing(out); }},
            {QStringLiteral("pencere sorgu"), [this](QString& out) { return lookup(out); }},
            {QStringLiteral("pencere kaydet"), [this](QString& out) { return saveField(out); }},
            {QStringLiteral("pencere karar"), [this](QString& out) { return decision(out); }},
            {QStringLiteral("pencere iptal"), [this](QString& out) { return cancellation(out); }},
            {QStringLiteral("pencere yeni başvuru"), [this](QString& out) { return newApplication(out); }},
        };
        act(QStringLiteral("pencere göster"), [this](QString& out) { return listing(out); });
        while (!end.hasExpired()) {
            const auto& [label, f] = actions[QRandomGenerator::global()->bounded(int(actions.size()))];
            act(label, f);
            pause();
        }
        if (m_o.turn > 0)
            act(QStringLiteral("pencere son kayıt"), [this](QString& out) { return lastSave(out); });
    }

private:
    auto& q() { return m_dm.ZQuery_Yesil_Kart; }
    template <typename T> T* child(const char* name) {
        T* c = m_w.findChild<T*>(QLatin1String(name));
        if (!c) throw std::runtime_error(std::string("no child ") + name);
        return c;
    }
    // A clerk's pause between two actions (0 to twice the mean); the window keeps painting.
    void pause() {
        const QDeadlineTimer until(QRandomGenerator::global()->bounded(2 * m_o.pauseMs + 1));
        while (!until.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    }
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Runs one action and logs it with what the window showed meanwhile.
    void act(const QString& label, const std::function<int(QString&)>& f) {
        Prompts::takeShown();
        QElapsedTimer t;
        t.start();
        QString out;
        int rc = 0;
        try {
            rc = f(out);
        } catch (const db::DbError& e) {
            out = e.message();
            rc = 1;
        } catch (const std::exception& e) {
            out = QString::fromUtf8(e.what());
            rc = 1;
        }
        settle();
        QStringList errors;
        QString first;
        for (const auto& s : Prompts::takeShown()) {
            if (s.kind == Prompts::Kind::Error)
                errors << s.text;
            else if (first.isEmpty())
                first = s.text;
        }
        if (!errors.isEmpty() && rc == 0) rc = 1;
        if (rc == 1 && errors.join(QLatin1Char(' ')).contains(QStringLiteral("bilinmiyor"))) rc = 3;
        if (out.isEmpty()) out = first;
        if (q().isOpen() && q().isEditing()) q().cancel();
        auto clean = [](QString s) {
            return s.replace(QLatin1Char('\t'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '))
                .left(300);
        };
        m_log.write(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                        .arg(m_o.station)
                        .arg(label)
                        .arg(rc)
                        .arg(t.elapsed())
                        .arg(clean(out), clean(errors.join(QLatin1Char(' '))))
                        .toUtf8());
        m_log.flush();
    }

    void press(const char* name) {
        child<QPushButton>(name)->click();
        settle();
    }

    // A random row of what the window lists now; the listing first when it is empty.
    bool pickRow() {
        if (!q().isOpen() || q().isEmpty()) press("cxButton9");
        if (!q().isOpen() || q().isEmpty()) return false;
        const int n = q().recordCount();
        q().setRecNo(1 + QRandomGenerator::global()->bounded(n));
        settle();
        return true;
    }
    // Finds one number with the search panel ("aynen").
    bool findNumber(const QString& number) {
        m_w.C_KolonAra()->setCurrentText(QStringLiteral("TC Kimlik No"));
        m_w.R_Aynen()->setChecked(true);
        m_w.E_Ara()->setText(number);
        press("B_Ara");
        return q().isOpen() && q().locate(QStringLiteral("sbTCKimlikNo"), number);
    }
    QString nextToken() { return QStringLiteral("P%1-%2").arg(m_o.station).arg(++m_tokens); }
    // Puts the token into the file number of the current row and saves it with the navigator of
    // the page shown; the token goes to the log.
    int saveWithToken(QString& out, const char* navigator) {
        const QString token = nextToken();
        if (!q().isEditing()) q().edit();
        q().fieldByName(QStringLiteral("ysDosyaNo"))->setAsString(token);
        out = token;
        return child<ui::DbNavigator>(navigator)->click(ui::DbNavigator::Post) ? 0 : 1;
    }

    int search(QString&) {
        static const char* captions[] = {"Adı Soyadı", "TC Kimlik No", "Doktor"};
        m_w.C_KolonAra()->setCurrentText(QString::fromUtf8(captions[QRandomGenerator::global()->bounded(3)]));
        m_w.R_Icinde()->setChecked(true);
        const QString letters = QStringLiteral("AEİKLMRSTY7");
        m_w.E_Ara()->setText(letters.at(QRandomGenerator::global()->bounded(int(letters.size()))));
        press("B_Ara");
        return 0;
    }
    int listing(QString&) {
        m_w.cxPageControl1()->setCurrentIndex(0);
        press("cxButton9");
        return q().isOpen() ? 0 : 1;
    }
    int lookup(QString& out) {
        m_w.cxPageControl1()->setCurrentIndex(0);
        const QString number = m_o.people.at(QRandomGenerator::global()->bounded(int(m_o.people.size())));
        if (!findNumber(number)) {
            out = QStringLiteral("%1 bulunamadı").arg(number);
            return 1;
        }
        press("cxButton5");
        return Prompts::shownTexts(Prompts::Kind::Message).contains(kps::kMsgBasarili) ? 0 : 1;
    }
    int saveField(QString& out) {
        m_w.cxPageControl1()->setCurrentIndex(0);
        if (!pickRow()) return 1;
        return saveWithToken(out, "cxDBNavigator1");
    }
    // "Karar" and, after a grant, "Verilme Durumu", each left so that its rule runs, then saved.
    int decision(QString& out) {
        if (!pickRow()) return 1;
        m_w.cxPageControl1()->setCurrentIndex(1);
        settle();
        const bool grant = QRandomGenerator::global()->bounded(2) == 0;
        auto* karar = child<ui::DbComboBox>("cxDBComboBox5");
        karar->setTextAsUser(grant ? reg::kVerilen : reg::kRed);
        m_w.cxDBComboBox5Exit();
        if (grant) {
            auto* verilme = child<ui::DbComboBox>("cxDBComboBox1");
            if (verilme->isEnabled()) {
                verilme->setTextAsUser(QRandomGenerator::global()->bounded(2) ? reg::kTeslimAlan
                                                                              : reg::kTeslimAlmayan);
                m_w.cxDBComboBox1Exit();
            }
        }
        return saveWithToken(out, "cxDBNavigator2");
    }
    int cancellation(QString& out) {
        if (!pickRow()) return 1;
        m_w.cxPageControl1()->setCurrentIndex(1);
        settle();
        auto* neden = child<ui::DbComboBox>("cxDBComboBox3");
        if (!neden->isEnabled()) {
            // The decision's rule closed it: a decision first, as the clerk would.
            child<ui::DbComboBox>("cxDBComboBox5")->setTextAsUser(reg::kVerilen);
            m_w.cxDBComboBox5Exit();
        }
        if (neden->isEnabled()) {
            neden->setTextAsUser(reg::kIptalNedenleri.at(
                QRandomGenerator::global()->bounded(int(reg::kIptalNedenleri.size()))));
            m_w.cxDBComboBox3Exit();
        }
        return saveWithToken(out, "cxDBNavigator2");
    }
    int newApplication(QString& out) {
        if (!pickRow()) return 1;
        m_w.cxPageControl1()->setCurrentIndex(1);
        settle();
        press("fixButton");
        if (!Prompts::shownTexts(Prompts::Kind::Error).isEmpty()) return 1;
        return saveWithToken(out, "cxDBNavigator2");
    }

    bool waitForMark(const QString& name) {
        const QDeadlineTimer limit(120000);
        while (!QFile::exists(m_o.handshake + QLatin1Char('/') + name)) {
            if (limit.hasExpired()) return false;
            QCoreApplication::processEvents();
            QThread::msleep(50);
        }
        return true;
    }
    void mark(const QString& name) {
        QFile f(m_o.handshake + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
    }
    // Both copies read the shared record and edit its file number; turn 1 saves first, turn 2
    // (which read the record before that save) after it.
    int lastSave(QString& out) {
        m_w.cxPageControl1()->setCurrentIndex(0);
        if (!findNumber(m_o.shared)) {
            out = QStringLiteral("%1 bulunamadı").arg(m_o.shared);
            return 1;
        }
        q().edit();
        const QString value = QStringLiteral("SON-%1").arg(m_o.turn);
        q().fieldByName(QStringLiteral("ysDosyaNo"))->setAsString(value);
        mark(QStringLiteral("okudu%1").arg(m_o.turn));
        const QString other = QStringLiteral("okudu%1").arg(3 - m_o.turn);
        if (!waitForMark(other) || (m_o.turn == 2 && !waitForMark(QStringLiteral("kaydetti1")))) {
            out = QStringLiteral("öbür iş istasyonu gelmedi");
            return 1;
        }
        const bool saved = child<ui::DbNavigator>("cxDBNavigator1")->click(ui::DbNavigator::Post);
        out = value;
        if (Prompts::shownTexts(Prompts::Kind::Message).contains(TIlFormuFrm::kMsgOthersSaved))
            out += QStringLiteral(" (başkasının kaydı bildirildi)");
        mark(QStringLiteral("kaydetti%1").arg(m_o.turn));
        return saved ? 0 : 1;
    }

    const Options& m_o;
    TDataModule1& m_dm;
    TIlFormuFrm& m_w;
    QFile m_log;
    int m_tokens = 0;
};

} // namespace

int main(int argc, char** argv) {
    base::useTurkishSystemLocale();
    QApplication app(argc, argv);
    base::useTurkish(app);
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& k = args[i];
        const QString& v = args[i + 1];
        if (k == QLatin1String("--settings"))
            o.settings = v;
        else if (k == QLatin1String("--user"))
            o.user = v;
        else if (k == QLatin1String("--station"))
            o.station = v.toInt();
        else if (k == QLatin1String("--seconds"))
            o.seconds = v.toInt();
        else if (k == QLatin1String("--log"))
            o.log = v;
        else if (k == QLatin1String("--people"))
            o.people = v.split(QLatin1Char(','));
        else if (k == QLatin1String("--shared"))
            o.shared = v;
        else if (k == QLatin1String("--handshake"))
            o.handshake = v;
        else if (k == QLatin1String("--turn"))
            o.turn = v.toInt();
        else if (k == QLatin1String("--pause-ms"))
            o.pauseMs = v.toInt();
    }
    if (o.settings.isEmpty() || o.user.isEmpty() || o.log.isEmpty() || o.people.isEmpty()) {
        std::fprintf(stderr,
                     "kullanım: soak-window --settings DOSYA --user AD --station N --seconds S --log DOSYA "
                     "--people TCKN,... [--shared TCKN --handshake KLASÖR --turn 1|2]\n");
        return 2;
    }
    Prompts::setScripted(true);
    try {
        TDataModule1 dm;
        base::configureConnection(dm, settings::readConnectionSettings(ini::ProfileFile(o.settings)));
        dm.ZConnection1.connect();
        data::attachChangeHistory(dm.ZConnection1, o.user);
        login::setCurrentSession({o.user, login::Role::Yonetici});
        TIlFormuFrm w(dm, nullptr, o.settings);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.resize(1280, 860);
        w.show();
        Workstation(o, dm, w).run();
        w.close();
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
