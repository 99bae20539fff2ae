#pragma once

#include <QJsonObject>
#include <QString>

namespace kivora::cloud {

class CloudAdmin;

// Which road a phone number takes before anybody is signed in, decided on the server so that
// clients never read users, invitations or staff lists to find out. Each search probes the
// number's written forms in order and stops at the first hit: a user document (by "phone",
// then "phoneNumber") wins, then a pending invitation, then a member record on a staff list.
class PhoneLookup {
public:
    explicit PhoneLookup(CloudAdmin& admin)
        : admin_(admin)
    {
    }

    // {"kind": "returningUser", userId, name, city, role, phoneVerified, businesses: [{id,
    // businessName, businessType, logoUrl?}] sorted by name}; {"kind": "teamMember", name, role,
    // businessName, and for a caller signed in as the phone's holder memberId, ownerUid,
    // businessId and inviteId}; or {"kind": "newUser"}. Before the code is verified only what
    // the invitation screen shows is told; the ids that join the team come after.
    QJsonObject decide(const QString& phone, bool holder = false) const;

private:
    CloudAdmin& admin_;
};

} // namespace kivora::cloud
