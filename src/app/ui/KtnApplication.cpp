#include "KtnApplication.h"

#include "db/DbError.h"
#include "ini/ProfileFile.h"
#include "process/ExceptionText.h"
#include "ui/MessageBoxes.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <exception>

KtnApplication::KtnApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The program's own icon, a small green card, for every window that has none of its own
    // (child windows and dialogs would otherwise show the toolkit's logo).
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap card(size, size);
        card.fill(Qt::transparent);
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        p.setPen(QColor(0x1e, 0x6b, 0x2e));
        p.setBrush(QColor(0x3c, 0xa5, 0x50));
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
        p.fillRect(QRectF(3, 6, 5, 1.2), Qt::white);
        p.fillRect(QRectF(3, 8.5, 8, 1.2), Qt::white);
        p.end();
        icon.addPixmap(card);
    }
    setWindowIcon(icon);
}

bool KtnApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const ktn::db::DbError& e) {
        ktn::ui::showError(activeWindow(), e.message());
    } catch (const ktn::ini::ProfileWriteError& e) {
        ktn::ui::showError(activeWindow(), e.message());
    } catch (const std::exception& e) {
        ktn::ui::showError(activeWindow(), ktn::process::exceptionText(e));
    }
    return false;
}
