#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <optional>

namespace kivora {

// Readers for values of cloud documents and decoded payloads. Documents arrive from other
// devices and older versions, so a reader names what it accepts and never trusts the kind.
struct CloudValue {
    // Present means held and not null.
    static bool isPresent(const QVariant& value);
    static bool isNumber(const QVariant& value); // integers and floating-point, not truth values
    static bool isInteger(const QVariant& value);
    static bool isText(const QVariant& value);
    static bool isBool(const QVariant& value);
    static bool isList(const QVariant& value);
    static bool isMap(const QVariant& value); // QVariantMap, QVariantHash or OrderedMap

    static QVariantList toList(const QVariant& value);
    static QVariantMap toMap(const QVariant& value);

    // The value of a number as a double; 0 for anything else and for a number that is not
    // finite, so that NaN never reaches a record.
    static double number(const QVariant& value);

    // The text form of any value: a text unchanged, an integer in decimal digits, a
    // floating-point number with its fraction ("1500.0"), a truth value "true" or "false", a
    // timestamp in the client's text form, a list as "[a, b]"; "" for no value.
    static QString text(const QVariant& value);

    // The first of the keys whose value is present; an invalid QVariant when none is.
    static QVariant first(const QVariantMap& map, std::initializer_list<const char*> keys);

    // Text form of the first present key, else the fallback.
    static QString textOf(const QVariantMap& map, std::initializer_list<const char*> keys,
        const QString& fallback = {});

    // Strict readers, for keys whose format fixes the kind: a missing or null key gives the
    // fallback (none for numbers); a value of another kind throws DocumentFormatError.
    static QString strictText(
        const QVariantMap& map, const char* key, const QString& fallback = {});
    static std::optional<double> strictNumber(const QVariantMap& map, const char* key);
    static bool strictBool(const QVariantMap& map, const char* key, bool fallback);
};

} // namespace kivora
