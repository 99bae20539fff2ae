#pragma once

#include "core/platform/cloud_documents.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kivora {

// The six texts a receipt prints besides the sale: businessName, printedBy, businessPhone,
// businessEmail, businessAddress, businessLogoUrl.
struct ReceiptMeta {
    struct Sources {
        CloudDocuments cloud {};
        QString signedInUid {};
        QString signedInDisplayName {};
        std::optional<QVariantMap> cachedProfile {}; // the cached business profile
        bool online = true;
        int readTimeoutMs = 3000;
    };

    // Never fails: every read is bounded and its errors ignored, "Business" and "User" last.
    static QCoro::Task<QVariantMap> load(
        Sources sources, QString businessId, QString createdByUid = {});

    // A business entry read into the details: the name only when not empty; phone, e-mail,
    // logo and address replaced even when empty, so a later source wins.
    static void readBusiness(QVariantMap& meta, const QVariantMap& entry);
    // The first map entry of `businesses` whose "id" is the business id; with `named`, also
    // with a non-empty name.
    static std::optional<QVariantMap> findBusiness(
        const QVariantMap& profile, const QString& businessId, bool named);
    // "displayName", else "name", else first and last name joined.
    static QString personName(const QVariantMap& user);
};

} // namespace kivora
