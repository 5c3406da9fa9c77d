#include "KtnApplication.h"

#include "db/DbError.h"
#include "ini/ProfileFile.h"
#include "ui/MessageBoxes.h"

#include <exception>

KtnApplication::KtnApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KtnApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const ktn::db::DbError& e) {
        ktn::ui::showError(activeWindow(), e.message());
    } catch (const ktn::ini::ProfileWriteError& e) {
        ktn::ui::showError(activeWindow(), e.message());
    } catch (const std::exception& e) {
        ktn::ui::showError(activeWindow(), QString::fromUtf8(e.what()));
    }
    return false;
}
