/*
 * Gives the pull hooks of a sync kind their defaults and holds the two rules by which pulled
 * documents meet local rows. A record with open outbox work is passed over, and a row gives way
 * only when its status is synced or conflict. forEach applies the first rule alone, so the
 * callback it is given has to ask mayReplace for the second; dropUnreadable applies both before
 * deleting.
 */
#include "core/sync/entity_sync.h"

#include "core/sync/outbox_contract.h"
#include "core/utils/document_format_error.h"

#include <QLoggingCategory>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcPull, "kivora.sync.pull")

} // namespace

std::optional<QString> EntitySync::pullScopeMark(const PullKind&, const SyncPullOptions&) const
{
    return std::nullopt;
}

QSet<QString> EntitySync::heldBack(Connection&, const PulledRows&, const PullKind&) const
{
    return {};
}

QSet<QString> EntitySync::dropUnreadable(
    Connection& c, const PulledRows& rows, const PullKind& kind) const
{
    const QString table = QLatin1Char('"') + kind.table + QLatin1Char('"');
    QStringList ids;
    // Ids are collected first and deleted once the query has ended, so the table does not change
    // under the read.
    c.query(QStringLiteral("SELECT id, sync_status FROM ") + table
            + QStringLiteral(" WHERE business_id = ?"),
        { rows.businessId }, [&](const Row& row) {
            const QString id = row.value(0).toText();
            if (!rows.open.contains(id) && pulled::mayReplace(row.value(1).toText()))
                ids.append(id);
        });
    QSet<QString> dropped;
    for (const QString& id : ids) {
        c.execute(QStringLiteral("DELETE FROM ") + table
                + QStringLiteral(" WHERE id = ? AND business_id = ?"),
            { id, rows.businessId });
        dropped.insert(id);
    }
    return dropped;
}

namespace pulled {

bool mayReplace(const QString& syncStatus)
{
    return syncStatus == outbox::rowStatus::synced || syncStatus == outbox::rowStatus::conflict;
}

void forEach(const PulledRows& rows, const PullKind& kind,
    const std::vector<RemoteDocument>& documents,
    const std::function<void(const RemoteDocument&, qint64 remoteMs)>& write)
{
    for (const RemoteDocument& d : documents) {
        if (rows.open.contains(d.id)) {
            continue;
        }
        const qint64 remoteMs = remote::timestampMs(d.data.value(QStringLiteral("updatedAt")));
        // Only a format error is caught: any other exception leaves the loop, and later documents
        // are not written.
        try {
            write(d, remoteMs);
        } catch (const DocumentFormatError&) {
            qCWarning(lcPull, "Skipped a %s document that does not decode: %s",
                qPrintable(kind.name), qPrintable(d.id));
        }
    }
}

} // namespace pulled

} // namespace kivora
