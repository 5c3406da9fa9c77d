#pragma once
// Points a test's settings file at a running simulator: KPS_URL, BUSE and BASS.
#include "identity_service/simulator/KpsSimulator.h"
#include "ini/ProfileFile.h"
#include "settings/SettingsFile.h"

inline void pointSettingsAtSimulator(const QString& settingsPath, const ktn::kps::sim::KpsSimulator& sim) {
    ktn::ini::ProfileFile file(settingsPath);
    using namespace ktn::settings;
    file.writeString(kSection, key::KPS_URL, sim.endpoint());
    file.writeString(kSection, key::BUSE, QString::number(sim.userId()));
    file.writeString(kSection, key::BASS, sim.password());
}
