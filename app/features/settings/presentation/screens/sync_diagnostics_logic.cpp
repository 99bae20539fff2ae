/*
 * Turns raw sync values (states, levels, minutes, queue entries) into display text, plus colours
 * and icon names where a value has them. The functions keep no state and don't call one another,
 * so they can be used in any order; they share only the text and colour helpers and the palette
 * below. The caller passes the language as a flag on each call, so text built earlier has to be
 * requested again after a language change. Codes that match no table row still get a fallback
 * look.
 */
#include "features/settings/presentation/screens/sync_diagnostics_logic.h"

#include <QLocale>

namespace kivora {

namespace {

// Both texts are decoded as UTF-8 because some contain an en or em dash, which a Latin-1
// conversion would garble.
QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

// Returns the 0xRRGGBB value unchanged. The top byte stays zero, so code that reads it as ARGB
// would see a fully transparent colour.
quint32 rgb(quint32 c)
{
    return c;
}

constexpr quint32 green = 0x059669;
constexpr quint32 teal = 0x1A6E8A;
constexpr quint32 red = 0xDC2626;
constexpr quint32 amber = 0xD97706;
constexpr quint32 violet = 0x7C3AED;
constexpr quint32 slate = 0x64748B;

} // namespace

SyncDiagnosticsLogic::Look SyncDiagnosticsLogic::status(SyncState state, OfflineLevel level, bool sw)
{
    // The sync state wins over the offline level: while idle, syncing or in error, a Restricted
    // level has no effect on the result. Only offline goes on to the second switch.
    switch (state) {
    case SyncState::idle:
        return { pick(sw, "Online", "Mtandaoni"), rgb(green) };
    case SyncState::syncing:
        return { pick(sw, "Syncing", "Inasawazisha"), rgb(teal) };
    case SyncState::error:
        return { pick(sw, "Error", "Hitilafu"), rgb(red) };
    case SyncState::offline:
        break;
    }
    switch (level) {
    case OfflineLevel::Restricted:
        return { pick(sw, "Offline — Restricted", "Bila Mtandao — Imezuiwa"), rgb(red) };
    case OfflineLevel::Warning:
        return { pick(sw, "Offline — Warning", "Bila Mtandao — Onyo"), rgb(amber) };
    case OfflineLevel::Normal:
        break;
    }
    // Normal shares amber with Warning, so only the wording tells them apart.
    return { pick(sw, "Offline", "Bila Mtandao"), rgb(amber) };
}

QString SyncDiagnosticsLogic::formatDuration(qint64 minutes)
{
    // Hours are not split into days: 59 gives "59 min", 60 gives "1 h 0 min" and 1500 gives "25 h
    // 0 min". Negative input stays in minutes, so -90 gives "-90 min".
    const qint64 hours = minutes / 60;
    if (hours < 1)
        return QString::number(minutes) + QStringLiteral(" min");
    return QString::number(hours) + QStringLiteral(" h ") + QString::number(minutes % 60) + QStringLiteral(" min");
}

QString SyncDiagnosticsLogic::levelLabel(OfflineLevel level, bool sw)
{
    // The hour ranges are fixed text, not computed, so they must be kept in step with whatever
    // rule sets the level.
    switch (level) {
    case OfflineLevel::Warning:
        return pick(sw, "Warning (24–48 h)", "Onyo (masaa 24–48)");
    case OfflineLevel::Restricted:
        return pick(sw, "Restricted (48 h+)", "Imezuiwa (zaidi ya saa 48)");
    case OfflineLevel::Normal:
        break;
    }
    return pick(sw, "Normal", "Kawaida");
}

QString SyncDiagnosticsLogic::queueSize(qint64 count, bool sw)
{
    return QString::number(count) + u' ' + pick(sw, "operation(s)", "operesheni");
}

QString SyncDiagnosticsLogic::lastSync(const std::optional<QDateTime>& time, bool sw)
{
    if (!time)
        return pick(sw, "Never", "Haijawahi");
    // The C locale keeps month names in English even when sw is true; the flag affects only the
    // "Never" text.
    return QLocale::c().toString(time->toLocalTime(), QStringLiteral("dd MMM yyyy, HH:mm"));
}

SyncDiagnosticsLogic::Chip SyncDiagnosticsLogic::chip(const QString& status, bool sw)
{
    const struct {
        const char* status;
        const char* english;
        const char* swahili;
        quint32 text;
        quint32 fill;
    } chips[] = {
        { "pending", "Pending", "Inasubiri", amber, 0xFEF3C7 },
        { "processing", "Processing", "Inafanyika", teal, 0xE0F2FE },
        { "completed", "Synced", "Imesawazishwa", green, 0xD1FAE5 },
        { "failed", "Failed", "Imeshindwa", red, 0xFEE2E2 },
        { "conflict", "Conflict", "Mgogoro", violet, 0xEDE9FE },
        { "cancelled", "Cancelled", "Imefutwa", slate, 0xF1F5F9 },
    };
    // The match is exact and case-sensitive, so "Pending" would miss the "pending" row.
    for (const auto& c : chips) {
        if (status == QLatin1String(c.status))
            return { pick(sw, c.english, c.swahili), rgb(c.text), rgb(c.fill) };
    }
    // An unknown status is shown as it came, untranslated, in the same colours as "cancelled".
    return { status, rgb(slate), rgb(0xF1F5F9) };
}

SyncDiagnosticsLogic::EntityIcon SyncDiagnosticsLogic::entityIcon(const QString& type)
{
    const struct {
        const char* type;
        const char* icon;
        quint32 color;
    } icons[] = {
        { "invoice", "receipt_long", teal },
        { "customer", "person", green },
        { "expense", "payments", red },
        { "inventory_item", "inventory_2", amber },
        { "debt", "account_balance_wallet", violet },
        { "debt_payment", "price_check", green },
        { "team_member", "group", teal },
        { "cash_account", "account_balance", teal },
        { "cash_transaction", "swap_horiz", teal },
        { "reconciliation", "fact_check", green },
    };
    // Whole strings are compared, so "debt" can't catch "debt_payment" and the row order doesn't
    // matter.
    for (const auto& i : icons) {
        if (type == QLatin1String(i.type))
            return { QString::fromLatin1(i.icon), rgb(i.color) };
    }
    return { QStringLiteral("sync"), rgb(slate) };
}

QString SyncDiagnosticsLogic::entryTitle(const SyncQueueTableData& entry)
{
    return entry.entityType + QStringLiteral(" · ") + entry.operation;
}

QString SyncDiagnosticsLogic::entryMeta(const SyncQueueTableData& entry, bool sw)
{
    // Takes milliseconds since the epoch and shows local time without the year, so entries a year
    // apart can look alike.
    auto at = [](qint64 ms) {
        return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime(), QStringLiteral("dd MMM, HH:mm"));
    };
    QString meta = pick(sw, "Created", "Iliundwa") + u' ' + at(entry.createdAt) + QStringLiteral(" · ");
    // A failed entry waits for Retry or Discard: when the cloud refused it.
    if (entry.status == QLatin1String("failed"))
        meta += pick(sw, "Failed", "Imeshindwa") + u' ' + at(entry.updatedAt) + QStringLiteral(" · ");
    // Transient failures are retried without a limit: past it, the count alone.
    const QString attempts = entry.attempts <= entry.maxAttempts
        ? QString::number(entry.attempts) + u'/' + QString::number(entry.maxAttempts)
        : QString::number(entry.attempts);
    // The attempts part closes every line, which is why the parts before it can end in a
    // separator. With a maximum of 5, the fifth attempt reads "5/5" and the sixth just "6".
    return meta + pick(sw, "Attempts", "Majaribio") + u' ' + attempts;
}

} // namespace kivora
