/*
 * Answers calls on the "kivora/file_dialogs" channel by turning their CBOR arguments into a
 * FileDialogRequest and handing it to the dialog service. The handler installed by the constructor
 * translates the call, refuses it while another dialog is open, and otherwise shows the dialog.
 * The reply goes out from the service's callback, which also clears showing_, the flag that keeps
 * two dialogs from overlapping. Registration connects the plugin to Qt's dialogs and the engine's
 * view widget.
 */
#include "file_dialogs_plugin.h"

#include "kivora/plugin_list.h"
#include "plugin_owner.h"

#include <QCborArray>
#include <QCborMap>
#include <QRegularExpression>

namespace kivora::plugins {

namespace {

// {label, extensions} → "Label (*.a *.b)"; extensions are reduced to plain word characters so
// that a caller cannot smuggle patterns in.
QString nameFilter(const QCborMap& filter)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_+-]"));
    QStringList patterns;
    const QCborArray extensions = filter.value(QStringLiteral("extensions")).toArray();
    for (const QCborValue& extension : extensions) {
        QString plain = extension.toString();
        // Dots are removed too, so ".pdf" and "pdf" both give "*.pdf"; an entry that is not a
        // string becomes empty and is skipped.
        plain.remove(unsafe);
        if (!plain.isEmpty()) {
            patterns << QStringLiteral("*.") + plain;
        }
    }
    if (patterns.isEmpty()) {
        patterns << QStringLiteral("*");
    }
    QString label = filter.value(QStringLiteral("label")).toString();
    // Qt reads the patterns from the parentheses, so the label must not bring its own: "PDF
    // (docs)" with "pdf" gives "PDF docs (*.pdf)". An empty label gives "*.pdf (*.pdf)".
    label.remove(u'(').remove(u')');
    return (label.isEmpty() ? patterns.join(u' ') : label) + QStringLiteral(" (")
        + patterns.join(u' ') + u')';
}

} // namespace

FileDialogsPlugin::FileDialogsPlugin(
    KivoraMessenger* messenger, std::unique_ptr<FileDialogService> service, QObject* parent)
    : QObject(parent)
    , service_(std::move(service))
    , channel_(messenger, QStringLiteral("kivora/file_dialogs"))
{
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResultPtr result) {
        const std::optional<FileDialogRequest> request = requestFrom(call);
        if (!request) {
            result->notImplemented();
            return;
        }
        if (showing_) {
            result->error(QStringLiteral("busy"), QStringLiteral("A file dialog is already open."));
            return;
        }
        // Set before show(), so that a service answering at once leaves the flag cleared, not
        // stuck.
        showing_ = true;
        const bool many = request->kind == FileDialogRequest::Kind::OpenFiles;
        // The callback may outlive the plugin, so it checks this pointer before touching showing_;
        // the result is captured by value and is answered either way.
        QPointer<FileDialogsPlugin> self(this);
        service_->show(*request, [self, result, many](std::optional<QStringList> paths) {
            if (self) {
                self->showing_ = false;
            }
            // An empty list counts as a cancel, which also guards constFirst() below.
            if (!paths || paths->isEmpty()) {
                result->success(QCborValue(QCborValue::Null));
            } else if (many) {
                result->success(QCborArray::fromStringList(*paths));
            } else {
                result->success(paths->constFirst());
            }
        });
    });
}

std::optional<FileDialogRequest> FileDialogsPlugin::requestFrom(const MethodCall& call)
{
    FileDialogRequest request;
    if (call.method == QLatin1String("openFiles")) {
        request.kind = FileDialogRequest::Kind::OpenFiles;
    } else if (call.method == QLatin1String("saveFile")) {
        request.kind = FileDialogRequest::Kind::SaveFile;
    } else if (call.method == QLatin1String("pickDirectory")) {
        request.kind = FileDialogRequest::Kind::PickDirectory;
    } else {
        return std::nullopt;
    }
    // Missing or mistyped arguments do not fail the call: the CBOR conversions turn them into
    // empty strings, false or empty lists.
    const QCborMap args = call.arguments.toMap();
    request.title = args.value(QStringLiteral("title")).toString();
    request.initialDirectory = args.value(QStringLiteral("initialDirectory")).toString();
    // Only a name: the folder comes from initialDirectory.
    request.suggestedName
        = args.value(QStringLiteral("suggestedName")).toString().section(u'/', -1);
    request.multiple = args.value(QStringLiteral("multiple")).toBool();
    const QCborArray filters = args.value(QStringLiteral("filters")).toArray();
    for (const QCborValue& filter : filters) {
        request.filters << nameFilter(filter.toMap());
    }
    return request;
}

} // namespace kivora::plugins

void kivora_file_dialogs_plugin_register(KivoraPluginRegistrar* registrar)
{
    // The QPointer turns null when the widget is destroyed, and the lambda reads it at call time,
    // so no dangling parent is handed out.
    QPointer<QWidget> view = kivora::plugins::engineViewWidget(registrar);
    new kivora::plugins::FileDialogsPlugin(kivora_plugin_registrar_get_messenger(registrar),
        std::make_unique<kivora::plugins::QtFileDialogService>([view] { return view.data(); }),
        kivora::plugins::pluginOwner(registrar));
}
