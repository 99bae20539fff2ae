/*
 * Implements a lookup result that is empty, a text or a function of named arguments. Reading the
 * wrong kind as text or parameters gives an empty value, while calling it throws.
 */
#include "i18n/gen/translation_entry.h"

#include <stdexcept>

namespace kivora {

TranslationEntry::TranslationEntry(QString text)
    : value_(std::move(text))
{
}

TranslationEntry::TranslationEntry(QStringList parameters, Function function)
    : value_(Parameterised { std::move(parameters), std::move(function) })
{
}

QString TranslationEntry::text() const
{
    if (const auto* s = std::get_if<QString>(&value_))
        return *s;
    return {};
}

QStringList TranslationEntry::parameters() const
{
    if (const auto* p = std::get_if<Parameterised>(&value_))
        return p->parameters;
    return {};
}

QString TranslationEntry::operator()(const QVariantMap& args) const
{
    const auto* p = std::get_if<Parameterised>(&value_);
    if (!p)
        throw std::invalid_argument("translation entry takes no arguments");
    // Every declared name is checked before the function runs. Only the key must exist: a null
    // value passes, and extra arguments are handed on unchecked.
    for (const QString& name : p->parameters) {
        if (!args.contains(name))
            throw std::invalid_argument("missing translation argument: " + name.toStdString());
    }
    return p->function(args);
}

} // namespace kivora
