// kps-simulator: a stand-in for the central identity-sharing service on the loopback interface,
// for the run command, the tests and the benchmark.
#include "KpsSimulator.h"
#include "base/TurkishLocale.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using ktn::kps::sim::KpsSimulator;

namespace {

// Made-up people take about 3 kB each: a bound keeps a mistyped count from exhausting memory.
constexpr int kMaxGenerated = 200000;

// "NUMBER" or "NUMBER:OPERATION" ("*" for every number).
bool addRule(KpsSimulator& sim, const QString& rule, KpsSimulator::Mode mode, int delayMs = 0) {
    // The rule is split at the first colon. "*" alone covers every operation of every call, "123:"
    // leaves the operation empty (every operation), and ":Op" is rejected for its empty number.
    const qsizetype colon = rule.indexOf(u':');
    const QString number = colon < 0 ? rule : rule.left(colon);
    const QString operation = colon < 0 ? QString() : rule.mid(colon + 1);
    if (number.isEmpty()) return false;
    sim.setBehaviour(number, mode, operation, delayMs);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ktn::base::useTurkish(app); // the parser's own texts too
    QCoreApplication::setApplicationName(QStringLiteral("kps-simulator"));
    QTextStream err(stderr);
    QTextStream out(stdout);

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Kimlik paylaşım servisinin benzetimi: /sbkpsws/service.asmx "
                       "adresinde, yalnızca 127.0.0.1 üzerinde. Davranışlarda NUMBER yerine * her "
                       "çağrı demektir; :OPERATION verilmezse her işlem."));
    p.addHelpOption();
    // The built-in people, so that someone trying the program knows what to ask for.
    {
        // The people are loaded here only for the help text. A failure is swallowed so that --help
        // still works with an empty list; the real load below reports the error.
        ktn::kps::sim::SimPeople builtIn;
        try {
            builtIn.loadBuiltIn();
        } catch (const std::exception&) {
        }
        QString list = QStringLiteral("\n\nYerleşik kişiler (--data verilmezse):");
        for (const auto& person : builtIn.people())
            list += QStringLiteral("\n  %1  %2 %3")
                        .arg(person.person.TCKimlikNo(), person.person.Ad(), person.person.Soyad());
        p.setApplicationDescription(p.applicationDescription() + list);
    }
    p.addOption({QStringLiteral("port"), QStringLiteral("Port (0: boş bir port seçilir)."),
                 QStringLiteral("N"), QStringLiteral("0")});
    p.addOption({QStringLiteral("data"),
                 QStringLiteral("Kişilerin veri dosyası (JSON); yoksa yerleşik dosya."),
                 QStringLiteral("FILE")});
    p.addOption({QStringLiteral("generate"),
                 QStringLiteral("N uydurma kişi daha ekler (yük denemeleri; 0-%1).").arg(kMaxGenerated),
                 QStringLiteral("N")});
    p.addOption({QStringLiteral("user"), QStringLiteral("Kabul edilen kullanıcı numarası (BUSE)."),
                 QStringLiteral("ID"), QStringLiteral("34001")});
    p.addOption({QStringLiteral("password-file"),
                 QStringLiteral("Kabul edilen şifreyi (BASS) taşıyan dosya; yalnızca sahibi okuyabilmeli "
                                "(0600). Yoksa KPS_SIM_PASSWORD ortam değişkeni, o da yoksa \"deneme\"."),
                 QStringLiteral("FILE")});
    p.addOption({QStringLiteral("fail"), QStringLiteral("NUMBER[:OPERATION] için SOAP hatası döner."),
                 QStringLiteral("NUMBER[:OPERATION]")});
    p.addOption({QStringLiteral("stall"), QStringLiteral("NUMBER[:OPERATION] için hiç yanıt vermez."),
                 QStringLiteral("NUMBER[:OPERATION]")});
    p.addOption({QStringLiteral("slow"),
                 QStringLiteral("NUMBER[:OPERATION]=MS: yanıtı MS milisaniye geciktirir."),
                 QStringLiteral("NUMBER[:OPERATION]=MS")});
    p.addOption({QStringLiteral("garbage"), QStringLiteral("NUMBER[:OPERATION] için okunamaz yanıt döner."),
                 QStringLiteral("NUMBER[:OPERATION]")});
    p.addOption({QStringLiteral("verbose"), QStringLiteral("Her çağrıyı standart çıktıya yazar.")});
    // process handles --help and unknown options itself and ends the program there, so everything
    // after this line runs with parsed options.
    p.process(app);

    KpsSimulator sim;
    try {
        // --data replaces the built-in file rather than adding to it. A load error ends the
        // program with code 1, while bad arguments below end it with code 2.
        if (p.isSet(QStringLiteral("data")))
            sim.people().loadFile(p.value(QStringLiteral("data")));
        else
            sim.people().loadBuiltIn();
    } catch (const std::exception& e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    bool ok = false;
    // Generated people are added after the file, so a generated number that matches a loaded
    // person replaces that person.
    if (p.isSet(QStringLiteral("generate"))) {
        const int count = p.value(QStringLiteral("generate")).toInt(&ok);
        if (!ok || count < 0 || count > kMaxGenerated) {
            err << "kps-simulator: --generate 0 ile " << kMaxGenerated << " arasında bir tam sayı alır, \""
                << p.value(QStringLiteral("generate")) << "\" değil." << Qt::endl;
            return 2;
        }
        sim.people().generate(count);
    }
    // --user has a default value, so only a value that is not an integer can fail here.
    const int user = p.value(QStringLiteral("user")).toInt(&ok);
    if (!ok) {
        err << "kps-simulator: --user bir tam sayı olmalı" << Qt::endl;
        return 2;
    }
    // The password comes from the file if given, otherwise from KPS_SIM_PASSWORD (even when it is
    // set to an empty value), and only then from "deneme".
    QString password = QStringLiteral("deneme");
    if (p.isSet(QStringLiteral("password-file"))) {
        const QString path = p.value(QStringLiteral("password-file"));
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            err << "kps-simulator: şifre dosyası okunamadı: " << path << ": " << f.errorString() << Qt::endl;
            return 2;
        }
        // A file that the group or others can read is refused even though it opened, which keeps
        // the password out of a shared file.
        if (f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
            err << "kps-simulator: şifre dosyasını başkaları da okuyabiliyor: " << path
                << " (yalnızca sahibi okuyabilmeli: chmod 600)" << Qt::endl;
            return 2;
        }
        // Only the first line is taken, with \r removed, so a trailing newline or a CRLF ending
        // never becomes part of the password.
        password = QString::fromUtf8(f.readAll()).section(u'\n', 0, 0).remove(u'\r');
    } else if (qEnvironmentVariableIsSet("KPS_SIM_PASSWORD")) {
        password = qEnvironmentVariable("KPS_SIM_PASSWORD");
    }
    sim.setCredentials(user, password);
    // A malformed rule clears rulesOk but the loops go on. The program still exits with 2 before
    // it serves anything.
    bool rulesOk = true;
    for (const auto& s : p.values(QStringLiteral("fail")))
        rulesOk &= addRule(sim, s, KpsSimulator::Mode::Fail);
    for (const auto& s : p.values(QStringLiteral("stall")))
        rulesOk &= addRule(sim, s, KpsSimulator::Mode::Stall);
    for (const auto& s : p.values(QStringLiteral("garbage")))
        rulesOk &= addRule(sim, s, KpsSimulator::Mode::Garbage);
    for (const auto& s : p.values(QStringLiteral("slow"))) {
        // The split is at the last '=': "*:Op=250" gives the rule "*:Op" with 250 ms. eq > 0
        // rejects "=250". With no '=' at all, eq < 0 fails first, so the ok left over from an
        // earlier toInt is never read.
        const qsizetype eq = s.lastIndexOf(u'=');
        const int ms = eq < 0 ? -1 : s.mid(eq + 1).toInt(&ok);
        rulesOk &= eq > 0 && ok && ms >= 0 && addRule(sim, s.left(eq), KpsSimulator::Mode::Slow, ms);
    }
    if (!rulesOk) {
        err << "kps-simulator: bir davranış NUMARA[:İŞLEM] biçiminde yazılır (--slow NUMARA[:İŞLEM]=MS)"
            << Qt::endl;
        return 2;
    }
    sim.setVerbose(p.isSet(QStringLiteral("verbose")));
    const int port = p.value(QStringLiteral("port")).toInt(&ok);
    // The range is checked before the cast, so 70000 is refused instead of wrapping to port 4464.
    // Thanks to short-circuiting, listen runs only after every check has passed.
    if (!ok || port < 0 || port > 65535 || !sim.listen(quint16(port))) {
        err << "kps-simulator: " << p.value(QStringLiteral("port"))
            << " numaralı port dinlenemiyor: " << sim.errorString() << Qt::endl;
        return 1;
    }
    // The count includes both loaded and generated people.
    out << "kps-simulator: " << sim.endpoint() << " (" << sim.people().size() << " kişi)" << Qt::endl;
    // The server answers calls from within this event loop, which runs until the application
    // quits.
    return app.exec();
}
