// A stand-in application library for the engine's tests: keeps its arguments, shows a label and
// answers on one channel.

#include "kivora/app_host.h"

#include <QLabel>

namespace {

QStringList recordedArguments;

} // namespace

extern "C" Q_DECL_EXPORT void kivora_app_main(kivora::engine::AppHost* host)
{
    recordedArguments = host->arguments();
    auto* label = new QLabel(QStringLiteral("engine test root"));
    label->setObjectName(QStringLiteral("testRootLabel"));
    host->setRootView(label);
    host->messenger()->setMessageHandler(QStringLiteral("test/app_echo"),
        [](const QByteArray& message, kivora::engine::AppMessenger::Respond respond) {
            respond(QByteArray("echo:") + message);
        });
}

extern "C" Q_DECL_EXPORT const QStringList* engine_test_app_arguments()
{
    return &recordedArguments;
}
