#pragma once

#include "core/platform/cloud_documents.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

// The signed-in user's own document users/{uid}, read and edited straight on the cloud.
class AccountProfileRepository {
public:
    explicit AccountProfileRepository(CloudDocuments documents = CloudDocuments())
        : documents_(std::move(documents))
    {
    }

    // The document's data; none when it does not exist. Throws the cloud's error.
    QCoro::Task<std::optional<QVariantMap>> load(QString uid) const;
    // An update of exactly the keys of `fields`; fails when the document does not exist.
    QCoro::Task<void> update(QString uid, QVariantMap fields) const;

private:
    CloudDocuments documents_;
};

} // namespace kivora
