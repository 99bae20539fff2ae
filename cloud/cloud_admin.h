#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kivora::cloud {

class DocumentService;
class IdentityService;
class CloudSwitches;
class UploadService;

// What a server function may do beyond a client: read and write any document without the
// access rules, and manage accounts. Paths are relative to the database root
// ("businesses/b1/staff/m1"); fields and writes use the REST protocol's encoding (see
// firestore_value.h for building values). Only valid on the server thread, inside a call.
class CloudAdmin {
public:
    CloudAdmin(DocumentService& documents, IdentityService& identity, const CloudSwitches& switches,
        QString projectId, UploadService* uploads = nullptr);

    const QString& projectId() const { return projectId_; }
    qint64 nowNanos() const;
    // Full resource name of a relative document path.
    QString documentName(const QString& relativePath) const;

    std::optional<QJsonObject> getDocument(const QString& relativePath) const;
    // Runs a structured query below a parent document ("" for the root): (name, fields) pairs.
    std::vector<std::pair<QString, QJsonObject>> query(const QString& parentPath,
        const QJsonObject& structuredQuery, QString* error = nullptr) const;
    // Full names of every document below a document, at any depth.
    std::vector<QString> descendants(const QString& relativePath) const;
    // REST writes (update, delete, transform with full names), all or nothing.
    bool commit(const QJsonArray& writes, QString* error = nullptr);

    std::optional<QString> uidForEmail(const QString& email) const;
    std::optional<QString> createAccount(
        const QString& email, const QString& password, QString* error = nullptr);
    bool setPassword(const QString& uid, const QString& password);
    // With a hash made off the server thread (see CallContext::afterHashing).
    std::optional<QString> createAccountWithHash(
        const QString& email, const QString& passwordHash, QString* error = nullptr);
    bool setPasswordHash(const QString& uid, const QString& passwordHash);
    // Raised by every password change; none for an unknown account.
    std::optional<qint64> passwordGeneration(const QString& uid) const;
    bool deleteAccount(const QString& uid);
    // The files the account uploaded; false when this server keeps no files.
    bool deleteUploadedFiles(const QString& uid);

private:
    DocumentService& documents_;
    IdentityService& identity_;
    const CloudSwitches& switches_;
    QString projectId_;
    UploadService* uploads_;
};

} // namespace kivora::cloud
