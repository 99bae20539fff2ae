#pragma once

#include <QByteArray>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <memory>

namespace kivora::cloud {

// The server's one SQLite file under its data folder, with the schema of every service and the
// token-signing secret, which is generated on first start and kept in the file.
class CloudDatabase {
public:
    // Throws std::runtime_error with a readable message when the file cannot be opened.
    explicit CloudDatabase(const QString& dataDir);

    SQLite::Database& db() { return *db_; }
    const QByteArray& tokenSecret() const { return secret_; }
    static QString fileName();

private:
    void createSchema();
    void loadSecret();

    std::unique_ptr<SQLite::Database> db_;
    QByteArray secret_;
};

} // namespace kivora::cloud
