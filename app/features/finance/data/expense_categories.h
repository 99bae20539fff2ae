#pragma once

#include "core/platform/collection_reference.h"
#include "core/state/providers.h"
#include "features/finance/domain/models/expense_category.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

// businesses/{businessId}/expense_categories of the current business; none without a signed-in
// user or a business.
extern const Provider<std::optional<CollectionReference>> expenseCategoryCollectionProvider;

// The current business's expense types: the built-ins not hidden, in their order, then the
// business's own by lower-cased English label. The built-ins come first, before the cloud
// answers; a document of the wrong shape ends the stream in error.
extern const StreamProvider<QList<ExpenseCategory>> expenseCategoryListProvider;

// The list to show: the provider's last list, or the built-ins while it has none.
QList<ExpenseCategory> listedExpenseCategories(const AsyncValue<QList<ExpenseCategory>>& value);

// The types of one snapshot of the collection (documents as id and map), ordered as listed;
// throws DocumentFormatError for a document of the wrong shape.
QList<ExpenseCategory> expenseCategoriesOf(const QList<std::pair<QString, QVariantMap>>& documents);

// The writes of the expense-type manager. Custom types and the markers that hide built-ins
// live only in the cloud; nothing goes through the local database.
struct ExpenseCategoryWrites {
    struct Look {
        QString iconKey;
        quint32 colorValue;
    };
    // The look of a new type, by the number of types listed when it is added.
    static Look paletteFor(qsizetype listed);
    // True when a listed type's label in that language already reads `name`, ignoring case.
    static bool isDuplicate(
        const QString& name, const QList<ExpenseCategory>& listed, const QString& languageCode);
    // The document of a new type named `name` (trimmed) with the look for `listed` types.
    static QVariantMap newTypeDocument(const QString& name, qsizetype listed);

    // A new document with a generated id; throws CloudException.
    static QCoro::Task<QString> add(CollectionReference collection, QString name, qsizetype listed);
    // A built-in is hidden by a marker that replaces its document; a custom type is deleted.
    static QCoro::Task<> remove(CollectionReference collection, ExpenseCategory category);
    // Removes the markers of all seven built-ins in one batch; custom types stay.
    static QCoro::Task<> restoreDefaults(CollectionReference collection);
};

} // namespace kivora
