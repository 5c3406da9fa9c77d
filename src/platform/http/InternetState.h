#pragma once
// Whether the machine has an internet connection, as the system sees it; nothing is sent.
#include <optional>

namespace ktn::http {

// The system's reachability where it reports one ("online"); otherwise whether any network
// interface other than loopback is up and running.
bool internetConnected();

// Tests fix the answer (nullopt: ask the system again).
void setInternetConnectedForTests(std::optional<bool> connected);

} // namespace ktn::http
