/*
 * Supplies expense categories from three sources: the fixed built-in list, a business's cloud
 * documents, and a fallback made from an id alone. Both cloud and fallback paths fill a Fields
 * struct and wrap it, and labelFor later chooses between the two stored labels. The fallback
 * searches the built-ins first, so a known id keeps its proper label, icon and colour.
 */
#include "features/finance/domain/models/expense_category.h"

#include "core/utils/cloud_value.h"
#include "core/utils/document_format_error.h"

#include <QRegularExpression>

#include <cmath>

namespace kivora {

namespace {

constexpr quint32 kCustomColor = 0xFF1A6E8A;
constexpr quint32 kFallbackColor = 0xFF64748B;

// Keeps the low 32 bits of a number of any size. The fmod comes first because casting a double
// beyond the qint64 range is undefined. 4294967301 gives 5, and a negative remainder wraps, so -1
// gives 0xFFFFFFFF.
quint32 colorFrom(double value)
{
    if (!std::isfinite(value))
        return kCustomColor;
    // Truncated, then taken as the 32 bits of an ARGB value.
    return static_cast<quint32>(static_cast<qint64>(std::trunc(std::fmod(value, 4294967296.0))));
}

} // namespace

ExpenseCategory::ExpenseCategory(Fields fields)
    : f_(std::move(fields))
{
}

const QList<ExpenseCategory>& ExpenseCategory::builtIns()
{
    // The ids must stay in lower case, since fallback compares them with a lowered id.
    static const QList<ExpenseCategory> list {
        ExpenseCategory({ "rent", "Rent", "Kodi", "home", 0xFF0D1B3E, true }),
        ExpenseCategory({ "utilities", "Utilities", "Huduma", "bolt", 0xFF1A6E8A, true }),
        ExpenseCategory({ "salaries", "Salaries", "Mishahara", "people", 0xFF16A34A, true }),
        ExpenseCategory({ "transport", "Transport", "Usafiri", "transport", 0xFFF59E0B, true }),
        ExpenseCategory({ "marketing", "Marketing", "Masoko", "campaign", 0xFF7C3AED, true }),
        ExpenseCategory({ "supplies", "Supplies", "Vifaa", "inventory", 0xFFB45309, true }),
        ExpenseCategory({ "other", "Other", "Nyingine", "more", 0xFF64748B, true }),
    };
    return list;
}

ExpenseCategory ExpenseCategory::fromFirestore(const QString& documentId, const QVariantMap& data)
{
    using V = CloudValue;
    const QString name = V::strictText(data, "name").trimmed();
    const QString nameEn = V::strictText(data, "nameEn").trimmed();
    const QString nameSw = V::strictText(data, "nameSw").trimmed();
    Fields f;
    f.id = documentId;
    // With only nameEn filled, labelSw ends up empty and labelFor shows the English label in both
    // languages.
    f.labelEn = nameEn.isEmpty() ? name : nameEn;
    f.labelSw = nameSw.isEmpty() ? name : nameSw;
    f.iconKey = V::strictText(data, "iconKey", QStringLiteral("category"));
    const auto color = V::strictNumber(data, "colorValue");
    f.colorValue
        = color ? colorFrom(data.value(QStringLiteral("colorValue")).toDouble()) : kCustomColor;
    f.isBuiltIn = false;
    return ExpenseCategory(std::move(f));
}

bool ExpenseCategory::isHiddenMarker(const QVariantMap& data)
{
    // The type is tested first because QVariant::toBool would also turn a nonzero number or some
    // texts into true.
    const QVariant hidden = data.value(QStringLiteral("isHidden"));
    return CloudValue::isBool(hidden) && hidden.toBool();
}

ExpenseCategory ExpenseCategory::fallback(const QString& categoryId)
{
    const QString lower = categoryId.toLower();
    for (const ExpenseCategory& builtIn : builtIns())
        if (builtIn.id() == lower)
            return builtIn;

    // A run of separators becomes one space, so "office__supplies-2" gives "Office Supplies 2".
    static const QRegularExpression separators(QStringLiteral("[_-]+"));
    QString spaced = categoryId;
    spaced.replace(separators, QStringLiteral(" "));
    QStringList words;
    for (QString word : spaced.trimmed().split(u' ', Qt::SkipEmptyParts)) {
        // Skipping empty parts above guarantees a first character here. The other letters keep
        // their case.
        word[0] = word[0].toUpper();
        words.append(word);
    }
    const QString label = words.join(u' ');
    Fields f;
    f.id = categoryId;
    // An id without words, such as "" or "__", gets the labels of "other" but keeps its own id.
    f.labelEn = label.isEmpty() ? QStringLiteral("Other") : label;
    f.labelSw = label.isEmpty() ? QStringLiteral("Nyingine") : label;
    f.iconKey = QStringLiteral("category");
    f.colorValue = kFallbackColor;
    f.isBuiltIn = false;
    return ExpenseCategory(std::move(f));
}

QString ExpenseCategory::labelFor(const QString& languageCode) const
{
    if (languageCode == QLatin1String("sw") && !f_.labelSw.isEmpty())
        return f_.labelSw;
    return f_.labelEn;
}

} // namespace kivora
