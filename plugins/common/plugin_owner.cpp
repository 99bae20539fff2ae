/*
 * Finds the widget of the engine's view and picks the parent for a plugin's objects, which is the
 * application object when there is no view or no window.
 */
#include "plugin_owner.h"

#include <QCoreApplication>
#include <QWidget>

namespace kivora::plugins {

QWidget* engineViewWidget(KivoraPluginRegistrar* registrar)
{
    KivoraView* view = kivora_plugin_registrar_get_view(registrar);
    return view == nullptr ? nullptr : static_cast<QWidget*>(kivora_view_get_native_window(view));
}

QObject* pluginOwner(KivoraPluginRegistrar* registrar)
{
    QWidget* view = engineViewWidget(registrar);
    return view != nullptr ? static_cast<QObject*>(view) : QCoreApplication::instance();
}

} // namespace kivora::plugins
