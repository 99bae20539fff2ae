#pragma once

#include <QMetaType>
#include <QVariant>

namespace kivora {

// A value that the server works out when it commits a write: its own time, or the stored
// number plus an amount (so that increments from several devices add up), or the removal of
// the field. Put into a document map inside a QVariant.
class CloudFieldValue {
public:
    enum class Kind { ServerTimestamp, Increment, Delete };

    CloudFieldValue() = default;

    static QVariant serverTimestamp();
    // An integer amount stays an integer on the server; a double makes the field a double.
    static QVariant increment(qint64 amount);
    static QVariant increment(double amount);
    static QVariant deleteField();

    Kind kind() const { return kind_; }
    // The amount of an increment: a qlonglong or a double.
    const QVariant& amount() const { return amount_; }

    friend bool operator==(const CloudFieldValue& a, const CloudFieldValue& b)
    {
        return a.kind_ == b.kind_ && a.amount_ == b.amount_;
    }

private:
    CloudFieldValue(Kind kind, QVariant amount)
        : kind_(kind)
        , amount_(std::move(amount))
    {
    }

    Kind kind_ = Kind::ServerTimestamp;
    QVariant amount_;
};

} // namespace kivora

Q_DECLARE_METATYPE(kivora::CloudFieldValue)
