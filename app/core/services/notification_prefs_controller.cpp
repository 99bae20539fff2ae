/*
 * Changes the notification switches by decoding the stored JSON, applying the caller's function
 * and writing the result back inside one database transaction. The user and business ids are
 * fetched before the transaction starts and are used only when the row has to be created.
 */
#include "core/services/notification_prefs_controller.h"

#include "core/database/app_database.h"
#include "core/database/daos/settings_dao.h"

namespace kivora {

NotificationPrefsController::NotificationPrefsController(
    AppDatabase& db, TextProvider currentUid, TextProvider currentBusinessId)
    : db_(db)
    , currentUid_(std::move(currentUid))
    , currentBusinessId_(std::move(currentBusinessId))
{
}

QCoro::Task<NotificationPrefs> NotificationPrefsController::update(Change change)
{
    const QString uid = currentUid_ ? currentUid_() : QString();
    const QString businessId = currentBusinessId_ ? currentBusinessId_() : QString();
    SettingsDao* dao = &db_.settingsDao();
    // Captures values and the dao pointer but not this, so the work itself does not rely on the
    // controller's members.
    auto work = [dao, change, uid, businessId](Connection& c) {
        const std::optional<UserSettingsTableData> row = dao->getUserSettings(c);
        // Without a row the text is an empty object, so the change function starts from all
        // switches on.
        const NotificationPrefs current
            = NotificationPrefs::fromJson(row ? row->notificationSettings : QStringLiteral("{}"));
        const NotificationPrefs next = change(current);
        if (!row) {
            UserSettingsTableCompanion insert;
            insert.userId = uid;
            insert.businessId = businessId;
            insert.notificationSettings = next.toJson();
            dao->upsertUserSettings(c, insert);
        } else {
            // An existing row keeps its ids: only the notification text is set here.
            UserSettingsTableCompanion changes;
            changes.notificationSettings = next.toJson();
            c.update(dao->userSettingsTable(), changes, QStringLiteral("id = ?"), { qint64(1) });
        }
        return next;
    };
    const NotificationPrefs saved = co_await db_.transaction(std::move(work));
    co_return saved;
}

} // namespace kivora
