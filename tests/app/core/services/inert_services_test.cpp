/*
 * Checks services that do little on the desktop: SMS code listening ends at once with no code, and
 * disposing live activities completes whether or not its channel is answered. The log tells the
 * two outcomes of disposal apart, so the capture is created before dispose runs.
 */
#include "core/services/live_activity_service.h"
#include "core/services/sentry_metrics_service.h"
#include "core/services/sms_code_autofill.h"
#include "fake_platform.h"
#include "wait_for_task.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(InertServicesTest, SmsCodeListenIsReadyAtOnceWithNoCode)
{
    QCoro::Task<std::optional<QString>> listening = SmsCodeAutofill::listen();
    // Checked before any event loop turn, so the task must have finished during the call itself.
    EXPECT_TRUE(listening.isReady());
    EXPECT_FALSE(test::waitForTask(std::move(listening)).has_value());
    QCoro::Task<void> cancelling = SmsCodeAutofill::cancel();
    EXPECT_TRUE(cancelling.isReady());
}

TEST(InertServicesTest, DisposingLiveActivitiesOnTheDesktopLogsTheFailureAndGoesOn)
{
    engine::Messenger messenger;
    LiveActivityService service(&messenger);
    test::LogCapture log;
    // No handler is registered on this messenger, so the call fails; the failure must end up in
    // the log and not reach the caller.
    EXPECT_NO_THROW(test::waitForTask(service.dispose()));
    EXPECT_TRUE(log.contains(QStringLiteral("[LiveActivity] end failed: ")))
        << log.lines.join('\n').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("[LiveActivity] ended all")));
}

TEST(InertServicesTest, LiveActivitiesEndedWhereAFacilityAnswers)
{
    engine::Messenger messenger;
    // The fake answers on a later loop turn, which waitForTask provides.
    test::FakeChannel facility(messenger, QStringLiteral("kivora/live_activities"),
        [](const MethodCall&, plugins::MethodResultPtr result) { result->success(); });
    LiveActivityService service(&messenger);
    test::LogCapture log;
    test::waitForTask(service.dispose());
    EXPECT_TRUE(log.contains(QStringLiteral("[LiveActivity] ended all")));
}

} // namespace
} // namespace kivora
