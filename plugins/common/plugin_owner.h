#pragma once

#include "kivora/engine.h"

#include <QObject>

class QWidget;

namespace kivora::plugins {

// The object that owns a plugin's objects: the engine's view, so that a plugin goes when the
// engine is released (the application object when there is no view).
QObject* pluginOwner(KivoraPluginRegistrar* registrar);

// The engine's view as a widget, or none.
QWidget* engineViewWidget(KivoraPluginRegistrar* registrar);

} // namespace kivora::plugins
