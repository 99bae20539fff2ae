/*
 * Opens the SQLite file in a folder restricted to its owner, sets up the connection, creates
 * whatever tables are absent and loads or generates the signing secret. All of this happens in the
 * constructor, so an object that exists has a usable connection and a secret. Failures leave it as
 * a readable runtime_error.
 */
#include "cloud_database.h"

#include <QDir>
#include <QFile>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sodium.h>

#include <stdexcept>

namespace kivora::cloud {

namespace {
constexpr int kSecretBytes = 32;
}

QString CloudDatabase::fileName()
{
    return QStringLiteral("kivora-cloud.sqlite");
}

CloudDatabase::CloudDatabase(const QString& dataDir)
{
    // This comes before the secret is made, which draws on libsodium's random generator. A result
    // of 1 means it was already initialised, so only negative values are failures.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    QDir dir(dataDir);
    // Making "." creates the data folder itself together with its absent parents, and succeeds
    // when it already exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        throw std::runtime_error("cannot create data folder " + dataDir.toStdString());
    }
    // The file holds password hashes and the signing secret: keep the folder private.
    QFile::setPermissions(dir.absolutePath(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = dir.absoluteFilePath(fileName());
    try {
        db_ = std::make_unique<SQLite::Database>(
            path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Set before the first statement, so that a lock held by another connection is waited for
        // up to 5 seconds instead of failing at once.
        db_->setBusyTimeout(5000);
        db_->exec("PRAGMA journal_mode=WAL");
        // An acknowledged write must survive a power cut: clients drop their copy on the reply.
        db_->exec("PRAGMA synchronous=FULL");
        // SQLite keeps this setting per connection; without it, deleting an account would leave
        // its refresh_tokens rows behind despite the cascade.
        db_->exec("PRAGMA foreign_keys=ON");
        createSchema();
        loadSecret();
    } catch (const SQLite::Exception& e) {
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + e.what());
    }
}

void CloudDatabase::createSchema()
{
    // Rolled back by its destructor if a statement throws, so a failed first start leaves no
    // partial schema.
    SQLite::Transaction tx(*db_);
    // Runs at every start. IF NOT EXISTS leaves an existing table as it is, so a column added here
    // does not reach older files. The column v has no declared type, so numbers and texts keep
    // their own storage class.
    db_->exec(R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS documents(
    name TEXT PRIMARY KEY, parent TEXT NOT NULL, collection_id TEXT NOT NULL,
    fields TEXT NOT NULL, create_ns INTEGER NOT NULL, update_ns INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS documents_by_collection ON documents(parent, collection_id);
CREATE INDEX IF NOT EXISTS documents_by_group ON documents(collection_id);
CREATE TABLE IF NOT EXISTS field_index(
    name TEXT NOT NULL, field TEXT NOT NULL, parent TEXT NOT NULL, collection_id TEXT NOT NULL,
    kind INTEGER NOT NULL, v, PRIMARY KEY(name, field)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS field_index_by_value
    ON field_index(parent, collection_id, field, kind, v);
CREATE INDEX IF NOT EXISTS field_index_by_group ON field_index(collection_id, field, kind, v);
CREATE TABLE IF NOT EXISTS accounts(
    uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
    display_name TEXT NOT NULL DEFAULT '', created_ms INTEGER NOT NULL,
    last_login_ms INTEGER NOT NULL, password_updated_ms INTEGER NOT NULL,
    valid_since_s INTEGER NOT NULL, disabled INTEGER NOT NULL DEFAULT 0,
    session_generation INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS refresh_tokens(
    token_hash BLOB PRIMARY KEY,
    uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
    created_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS refresh_tokens_by_uid ON refresh_tokens(uid);
CREATE TABLE IF NOT EXISTS files(
    id TEXT PRIMARY KEY, owner_uid TEXT NOT NULL, kind TEXT NOT NULL,
    content_type TEXT NOT NULL, bytes BLOB NOT NULL, created_ms INTEGER NOT NULL);
)");
    tx.commit();
}

void CloudDatabase::loadSecret()
{
    SQLite::Statement read(*db_, "SELECT value FROM meta WHERE key = 'token_secret'");
    if (read.executeStep()) {
        const auto col = read.getColumn(0);
        secret_ = QByteArray(static_cast<const char*>(col.getBlob()), col.getBytes());
        // A stored secret of at least 32 bytes is kept, so tokens signed before a restart can
        // still be checked; a shorter one is replaced below.
        if (secret_.size() >= kSecretBytes) {
            return;
        }
    }
    secret_.resize(kSecretBytes);
    randombytes_buf(secret_.data(), size_t(secret_.size()));
    SQLite::Statement write(
        *db_, "INSERT OR REPLACE INTO meta(key, value) VALUES('token_secret', ?)");
    write.bind(1, secret_.constData(), int(secret_.size()));
    write.exec();
}

} // namespace kivora::cloud
