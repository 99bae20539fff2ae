// A stand-in application library: writes the entry-point arguments it was given as JSON to the
// file named by KIVORA_TEST_ARGUMENTS_FILE, then ends the event loop.

#include "kivora/app_host.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTimer>

extern "C" Q_DECL_EXPORT void kivora_app_main(kivora::engine::AppHost* host)
{
    QJsonArray arguments;
    for (const QString& argument : host->arguments()) {
        arguments.append(argument);
    }
    QFile file(qEnvironmentVariable("KIVORA_TEST_ARGUMENTS_FILE"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    }
    host->setRootView(new QLabel(QStringLiteral("arguments recorded")));
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}
