/*
 * Runs count statements on a SessionWorker and turns each answer into a row number, with -1 for
 * any failure. Results come back either through the counted signal or at once from wait().
 */
#include "RowCounter.h"

#include <QCoreApplication>
#include <QPointer>

namespace ktn::reg {
namespace {

qint64 rowsOf(const SessionWorker::Answer& a) {
    bool ok = false;
    // An answer that is not ok, or a value that does not parse as an integer, gives -1.
    const qint64 rows = a.ok() ? a.value.toString().toLongLong(&ok) : -1;
    return ok ? rows : -1;
}

} // namespace

RowCounter::RowCounter(QObject* parent) : SessionWorker(QStringLiteral("RowCounter"), parent) {
    connect(this, &SessionWorker::answered, this,
            [this](quint64 request, const Answer& a) { Q_EMIT counted(request, rowsOf(a)); });
}

RowCounter* RowCounter::shared() {
    static QPointer<RowCounter> counter;
    // Owned by the application object. The QPointer lets a new counter be created if the previous
    // one was deleted.
    if (!counter) counter = new RowCounter(QCoreApplication::instance());
    return counter;
}

quint64 RowCounter::request(const db::ConnectionParams& params, const QString& countSql) {
    return SessionWorker::request(params,
                                  [countSql](db::DbConnection& c) { return QVariant(c.scalar(countSql)); });
}

std::optional<qint64> RowCounter::wait(quint64 request, int timeoutMs) {
    const auto a = waitAnswer(request, timeoutMs);
    if (!a) return std::nullopt;
    return rowsOf(*a);
}

} // namespace ktn::reg
