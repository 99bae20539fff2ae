#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace kivora {

// An expense category: one of the seven built-ins or a business's own, kept in the cloud only.
class ExpenseCategory {
public:
    struct Fields {
        QString id {};
        QString labelEn {};
        QString labelSw {};
        QString iconKey {};
        quint32 colorValue = 0; // ARGB
        bool isBuiltIn = false;
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    ExpenseCategory() = default;
    explicit ExpenseCategory(Fields fields);

    // The seven built-ins in their fixed order.
    static const QList<ExpenseCategory>& builtIns();

    // A custom category document. Labels fall back to the trimmed "name"; "name", "nameEn",
    // "nameSw" and "iconKey" other than text, or a "colorValue" other than a number, throw
    // DocumentFormatError.
    static ExpenseCategory fromFirestore(const QString& documentId, const QVariantMap& data);
    // A document that hides a built-in category instead of describing one.
    static bool isHiddenMarker(const QVariantMap& data);

    // What to show for an id missing from the category list: the built-in of that id in any
    // letter case, else a category labelled from the id's words ("office_supplies" gives
    // "Office Supplies").
    static ExpenseCategory fallback(const QString& categoryId);

    // The Swahili label for "sw" when it is not empty, else the English one.
    QString labelFor(const QString& languageCode) const;

    const QString& id() const { return f_.id; }
    const QString& labelEn() const { return f_.labelEn; }
    const QString& labelSw() const { return f_.labelSw; }
    const QString& iconKey() const { return f_.iconKey; }
    quint32 colorValue() const { return f_.colorValue; }
    bool isBuiltIn() const { return f_.isBuiltIn; }

    friend bool operator==(const ExpenseCategory&, const ExpenseCategory&) = default;

private:
    Fields f_;
};

} // namespace kivora
