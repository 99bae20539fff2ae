/*
 * Holds the tag list operations as plain functions that keep no state between calls and return new
 * lists, leaving the caller's list as it was.
 */
#include "features/customer/presentation/widgets/customer_tags_logic.h"

namespace kivora {

const QStringList& CustomerTagsLogic::builtIns()
{
    static const QStringList tags { QStringLiteral("VIP"), QStringLiteral("Jumla"),
        QStringLiteral("Reja reja"), QStringLiteral("Orodha Nyeusi") };
    return tags;
}

QStringList CustomerTagsLogic::customTags(const QStringList& tags)
{
    QStringList out;
    for (const QString& t : tags)
        if (!builtIns().contains(t))
            out.append(t);
    return out;
}

// Case is ignored and the first match wins: "Orodha Nyeusi" stops at the second test, while "Reja
// reja" matches none and gets the last colour.
quint32 CustomerTagsLogic::chipColor(const QString& tag)
{
    const QString lower = tag.toLower();
    if (lower == u"vip")
        return 0xFFB45309;
    if (lower.contains(u"nyeusi") || lower.contains(u"black"))
        return 0xFFDC2626;
    if (lower.contains(u"jumla") || lower.contains(u"wholesale"))
        return 0xFF1A6E8A;
    return 0xFF1C3A7A;
}

QStringList CustomerTagsLogic::toggle(const QStringList& tags, const QString& tag)
{
    QStringList out = tags;
    // removeOne() reports whether it found the tag, so one call both tests and removes.
    if (!out.removeOne(tag))
        out.append(tag);
    return out;
}

std::optional<QStringList> CustomerTagsLogic::add(const QStringList& tags, const QString& text)
{
    const QString tag = text.trimmed();
    // An empty result tells the caller there is nothing to add, for blank text as for a duplicate.
    if (tag.isEmpty() || tags.contains(tag))
        return std::nullopt;
    QStringList out = tags;
    out.append(tag);
    return out;
}

QStringList CustomerTagsLogic::remove(const QStringList& tags, const QString& tag)
{
    QStringList out = tags;
    out.removeOne(tag);
    return out;
}

// Compares by membership, so a change of order alone gives an empty Diff. From {A, B} to {B, C}, C
// is added and A removed.
CustomerTagsLogic::Diff CustomerTagsLogic::diff(const QStringList& before, const QStringList& after)
{
    Diff d;
    for (const QString& t : after)
        if (!before.contains(t))
            d.added.append(t);
    for (const QString& t : before)
        if (!after.contains(t))
            d.removed.append(t);
    return d;
}

} // namespace kivora
