#pragma once
// The footer count of the register listing: which count answers which listing, and what the
// footer shows meanwhile. The window tells it what happens to the listing and shows the totals
// it is given; the counts themselves run on a RowCounter.
//
//   - a listing whose rows are all read shows their number; a search shows nothing from here
//     (its rows count themselves as they are read);
//   - any other listing is counted on the server beside the reading; the first listing of the
//     window is counted before it opens, and that count is taken over when the statement matches;
//   - an answer for a listing that is no longer shown (another listing, the query reopened by
//     another command) is dropped, and a count still running for it is stopped;
//   - a failed count shows as kFailed ("?"), never as a wrong number;
//   - stop() (the window closes) and the destructor stop a running count on the server.
#include "RegisterListing.h"
#include "db/DbConnection.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace ktn::reg {

class RowCounter;

class ListingCount : public QObject {
    Q_OBJECT
public:
    // The total shown for a count that failed.
    static constexpr qint64 kFailed = -2;
    // Shows a total in the footer: rows, or kFailed.
    using ShowTotal = std::function<void(qint64 total)>;

    ListingCount(RowCounter& counter, ShowTotal show, QObject* parent = nullptr);
    ~ListingCount() override;

    // Counts a listing about to be opened (the window's first one) before it opens.
    void startEarly(const db::ConnectionParams& params, const Listing& plan);
    // A listing command starts reopening the register query.
    void listingStarting();
    // It failed: the query shows no listing of ours.
    void listingFailed();
    // It opened. Returns whether the rows are counted on the server (the caller may then hold
    // back reading the rest for a moment). A count that answers within waitMs is shown at once.
    bool listingOpened(const db::ConnectionParams& params, const Listing& listing, int waitMs = 25);
    // The register query opened or closed outside a listing command: a pending answer is stale.
    void queryChangedElsewhere();
    // The window goes: a running count is stopped on the server and its answer dropped.
    void stop();

    // The count the footer waits for; 0 when none (tests).
    quint64 pendingRequest() const { return m_request; }

private:
    void start(const db::ConnectionParams& params, const Listing& listing);
    void drop(); // forgets the request, stopping it on the server when it runs
    void onCounted(quint64 request, qint64 rows);
    void show(qint64 rows);

    QPointer<RowCounter> m_counter;
    ShowTotal m_show;
    quint64 m_request = 0; // the count the footer waits for; 0: none
    qint64 m_answer = -1;  // its answer once there (kFailed when it failed); -1: not yet
    bool m_answerShown = false;
    Listing m_counting; // the listing it counts
    bool m_inListing = false;
    bool m_listed = false; // the register query shows what m_counting counts
};

} // namespace ktn::reg
