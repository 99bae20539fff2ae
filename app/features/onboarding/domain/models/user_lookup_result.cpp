/*
 * Hashes a business summary, splits a stored person name and writes look-up results as text.
 */
#include "features/onboarding/domain/models/user_lookup_result.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QStringList>

namespace kivora {

// Presence of the logo is hashed apart from its text, as no logo and an empty one compare unequal.
size_t qHash(const BusinessSummary& summary, size_t seed)
{
    return qHashMulti(seed, summary.id, summary.businessName, summary.businessType,
        summary.logoUrl.has_value(), summary.logoUrl.value_or(QString()));
}

std::pair<QString, QString> splitPersonName(const QString& name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // "  Asha  Juma Ali " gives "Asha" and "Juma Ali". A blank name leaves no parts, and takeFirst
    // needs at least one, hence the check that follows.
    QStringList parts = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    const QString first = parts.takeFirst();
    return { first, parts.join(QLatin1Char(' ')) };
}

QString toString(const NewUser&)
{
    return QStringLiteral("NewUser()");
}

QString toString(const ReturningUser& r)
{
    return QStringLiteral("ReturningUser(userId: %1, name: %2, businessName: %3)")
        .arg(r.userId, r.name, r.businessName);
}

QString toString(const TeamMemberPending& r)
{
    return QStringLiteral("TeamMemberPending(memberId: %1, name: %2, role: %3, inviteId: %4)")
        .arg(r.memberId, r.name, r.role, r.inviteId);
}

QString toString(const UserLookupResult& result)
{
    // The overload for the held alternative is an exact match and wins. An alternative without its
    // own overload would convert back to the variant and call this function again without end.
    return std::visit([](const auto& r) { return toString(r); }, result);
}

} // namespace kivora
