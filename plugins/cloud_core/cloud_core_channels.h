#pragma once

#include "kivora/engine.h"

#include <QObject>

namespace kivora::plugins::cloud {

// Channel names of the four cloud plugins.
inline constexpr auto kCoreChannel = "kivora/cloud_core";
inline constexpr auto kAuthChannel = "kivora/cloud_auth";
inline constexpr auto kAuthStateChannel = "kivora/cloud_auth/state";
inline constexpr auto kAppCheckChannel = "kivora/app_integrity";
inline constexpr auto kDocumentsChannel = "kivora/cloud_documents";
// Snapshot events of one live query go to this channel with the stream's number appended.
inline constexpr auto kSnapshotChannelPrefix = "kivora/cloud_documents/snapshots/";

// The core initialisation channel: initializeApp {options} and apps.
void registerCloudCoreChannels(KivoraMessenger* messenger, QObject* owner);

} // namespace kivora::plugins::cloud
