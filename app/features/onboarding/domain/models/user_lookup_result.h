#pragma once

#include "features/onboarding/domain/models/business_summary.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace kivora {

// The number belongs to nobody yet: the person registers as a new owner.
struct NewUser {
    friend bool operator==(const NewUser&, const NewUser&) = default;
};

// The number has a user document: the person signs in with their PIN.
struct ReturningUser {
    QString userId;
    QString name; // as stored
    QString firstName;
    QString lastName;
    QString city;
    QString role;
    // Of the first owned business; empty when the user owns none.
    QString businessName;
    QString businessType;
    QString businessId;
    std::optional<QString> logoUrl;
    QList<BusinessSummary> businesses;
    bool phoneVerified = false;

    friend bool operator==(const ReturningUser&, const ReturningUser&) = default;
};

// The number was invited to a business, or stands on one's staff list.
struct TeamMemberPending {
    QString memberId;
    QString name;
    QString role;
    QString businessName;
    QString ownerUid;
    QString businessId;
    QString inviteId;
    QString email;

    friend bool operator==(const TeamMemberPending&, const TeamMemberPending&) = default;
};

using UserLookupResult = std::variant<NewUser, ReturningUser, TeamMemberPending>;

// The trimmed name split at runs of white space: the first piece, and the others joined by
// one space ("" for a one-word or empty name).
std::pair<QString, QString> splitPersonName(const QString& name);

QString toString(const NewUser& result);
QString toString(const ReturningUser& result);
QString toString(const TeamMemberPending& result);
QString toString(const UserLookupResult& result);

} // namespace kivora
