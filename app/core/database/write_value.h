#pragma once

#include <optional>
#include <utility>

namespace kivora {

// A write-holder member: absent (the column is not written) or present with a value. For a
// nullable column T is std::optional<...>, so a present value may itself be null.
template <class T> class Value {
public:
    using value_type = T;

    Value() = default;
    Value(const T& v)
        : present_(true)
        , value_(v)
    {
    }
    Value(T&& v)
        : present_(true)
        , value_(std::move(v))
    {
    }
    template <class U>
    requires(
        std::is_constructible_v<T,
            U&&> && !std::is_same_v<std::decay_t<U>, Value> && !std::is_same_v<std::decay_t<U>, T>)
        Value(U&& v)
        : present_(true)
        , value_(std::forward<U>(v))
    {
    }

    static Value absent() { return Value(); }

    bool isPresent() const { return present_; }
    const T& value() const { return value_; }

    bool operator==(const Value& other) const
    {
        return present_ == other.present_ && (!present_ || value_ == other.value_);
    }

private:
    bool present_ = false;
    T value_ {};
};

} // namespace kivora
