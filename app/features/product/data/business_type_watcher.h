#pragma once

#include "core/platform/cloud_documents.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace kivora {

class DocumentSnapshotStream;

// The live business type key of one business, from its cloud document. Without a business the
// value is "" at once; without a first snapshot within the fallback time it is "" until one
// arrives. Only changes are passed on.
class BusinessTypeWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr int kFallbackMs = 4000;

    BusinessTypeWatcher(CloudDocuments documents, QString businessId, int fallbackMs = kFallbackMs,
        QObject* parent = nullptr);
    ~BusinessTypeWatcher() override;

    // None until the first value.
    const std::optional<QString>& value() const { return value_; }

signals:
    void valueChanged(const QString& businessType);
    // A type field that is not a text; the value stays as it was.
    void failed(const QString& message);

private:
    void pass(const QString& type);

    std::unique_ptr<DocumentSnapshotStream> stream_;
    QTimer fallback_;
    bool sawSnapshot_ = false;
    std::optional<QString> value_;
};

} // namespace kivora
