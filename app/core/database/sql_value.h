/*
 * Holds one database value in a variant whose active alternative decides what the type tests
 * report and where a conversion starts.
 */
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace kivora {

// One value bound to or read from a statement: NULL, integer, real or text.
class SqlValue {
public:
    SqlValue() = default;
    SqlValue(std::nullopt_t) { }
    SqlValue(int v)
        : value_(static_cast<qint64>(v))
    {
    }
    SqlValue(long v)
        : value_(static_cast<qint64>(v))
    {
    }
    SqlValue(long long v)
        : value_(static_cast<qint64>(v))
    {
    }
    SqlValue(bool v)
        : value_(static_cast<qint64>(v ? 1 : 0))
    {
    }
    SqlValue(double v)
        : value_(v)
    {
    }
    SqlValue(const QString& v)
        : value_(v)
    {
    }
    SqlValue(QString&& v)
        : value_(std::move(v))
    {
    }
    SqlValue(const char* v)
        : value_(QString::fromUtf8(v))
    {
    }
    // An empty optional leaves the variant at monostate, which is NULL. A filled one goes through
    // the constructor for its content, so an optional holding true becomes the integer 1.
    template <class T> SqlValue(const std::optional<T>& v)
    {
        if (v) {
            *this = SqlValue(*v);
        }
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isInteger() const { return std::holds_alternative<qint64>(value_); }
    bool isReal() const { return std::holds_alternative<double>(value_); }
    bool isText() const { return std::holds_alternative<QString>(value_); }

    // Conversions follow SQLite's own: text parses, real truncates toward zero.
    qint64 toInt() const;
    double toReal() const;
    QString toText() const;

    // Compares the alternative first and then the content: integer 1 differs from real 1.0, two
    // NULLs are equal, unlike in SQL, and a NaN real differs from itself.
    bool operator==(const SqlValue& other) const = default;

private:
    std::variant<std::monostate, qint64, double, QString> value_;
};

using SqlValues = std::vector<SqlValue>;

} // namespace kivora
