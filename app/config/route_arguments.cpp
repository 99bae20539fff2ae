/*
 * Reads the values that a navigation carries for its screens, by exact type from the extra map and
 * as text from the query.
 */
#include "config/route_arguments.h"

namespace kivora {

namespace {

std::optional<QString> extraText(const RouterState& state, const QString& key)
{
    const QVariant value = state.extraEntry(key);
    // Checked before converting, because toString() would turn the number 7 into "7". An invalid
    // variant fails here too, while an empty text passes as a value.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

bool RouteArguments::switchAccount(const RouterState& state)
{
    const QVariant value = state.extraEntry(QStringLiteral("switchAccount"));
    // toBool() would also take "true" and 1.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<QString> RouteArguments::loginPhone(const RouterState& state)
{
    return extraText(state, QStringLiteral("phone"));
}

std::optional<QString> RouteArguments::resetPinToken(const RouterState& state)
{
    return state.queryParameter(QStringLiteral("token"));
}

std::optional<QString> RouteArguments::maskedPhone(const RouterState& state)
{
    return extraText(state, QStringLiteral("maskedPhone"));
}

std::optional<QString> RouteArguments::maskedEmail(const RouterState& state)
{
    return extraText(state, QStringLiteral("maskedEmail"));
}

} // namespace kivora
