#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <optional>
#include <utility>

namespace kivora {

// A text-keyed map that keeps its keys in insertion order. Cloud documents, sync payloads and
// other maps whose key order is part of their format are built as OrderedMaps; QVariantMap
// (a QMap) would sort the keys. Nested maps go into a QVariant with QVariant::fromValue.
class OrderedMap {
public:
    using Entry = std::pair<QString, QVariant>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, else appends the key.
    void insert(const QString& key, const QVariant& value);
    bool remove(const QString& key);
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    QVariant value(const QString& key) const;
    QStringList keys() const;
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const QList<Entry>& entries() const { return entries_; }

    // The same map as a QVariantMap, nested OrderedMaps (also inside lists) converted too.
    QVariantMap toVariantMap() const;
    QVariant toVariant() const { return QVariant::fromValue(*this); }

    friend bool operator==(const OrderedMap&, const OrderedMap&) = default;

private:
    qsizetype indexOf(const QString& key) const;

    QList<Entry> entries_;
};

// The one JSON writer for every JSON text that is stored or hashed. It writes compact JSON
// (no blanks), OrderedMaps in their own order, QVariantMaps in key order, integers as integers
// and floating-point numbers with a fraction ("1500.0"), so that a reader can tell them apart.
// A number that is not finite has no JSON form and is written as null.
// A CloudTimestamp or a QDateTime is written as ISO-8601 text.
struct OrderedJson {
    static QByteArray write(const OrderedMap& map);
    static QByteArray write(const QVariant& value);
    // The written JSON as a string, for payloads and settings stored as text.
    static QString text(const OrderedMap& map) { return QString::fromUtf8(write(map)); }
    static QString text(const QVariant& value) { return QString::fromUtf8(write(value)); }

    // Reads JSON text keeping the order of object keys: objects become OrderedMaps (inside a
    // QVariant), integers qlonglong, other numbers double. Returns an invalid QVariant when
    // the text is not valid JSON.
    static QVariant parse(const QByteArray& json);
    // Like parse, for text whose top level must be an object; none otherwise.
    static std::optional<OrderedMap> parseObject(const QByteArray& json);

    // Converts nested OrderedMaps inside a value (lists included) to QVariantMaps.
    static QVariant toPlainVariant(const QVariant& value);
};

} // namespace kivora

Q_DECLARE_METATYPE(kivora::OrderedMap)
