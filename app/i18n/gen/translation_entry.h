#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <variant>

namespace kivora {

// One entry of the flat lookup of a translation table: nothing (unknown key), a text, or a
// function of named arguments that inserts each argument's text form.
class TranslationEntry {
public:
    using Function = std::function<QString(const QVariantMap& args)>;

    TranslationEntry() = default;
    explicit TranslationEntry(QString text);
    TranslationEntry(QStringList parameters, Function function);

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isText() const { return std::holds_alternative<QString>(value_); }
    bool isFunction() const { return std::holds_alternative<Parameterised>(value_); }

    // The text of a text entry; empty for the others.
    QString text() const;
    // The names of a function entry's arguments, all required.
    QStringList parameters() const;
    // Calls a function entry. Throws std::invalid_argument when the entry is no function or a
    // required argument is missing.
    QString operator()(const QVariantMap& args) const;

private:
    struct Parameterised {
        QStringList parameters;
        Function function;
    };
    std::variant<std::monostate, QString, Parameterised> value_;
};

} // namespace kivora
