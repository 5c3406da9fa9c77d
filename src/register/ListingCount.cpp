/*
 * Keeps track of which server-side row count belongs to the listing the register query shows, and
 * passes its answer to the footer callback. start() asks the RowCounter for a count and keeps the
 * request id, and drop() cancels that count and clears the answer. An answer reaches the footer
 * either through wait() inside listingOpened() or later through the counted signal. m_answerShown
 * lets only the first of the two be shown, and m_listed holds back answers that arrive before
 * their listing has opened.
 */
#include "ListingCount.h"

#include "RowCounter.h"

namespace ktn::reg {

ListingCount::ListingCount(RowCounter& counter, ShowTotal show, QObject* parent)
    : QObject(parent), m_counter(&counter), m_show(std::move(show)) {
    // Answers to every request of this counter arrive here, and onCounted ignores any that is not
    // m_request.
    connect(&counter, &RowCounter::counted, this, &ListingCount::onCounted);
}

ListingCount::~ListingCount() {
    stop();
}

void ListingCount::drop() {
    // m_counter is a QPointer, so a counter that is already destroyed is skipped rather than
    // cancelled.
    if (m_request && m_counter) m_counter->cancel(m_request);
    m_request = 0;
    m_answer = -1;
    m_answerShown = false;
}

void ListingCount::start(const db::ConnectionParams& params, const Listing& listing) {
    drop();
    m_counting = listing;
    if (m_counter) m_request = m_counter->request(params, listing.countSql);
}

void ListingCount::startEarly(const db::ConnectionParams& params, const Listing& plan) {
    start(params, plan);
    m_listed = false;
}

void ListingCount::listingStarting() {
    m_inListing = true;
    m_listed = false;
}

void ListingCount::listingFailed() {
    m_inListing = false;
    drop();
}

void ListingCount::show(qint64 rows) {
    m_answerShown = true;
    // A negative count shows as kFailed. A success is clipped by fromCount: with cap 500, a count
    // of 12000 shows 500.
    m_show(rows < 0 ? kFailed : m_counting.fromCount(rows));
}

bool ListingCount::listingOpened(const db::ConnectionParams& params, const Listing& listing, int waitMs) {
    m_inListing = false;
    m_listed = true;
    if (listing.total >= 0) {
        drop();
        m_show(listing.total);
        return false;
    }
    if (listing.countSql.isEmpty()) {
        drop(); // a search: its rows are capped by the limit and count themselves
        return false;
    }
    // The early count from startEarly is reused only if its statement is the same and nothing has
    // been shown yet. Otherwise a new count replaces it.
    if (m_request && !m_answerShown && listing.countSql == m_counting.countSql) {
        // Started before the listing (the first one): on its way or there already.
        m_counting = listing;
        if (m_answer != -1) show(m_answer);
    } else {
        start(params, listing);
    }
    // A quick count goes into the first paint.
    if (m_answer == -1 && m_request && m_counter) {
        if (const auto rows = m_counter->wait(m_request, waitMs)) {
            m_answer = *rows < 0 ? kFailed : *rows;
            show(m_answer);
        }
    }
    return true;
}

void ListingCount::queryChangedElsewhere() {
    if (m_inListing) return;
    m_listed = false;
    drop();
}

void ListingCount::stop() {
    m_listed = false;
    drop();
}

void ListingCount::onCounted(quint64 request, qint64 rows) {
    if (request != m_request || m_answerShown) return; // stale, or taken by wait() already
    m_answer = rows < 0 ? kFailed : rows;
    // Before the listing opens, the answer is only stored, and listingOpened shows it.
    if (m_listed) show(m_answer);
}

} // namespace ktn::reg
