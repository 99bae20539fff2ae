#pragma once

#include <QObject>

#include <utility>

namespace kivora {

// Signal half of ValueNotifier: templates cannot declare signals themselves.
class ValueNotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Emitted after the value changed; read the new value from the notifier.
    void changed();
};

// An observable value. Observers connect to `changed`, which fires only when a set value
// differs from the held one, synchronously on the calling thread.
template <typename T> class ValueNotifier : public ValueNotifierBase {
public:
    explicit ValueNotifier(T initial = T {}, QObject* parent = nullptr)
        : ValueNotifierBase(parent)
        , value_(std::move(initial))
    {
    }

    const T& value() const { return value_; }

    // Returns whether the value changed (and observers were told).
    bool setValue(T value)
    {
        if (value_ == value)
            return false;
        value_ = std::move(value);
        emit changed();
        return true;
    }

private:
    T value_;
};

} // namespace kivora
