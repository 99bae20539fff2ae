#pragma once

#include "core/state/async_value.h"
#include "shared/widgets/skeleton/skeletons.h"

#include <QWidget>

#include <exception>
#include <functional>

namespace kivora {

namespace detail {

// What SmartSkeleton shows for a value besides the skeleton: the data view whenever a value is
// carried (also while reloading or after an error that kept it), else the error view, else an
// empty view of no size.
template <class T, class DataFn, class ErrorFn>
QWidget* smartWhenContent(const AsyncValue<T>& value, DataFn& data, ErrorFn& error)
{
    if (value.hasValue())
        return data(*value.value());
    if (value.hasError())
        return error(value.error());
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("smartWhenEmptyWidget"));
    empty->setFixedSize(0, 0);
    return empty;
}

} // namespace detail

// A SmartSkeleton for an asynchronous value: the skeleton shows only when a load without data
// lasts past 250 ms, then cross-fades to the content over 180 ms. `data` (const T& → view),
// `error` (std::exception_ptr → view) and `skeleton` (→ view) build the views; the
// SmartSkeleton owns what they return.
template <class T, class DataFn, class ErrorFn, class SkeletonFn>
SmartSkeleton* smartWhen(const AsyncValue<T>& value, DataFn data, ErrorFn error, SkeletonFn skeleton,
    QWidget* parent = nullptr)
{
    auto* view = new SmartSkeleton(skeleton(), detail::smartWhenContent(value, data, error), parent, 250, 180);
    view->setState(value.isLoading(), value.hasValue());
    return view;
}

// The next value for a SmartSkeleton made by smartWhen. A builder may return the view already
// shown (a list updated in place): it stays, and no fade starts. A replaced view is deleted,
// so screens hold the views they build by QPointer.
template <class T, class DataFn, class ErrorFn>
void smartWhen(SmartSkeleton* target, const AsyncValue<T>& value, DataFn data, ErrorFn error)
{
    if (!target)
        return;
    QWidget* content = detail::smartWhenContent(value, data, error);
    if (content != target->content())
        target->setContent(content);
    target->setState(value.isLoading(), value.hasValue());
}

} // namespace kivora
