/*
 * Lists a business's expense types and writes changes to them. Built-in types live in the program,
 * and the cloud collection holds only custom types and markers that hide a built-in one. The list
 * provider merges both on every snapshot through expenseCategoriesOf, while ExpenseCategoryWrites
 * adds, removes and restores types in the same collection. The writes return no new list; the
 * change shows up through the watched query.
 */
#include "features/finance/data/expense_categories.h"

#include "core/data/context_firestore_repository.h"
#include "core/platform/cloud_field_value.h"
#include "core/platform/query_snapshot.h"
#include "core/platform/write_batch.h"
#include "core/providers/business_context_providers.h"
#include "core/session/session_providers.h"
#include "core/state/stream_adapters.h"
#include "core/utils/path_segment.h"

#include <QDebug>

#include <algorithm>
#include <memory>

namespace kivora {

namespace {

const QString kCollection = QStringLiteral("expense_categories");

} // namespace

const Provider<std::optional<CollectionReference>> expenseCategoryCollectionProvider(
    QStringLiteral("expenseCategoryCollectionProvider"),
    [](Ref ref) -> std::optional<CollectionReference> {
        // Both values are watched before either is tested, so a change of user or of business runs
        // this again. An id that isn't a valid path segment gives no collection, as it would
        // become part of the document path.
        const bool signedIn = ref.watch(currentUserIdProvider).has_value();
        const QString business = watchCurrentBusinessId(ref);
        if (!signedIn || !PathSegment::isValid(business))
            return std::nullopt;
        const auto repo = ref.watch(contextFirestoreRepositoryProvider);
        return repo->scopeCollection(kCollection, ResolvedFinanceContext { business });
    });

// Built-in types come first in their own order, without the hidden ones, then the custom types by
// name. With B hidden out of A, B and C, and custom types Zinc and apple, the result is A, C,
// apple, Zinc.
QList<ExpenseCategory> expenseCategoriesOf(const QList<std::pair<QString, QVariantMap>>& documents)
{
    QSet<QString> hidden;
    QList<ExpenseCategory> custom;
    for (const auto& [id, data] : documents) {
        if (ExpenseCategory::isHiddenMarker(data)) {
            // A marker's document id is the id of the built-in type it hides, as remove writes it.
            hidden.insert(id);
            continue;
        }
        ExpenseCategory c = ExpenseCategory::fromFirestore(id, data);
        // A custom type without an English label is left out; the sort below relies on that label.
        if (!c.labelEn().isEmpty())
            custom.append(std::move(c));
    }
    // Case is ignored, and names that differ only in case keep the order of the documents.
    std::stable_sort(custom.begin(), custom.end(), [](const auto& a, const auto& b) {
        return a.labelEn().toLower() < b.labelEn().toLower();
    });
    QList<ExpenseCategory> out;
    out.reserve(ExpenseCategory::builtIns().size() + custom.size());
    for (const ExpenseCategory& b : ExpenseCategory::builtIns())
        if (!hidden.contains(b.id()))
            out.append(b);
    out.append(custom);
    return out;
}

const StreamProvider<QList<ExpenseCategory>> expenseCategoryListProvider(
    QStringLiteral("expenseCategoryListProvider"),
    [](Ref ref, StreamSink<QList<ExpenseCategory>> sink) {
        // The built-in types are shown at once, and they remain the list when there is no
        // collection.
        sink.add(ExpenseCategory::builtIns());
        const std::optional<CollectionReference> collection
            = ref.watch(expenseCategoryCollectionProvider);
        if (!collection)
            return;
        // A bad document ends the list: later snapshots are not read.
        auto ended = std::make_shared<bool>(false);
        // Both callbacks need to see the same flag, so it is shared by pointer; a bool captured by
        // value would be a separate copy in each.
        followQuery(
            ref, *collection,
            [sink, ended](const QuerySnapshot& snapshot) {
                if (*ended)
                    return;
                QList<std::pair<QString, QVariantMap>> documents;
                documents.reserve(snapshot.size());
                for (const DocumentSnapshot& d : snapshot.docs())
                    documents.append({ d.id(), d.data() });
                try {
                    // A document that can't be read throws out of expenseCategoriesOf. The error
                    // then goes to the sink, so that it doesn't escape into the query callback.
                    sink.add(expenseCategoriesOf(documents));
                } catch (const std::exception& e) {
                    *ended = true;
                    qWarning().noquote() << "[ExpenseCategories] unreadable type:" << e.what();
                    sink.addError(std::current_exception());
                }
            },
            [sink, ended](const CloudException& e) {
                if (*ended)
                    return;
                *ended = true;
                sink.addError(std::make_exception_ptr(e));
            });
    });

QList<ExpenseCategory> listedExpenseCategories(const AsyncValue<QList<ExpenseCategory>>& value)
{
    // While no list is available the built-in types stand in, so a picker isn't empty.
    const QList<ExpenseCategory>* list = value.valueOrNull();
    return list ? *list : ExpenseCategory::builtIns();
}

ExpenseCategoryWrites::Look ExpenseCategoryWrites::paletteFor(qsizetype listed)
{
    static const Look palette[] = {
        { QStringLiteral("category"), 0xFF1A6E8A },
        { QStringLiteral("food"), 0xFFB45309 },
        { QStringLiteral("maintenance"), 0xFF7C3AED },
        { QStringLiteral("office"), 0xFF0D1B3E },
        { QStringLiteral("tax"), 0xFF16A34A },
    };
    // The looks repeat after five types: with 7 listed, 7 % 5 = 2 gives the maintenance look. A
    // negative count is treated as 0, which keeps the index in range. The divisor must match the
    // number of rows above.
    return palette[std::max<qsizetype>(listed, 0) % 5];
}

bool ExpenseCategoryWrites::isDuplicate(
    const QString& name, const QList<ExpenseCategory>& listed, const QString& languageCode)
{
    // Spaces around the typed name and its case don't count: " Fuel " matches a listed "fuel". The
    // comparison uses the label in the given language, so the same type can match in one language
    // and not in another.
    const QString wanted = name.trimmed().toLower();
    return std::any_of(listed.begin(), listed.end(), [&](const ExpenseCategory& c) {
        return c.labelFor(languageCode).toLower() == wanted;
    });
}

// One typed name fills all three name fields, as there is no translation to store. The count of
// listed types only chooses icon and colour.
QVariantMap ExpenseCategoryWrites::newTypeDocument(const QString& name, qsizetype listed)
{
    const QString trimmed = name.trimmed();
    const Look look = paletteFor(listed);
    return {
        { QStringLiteral("name"), trimmed },
        { QStringLiteral("nameEn"), trimmed },
        { QStringLiteral("nameSw"), trimmed },
        { QStringLiteral("iconKey"), look.iconKey },
        // An integer, never a double: 0xFF7C3AED is past the 32-bit signed range.
        { QStringLiteral("colorValue"), QVariant::fromValue<qint64>(look.colorValue) },
        { QStringLiteral("isBuiltIn"), false },
        { QStringLiteral("createdAt"), CloudFieldValue::serverTimestamp() },
        { QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp() },
    };
}

// Collection and name come by value, since the caller's own may be gone by the time the task
// resumes.
QCoro::Task<QString> ExpenseCategoryWrites::add(
    CollectionReference collection, QString name, qsizetype listed)
{
    const DocumentReference added = co_await collection.add(newTypeDocument(name, listed));
    co_return added.id();
}

QCoro::Task<> ExpenseCategoryWrites::remove(CollectionReference collection, ExpenseCategory category)
{
    const DocumentReference document
        = collection.doc(PathSegment::require(category.id(), "expense type id"));
    // A built-in type has no document to delete, so a marker is stored under its id and
    // expenseCategoriesOf leaves it out. A custom type is its document, and deleting that is
    // final.
    if (category.isBuiltIn()) {
        co_await document.set({ { QStringLiteral("isHidden"), true },
            { QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp() } });
    } else {
        co_await document.remove();
    }
}

QCoro::Task<> ExpenseCategoryWrites::restoreDefaults(CollectionReference collection)
{
    WriteBatch batch = collection.batch();
    // Deleting the markers brings the built-in types back; custom types aren't touched. Types that
    // were never hidden have no document, and deleting a missing document is no error in
    // Firestore. One batch makes them all return together.
    for (const ExpenseCategory& b : ExpenseCategory::builtIns())
        batch.remove(collection.doc(b.id()));
    co_await batch.commit();
}

} // namespace kivora
