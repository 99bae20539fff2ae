#pragma once

#include "core/platform/cloud_documents.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

// Reads the user profile map: the user document's fields with "businesses" holding one map per
// business ("id" first, then the document's fields), and keeps it in the per-user cache.
class BusinessProfileRepository {
public:
    explicit BusinessProfileRepository(CloudDocuments documents)
        : documents_(std::move(documents))
    {
    }

    // The shell's read: a member gets their one business, an owner every business they own.
    // Any failure gives the cached copy, or none.
    QCoro::Task<std::optional<QVariantMap>> fetchForShell(QString uid) const;
    // The manage-businesses screen's read: the user document (empty when missing) with every
    // business the user owns; any failure gives the cached copy, or none.
    QCoro::Task<std::optional<QVariantMap>> fetchForManaging(QString uid) const;

    // The home page's read: the user document (empty when missing) with a member's one
    // business or an owner's every business. Reports a failure by throwing, never by giving
    // the cached copy, so that the caller can keep what it shows.
    QCoro::Task<QVariantMap> fetchOrThrow(QString uid) const;

    static QVariantMap businessMap(const QString& id, const QVariantMap& fields);

private:
    QCoro::Task<QVariantList> ownedBusinesses(QString uid) const;
    static QCoro::Task<std::optional<QVariantMap>> cached(QString uid);

    CloudDocuments documents_;
};

} // namespace kivora
