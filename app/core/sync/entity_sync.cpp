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
