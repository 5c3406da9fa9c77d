#include "Startup.h"

#include "KtnApplication.h"
#include "TAcilisFormu.h"
#include "TfrmAnaForm.h"
#include "base/ProgramState.h"
#include "base/TurkishLocale.h"
#include "data/DataModule.h"
#include "login/ui/TKullaniciGirisiFormu.h"
#include "process/ProcessControl.h"
#include "process/SingleInstance.h"
#include "ui/FocusMarks.h"
#include "ui/MessageBoxes.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

void CheckSingleInstance() {
    static auto* lock = new ktn::process::SingleInstanceLock(ktn::base::kApplicationTitle);
    if (!lock->alreadyRunning()) return;
    // The lock is the system user's; copies of other login sessions (clerks sharing one account
    // on a terminal server) are others' work and are left alone.
    const int copies = ktn::process::OtherCopiesInSession();
    if (copies == 0) return;
    if (!ktn::ui::askYesNo(nullptr,
                           QString::fromUtf8(kAlreadyRunningQuestion) + QLatin1Char('\n') +
                               ktn::process::copiesToEndNote(copies),
                           ktn::base::kApplicationTitle))
        std::exit(0);
    ktn::process::TerminateOtherCopies();
}

int runProgram(int& argc, char** argv) {
    ktn::base::useTurkishSystemLocale();
    KtnApplication app(argc, argv);
    ktn::base::useTurkish(app);
    ktn::ui::installFocusMarks(app);
    // A write that removed a killed writer's temporary file says so.
    ktn::ui::tellRemovedLeftovers();
    // 1. The title: task bar, message boxes, the single-instance lock. (The application name, not
    //    the display name, so that window captions stay as each window sets them.)
    QApplication::setApplicationName(ktn::base::kApplicationTitle);

    // 2.
    CheckSingleInstance();

    // 3. The splash window, drawn before the slow steps.
    auto* splash = new TAcilisFormu;
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    // 5. The shared data module; the login points its connection at the database.
    new TDataModule1(&app);

    // 6. The login dialog leaves LoginRefused.
    {
        TKullaniciGirisiFormu login;
        login.exec();
    }

    // 7. The main window is created in every case; it ends the program when it is first shown
    //    after a refused login.
    auto* mainWindow = new TfrmAnaForm;
    mainWindow->setAttribute(Qt::WA_DeleteOnClose);

    // 8.
    delete splash;

    // 9. Maximised; the screen's working area first, for window managers that map the window
    //    before they look at its state.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        mainWindow->setGeometry(screen->availableGeometry());
    mainWindow->showMaximized();
    return app.exec();
}
