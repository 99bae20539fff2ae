#pragma once

#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kivora {

// The value of a stream or future provider: loading, data or an error. A provider that reloads
// after a change of its inputs is loading again but keeps the value (and error) it had, so
// readers can go on showing it; an error after data keeps that data too.
template <class T> class AsyncValue {
public:
    using ValueType = T;
    enum class Kind { loading, data, error };

    AsyncValue() = default; // loading, nothing known yet

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue a;
        a.kind_ = Kind::data;
        a.value_ = std::move(value);
        return a;
    }
    static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt)
    {
        AsyncValue a;
        a.kind_ = Kind::error;
        a.error_ = std::move(error);
        a.value_ = std::move(previous);
        return a;
    }

    Kind kind() const { return kind_; }
    // Also true while reloading with an earlier value.
    bool isLoading() const { return kind_ == Kind::loading; }
    bool isReloading() const { return kind_ == Kind::loading && (value_ || error_); }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return error_ != nullptr; }
    bool isData() const { return kind_ == Kind::data; }

    // The value carried: the data, or the earlier data while loading or after an error.
    const std::optional<T>& value() const { return value_; }
    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
    T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }
    // The value; rethrows the error when there is no value, throws logic_error while nothing
    // is known yet.
    const T& requireValue() const
    {
        if (value_)
            return *value_;
        if (error_)
            std::rethrow_exception(error_);
        throw std::logic_error("the value is still loading");
    }
    std::exception_ptr error() const { return error_; }

    // The same value and error, loading again.
    AsyncValue asLoading() const
    {
        AsyncValue a = *this;
        a.kind_ = Kind::loading;
        return a;
    }
    // An error that keeps this value as the earlier one.
    AsyncValue withError(std::exception_ptr error) const
    {
        return AsyncValue::error(std::move(error), value_);
    }

    friend bool operator==(
        const AsyncValue& a, const AsyncValue& b) requires std::equality_comparable<T>
    {
        return a.kind_ == b.kind_ && a.value_ == b.value_ && a.error_ == b.error_;
    }

private:
    Kind kind_ = Kind::loading;
    std::optional<T> value_;
    std::exception_ptr error_;
};

} // namespace kivora
