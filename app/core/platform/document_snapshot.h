#pragma once

#include <QCborMap>
#include <QString>
#include <QVariantMap>

namespace kivora {

// One document as read: whether it exists, its fields, and whether the copy came from the
// client's cache because the server could not be reached.
class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    static DocumentSnapshot fromChannel(const QCborMap& value);

    const QString& id() const { return id_; }
    const QString& path() const { return path_; }
    bool exists() const { return exists_; }
    // Empty for a missing document.
    const QVariantMap& data() const { return data_; }
    QVariant value(const QString& field) const { return data_.value(field); }
    bool isFromCache() const { return fromCache_; }
    // The server's update time of the version read (RFC 3339, as the server wrote it, so a
    // precondition on it compares exactly); empty when unknown or missing.
    const QString& updateTime() const { return updateTime_; }

private:
    QString id_;
    QString path_;
    bool exists_ = false;
    QVariantMap data_;
    bool fromCache_ = false;
    QString updateTime_;
};

} // namespace kivora
