#pragma once
// The text shown for an exception that is none of the program's own errors. The standard
// library's are English and name no cause a person could act on ("std::bad_alloc"); they are
// told in Turkish.
#include <QString>

#include <exception>
#include <new>
#include <stdexcept>

namespace ktn::process {

inline const QString kMsgBellekYetmedi = QStringLiteral(
    "Bellek yetmedi: işlem için gereken bellek ayrılamadı. İşlem yarıda kaldı; daha küçük bir dosya ya "
    "da daha az kayıtla yeniden deneyin.");

inline QString exceptionText(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return kMsgBellekYetmedi;
    if (dynamic_cast<const std::length_error*>(&e)) return kMsgBellekYetmedi;
    return QString::fromUtf8(e.what());
}

} // namespace ktn::process
