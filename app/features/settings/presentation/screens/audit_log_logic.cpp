/*
 * Turns the raw action code and time of an audit entry into what a row shows. look() searches a
 * fixed table from top to bottom and hands back a label in the asked language, an icon name and a
 * colour; formatTimestamp() climbs from seconds to days and stops at the first unit that fits.
 * Both work from their arguments alone and keep no state.
 */
#include "features/settings/presentation/screens/audit_log_logic.h"

#include <QLocale>

namespace kivora {

namespace {
// In the table below red marks what was removed, suspended, deleted or cancelled; grey is kept for
// codes the table lacks.
constexpr quint32 green = 0x059669;
constexpr quint32 red = 0xDC2626;
constexpr quint32 amber = 0xD97706;
constexpr quint32 teal = 0x1A6E8A;
constexpr quint32 grey = 0x64748B;
} // namespace

AuditLogLogic::Look AuditLogLogic::look(const QString& action, bool sw)
{
    const struct {
        const char* code;
        const char* english;
        const char* swahili;
        const char* icon;
        quint32 color;
    } looks[] = {
        { "member_invited", "Team Member Invited", "Mwanachama Alialikwa", "person_add", green },
        { "member_removed", "Team Member Removed", "Mwanachama Aliondolewa", "person_remove", red },
        { "member_suspended", "Team Member Suspended", "Mwanachama Alisimamishwa", "pause_circle", red },
        { "member_activated", "Team Member Activated", "Mwanachama Aliwezeshwa", "play_circle", green },
        { "role_changed", "Role Changed", "Jukumu Limebadilishwa", "admin_panel_settings", amber },
        { "permissions_changed", "Permissions Changed", "Ruhusa Zimebadilishwa", "admin_panel_settings", amber },
        { "member_details_changed", "Member Details Updated", "Maelezo ya Mwanachama Yamesasishwa", "edit", teal },
        { "customer_created", "Customer Added", "Mteja Aliongezwa", "person_add_alt", green },
        { "customer_updated", "Customer Updated", "Mteja Alisasishwa", "edit", teal },
        { "customer_deleted", "Customer Deleted", "Mteja Alifutwa", "delete", red },
        { "credit_limit_changed", "Credit Limit Changed", "Kikomo cha Mkopo Kimebadilishwa", "credit_score", amber },
        { "tag_added", "Tag Added", "Lebo Imeongezwa", "label", green },
        { "tag_removed", "Tag Removed", "Lebo Imeondolewa", "label", red },
        { "reminder_sent", "Reminder Sent", "Kikumbusho Kilitumwa", "notifications_active", amber },
        { "sale_created", "Sale Recorded", "Mauzo Yalirekodiwa", "point_of_sale", green },
        { "invoice_edited", "Invoice Edited", "Ankara Ilihaririwa", "receipt_long", teal },
        { "payment_received", "Payment Received", "Malipo Yalipokelewa", "payments", green },
        { "return_processed", "Return Processed", "Kurejeshwa Kulishughulikiwa", "assignment_return", amber },
        { "invoice_cancelled", "Invoice Cancelled", "Ankara Ilighairiwa", "cancel", red },
        { "invoice_deleted", "Invoice Deleted", "Ankara Ilifutwa", "cancel", red },
        { "quotation_converted", "Quotation Converted", "Nukuu Ilibadilishwa", "swap_horiz", teal },
    };
    for (const auto& l : looks) {
        if (action == QLatin1String(l.code))
            return { QString::fromUtf8(sw ? l.swahili : l.english), QString::fromLatin1(l.icon), l.color };
    }
    // The raw code becomes the label, so an action missing from the table still shows up in the
    // list.
    return { action, QStringLiteral("info"), grey };
}

QString AuditLogLogic::formatTimestamp(const QDateTime& timestamp, const QDateTime& now)
{
    // Negative when the entry lies ahead of `now`, as with clocks out of step; the first test then
    // gives "Just now".
    const qint64 seconds = timestamp.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("Just now");
    // Integer division drops the remainder, so the age is rounded down: 7199 seconds are 119
    // minutes, then 1 hour, shown as "1h ago".
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h ago");
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + QStringLiteral("d ago");
    // Reached from seven full days on. The C locale keeps the month names English, and local time
    // picks the reader's calendar day.
    return QLocale::c().toString(timestamp.toLocalTime(), QStringLiteral("MMM d, yyyy"));
}

} // namespace kivora
