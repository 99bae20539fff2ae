#pragma once

#include "kivora/engine.h"

#include <QObject>

namespace kivora::plugins::cloud {

class DocumentsClient;

// The document database channel: get {path}, commit {writes}, runQuery {query},
// listen {channel, document | query}, cancel {channel} and settings {persistenceEnabled}.
// Returns the client behind it.
DocumentsClient* registerCloudDocumentsChannels(KivoraMessenger* messenger, QObject* owner);

} // namespace kivora::plugins::cloud
