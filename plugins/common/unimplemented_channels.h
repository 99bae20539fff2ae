#pragma once

#include "kivora/engine.h"

#include <QObject>
#include <QStringList>

namespace kivora::plugins {

// Attaches channels whose calls all answer "not implemented", for a plugin whose behaviour
// is not there yet; they live as long as the plugin's owner.
void registerUnimplementedChannels(KivoraPluginRegistrar* registrar, const QStringList& channels);
void registerUnimplementedChannels(
    KivoraMessenger* messenger, QObject* owner, const QStringList& channels);

} // namespace kivora::plugins
