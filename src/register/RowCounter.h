#pragma once
// Counting the rows of a listing on a session of its own, away from the user-interface thread, so
// that the window shows its first rows while the server counts and the footer's count follows as
// soon as it is known. The shared connection stays free meanwhile.
#include "SessionWorker.h"

#include <optional>

namespace ktn::reg {

class RowCounter : public SessionWorker {
    Q_OBJECT
public:
    explicit RowCounter(QObject* parent = nullptr);

    // The program's counter: its thread and session stay for the whole run, so a count starts at
    // once. It belongs to the application object.
    static RowCounter* shared();

    // Runs the statement (one row, one number) with the given connection values; counted()
    // follows on this object's thread. The number of this request is returned; a newer request
    // makes the older one's answer stale (the caller compares the numbers).
    quint64 request(const db::ConnectionParams& params, const QString& countSql);
    // The answer to a request if it comes within timeoutMs (blocking that long at most), so
    // that a window can paint its first rows with their count when the count is quick; -1 when
    // the count failed.
    std::optional<qint64> wait(quint64 request, int timeoutMs);

Q_SIGNALS:
    // rows is -1 when the count failed.
    void counted(quint64 request, qint64 rows);
};

} // namespace ktn::reg
