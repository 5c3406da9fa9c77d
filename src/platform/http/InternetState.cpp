/*
 * Decides whether the machine counts as online without sending anything: a value fixed by tests
 * wins, then the reachability reported by Qt's network-information backend, and if no backend
 * loads or it reports Unknown, a scan of the network interfaces.
 */
#include "InternetState.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

namespace ktn::http {

namespace {
std::optional<bool>& fixedAnswer() {
    // Shared by the test setter and the query; nullopt means ask the system.
    static std::optional<bool> answer;
    return answer;
}

bool interfaceUp() {
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : all) {
        const auto f = i.flags();
        // A non-loopback interface must be both up and running to count.
        if (!(f & QNetworkInterface::IsLoopBack) && (f & QNetworkInterface::IsUp) &&
            (f & QNetworkInterface::IsRunning))
            return true;
    }
    return false;
}
} // namespace

void setInternetConnectedForTests(std::optional<bool> connected) {
    fixedAnswer() = connected;
}

bool internetConnected() {
    if (fixedAnswer()) return *fixedAnswer();
    // The backend is loaded on the first call; later calls find instance() set and skip loading.
    if (QNetworkInformation::instance() ||
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        switch (QNetworkInformation::instance()->reachability()) {
        // A network of the directorate counts, as the system's connection state counts it.
        case QNetworkInformation::Reachability::Online:
        case QNetworkInformation::Reachability::Site:
        case QNetworkInformation::Reachability::Local:
            return true;
        case QNetworkInformation::Reachability::Disconnected:
            return false;
        case QNetworkInformation::Reachability::Unknown:
            // Unknown falls through to the interface scan.
            break;
        }
    }
    return interfaceUp();
}

} // namespace ktn::http
