#include "TurkishLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

namespace ktn::base {

void useTurkishSystemLocale() {
    // LC_ALL would override the two below: its value moves to LANG, which they override.
    if (qEnvironmentVariableIsSet("LC_ALL")) {
        qputenv("LANG", qgetenv("LC_ALL"));
        qunsetenv("LC_ALL");
    }
    qputenv("LC_NUMERIC", "tr_TR.UTF-8");
    qputenv("LC_TIME", "tr_TR.UTF-8");
}

bool useTurkish(QCoreApplication& app) {
    // The application object has set the C library's locale from the environment; numbers there
    // stay in the "C" format whatever the environment says.
    std::setlocale(LC_NUMERIC, "C");
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    QLocale::setDefault(turkish);
    // "qtbase" holds the widgets' and dialogs' texts; "qt" the rest of the modules in use.
    bool loaded = false;
    for (const char* catalogue : {"qtbase", "qt"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(turkish, QLatin1String(catalogue), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            app.installTranslator(translator);
            loaded = true;
        } else {
            delete translator;
        }
    }
    return loaded;
}

} // namespace ktn::base
