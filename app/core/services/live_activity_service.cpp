/*
 * Ends the platform's activities over a method channel, then deletes the recorded files, and logs
 * how it went.
 */
#include "core/services/live_activity_service.h"

#include "core/platform/platform_exception.h"

#include <QFile>
#include <QtDebug>

namespace kivora {

LiveActivityService::LiveActivityService(engine::AppMessenger* messenger)
    : channel_(QStringLiteral("kivora/live_activities"), messenger)
{
}

QCoro::Task<void> LiveActivityService::dispose()
{
    // The coroutine works on its own copies, since this object may be gone once the await resumes.
    const MethodChannelClient channel = channel_;
    const QStringList files = temporaryFiles_;
    temporaryFiles_.clear();
    try {
        co_await channel.invoke(QStringLiteral("endAllActivities"));
        // Reached only when the call to the platform did not raise.
        for (const QString& file : files) {
            QFile::remove(file);
        }
        qDebug().noquote() << "[LiveActivity] ended all";
    } catch (const std::exception& e) {
        qDebug().noquote() << "[LiveActivity] end failed:" << QString::fromUtf8(e.what());
    }
}

} // namespace kivora
