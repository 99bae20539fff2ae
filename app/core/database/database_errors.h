#pragma once

#include <QString>

#include <stdexcept>

namespace kivora {

// Base of every error raised by the database layer.
class DatabaseException : public std::runtime_error {
public:
    explicit DatabaseException(const QString& message, int sqliteCode = 0);
    QString message() const { return message_; }
    // SQLite's extended result code, or 0 when the error is the layer's own.
    int sqliteCode() const { return sqliteCode_; }

private:
    QString message_;
    int sqliteCode_;
};

// A write refused by a table's integrity check before any statement ran.
class InvalidDataException : public DatabaseException {
public:
    using DatabaseException::DatabaseException;
};

// A row held NULL (or no value) in a column that cannot be null.
class NullValueException : public DatabaseException {
public:
    using DatabaseException::DatabaseException;
};

// The database was closed; it cannot be used again.
class DatabaseClosedException : public DatabaseException {
public:
    DatabaseClosedException()
        : DatabaseException(QStringLiteral("The database has been closed"))
    {
    }
};

} // namespace kivora
