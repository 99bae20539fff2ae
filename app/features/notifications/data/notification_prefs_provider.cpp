/*
 * Feeds the stored notification switches to the app and supplies the controller that changes them.
 * The stream provider follows the settings row in the database and parses it on each change, so a
 * change written to that row comes back through the stream.
 */
#include "features/notifications/data/notification_prefs_provider.h"

#include "core/database/app_database.h"
#include "core/database/daos/settings_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/session/session_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_providers.h"

namespace kivora {

const StreamProvider<NotificationPrefs> notificationPrefsProvider(
    QStringLiteral("notificationPrefsProvider"), [](Ref ref, StreamSink<NotificationPrefs> sink) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        followWatch<std::optional<UserSettingsTableData>>(
            ref, db->settingsDao().watchUserSettings(),
            [sink](const std::optional<UserSettingsTableData>& row) {
                // Without a settings row an empty JSON object is parsed, so the defaults come from
                // the same fromJson as stored values.
                sink.add(NotificationPrefs::fromJson(
                    row ? row->notificationSettings : QStringLiteral("{}")));
            },
            [sink](std::exception_ptr e) { sink.addError(e); });
    });

// The ids are looked up through the container at each call, so the controller follows a change of
// user or business without being rebuilt. An unknown id is passed as an empty string. The
// container is held as a bare pointer and must outlive the controller.
const Provider<std::shared_ptr<NotificationPrefsController>> notificationPrefsControllerProvider(
    QStringLiteral("notificationPrefsControllerProvider"), [](Ref ref) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        ProviderContainer* container = &ref.container();
        return std::make_shared<NotificationPrefsController>(
            *db,
            [container] { return container->read(currentUserIdProvider).value_or(QString()); },
            [container] {
                return container->read(currentBusinessIdProvider).valueOr(QString());
            });
    });

} // namespace kivora
