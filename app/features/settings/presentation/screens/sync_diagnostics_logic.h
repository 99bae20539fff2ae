#pragma once

#include "core/database/tables/sync_queue_table.h"
#include "core/sync/offline_level.h"
#include "core/sync/sync_state.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kivora {

// Texts, colours (0xRRGGBB) and icons of the sync diagnostics page. `swahili` picks the text of
// each pair.
class SyncDiagnosticsLogic {
public:
    SyncDiagnosticsLogic() = delete;

    struct Look {
        QString label;
        quint32 color = 0;
    };
    // The health card's status line by the engine's state (and, offline, the level).
    static Look status(SyncState state, OfflineLevel level, bool swahili);
    // "45 min", "1 h 0 min", "2 h 5 min" from whole minutes (untranslated).
    static QString formatDuration(qint64 minutes);
    static QString levelLabel(OfflineLevel level, bool swahili);
    static QString queueSize(qint64 count, bool swahili);
    // "dd MMM yyyy, HH:mm" in English month names, "Never" / "Haijawahi" without a time.
    static QString lastSync(const std::optional<QDateTime>& time, bool swahili);

    struct Chip {
        QString label;
        quint32 text = 0;
        quint32 fill = 0;
    };
    // Exact match on the status; anything else shows its own text in grey.
    static Chip chip(const QString& status, bool swahili);
    struct EntityIcon {
        QString icon;
        quint32 color = 0;
    };
    static EntityIcon entityIcon(const QString& entityType);
    // "invoice · create".
    static QString entryTitle(const SyncQueueTableData& entry);
    // "Created 04 Mar, 14:05 · Attempts 2/5".
    static QString entryMeta(const SyncQueueTableData& entry, bool swahili);
};

} // namespace kivora
