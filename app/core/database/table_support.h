/*
 * Maps one column list to C++ types and code in two layers. The macros expand it into a schema,
 * plain structs and a table class; each struct's visit() walks the fields in declaration order
 * with a running index, which the templates in detail use to find the matching ColumnDef. Reading
 * goes from a Row through columnsFor() and readCell() into a Data struct, while a Data or
 * Companion becomes a ColumnMap for integrity::check(). The schema macro has to come before the
 * structs, and the structs before the table class, since the generated code names them.
 */
#pragma once

// Generates, from one column list per table, the row class, the write holder and the table
// class with its row reader and integrity check. Each declaration in tables/ names its
// columns once as X(field, sql_name, type, nullability, default, on_insert, constraint, since).

#include "core/database/database_errors.h"
#include "core/database/statement.h"
#include "core/database/table_base.h"
#include "core/database/table_schema.h"
#include "core/database/write_value.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QHashFunctions>
#include <QString>

#include <memory>
#include <optional>

namespace kivora::detail {

// Chooses the C++ type of a cell from its SQL type and nullability: Integer with Nullable gives
// std::optional<qint64>. The primary template has no body, so an SqlType without a specialization
// fails to compile.
template <SqlType T, bool Nullable> struct CellTypeOf;
template <> struct CellTypeOf<SqlType::Text, false> {
    using type = QString;
};
template <> struct CellTypeOf<SqlType::Integer, false> {
    using type = qint64;
};
template <> struct CellTypeOf<SqlType::Real, false> {
    using type = double;
};
// The nullable type is derived from the non-null one, so a new SqlType needs only its false case.
template <SqlType T> struct CellTypeOf<T, true> {
    using type = std::optional<typename CellTypeOf<T, false>::type>;
};
template <SqlType T, bool Nullable> using CellT = typename CellTypeOf<T, Nullable>::type;

// Lets the templates below branch at compile time, so that nullable and non-null cells can share
// one function.
template <class T> struct IsOptional : std::false_type {
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {
};

QString formatText(const QString& v);
QString formatInteger(qint64 v);
QString formatReal(double v);

// An optional is unwrapped by a second call on its content. Whatever is neither QString nor double
// ends up in formatInteger(), so a new cell type needs a branch of its own before the last one.
template <class T> QString formatCell(const T& v)
{
    if constexpr (IsOptional<T>::value) {
        // The output is meant for display: a text cell containing the word null looks the same as
        // an empty optional.
        return v ? formatCell(*v) : QStringLiteral("null");
    } else if constexpr (std::is_same_v<T, QString>) {
        return formatText(v);
    } else if constexpr (std::is_same_v<T, double>) {
        return formatReal(v);
    } else {
        return formatInteger(v);
    }
}

template <class T> QJsonValue jsonCell(const T& v)
{
    if constexpr (IsOptional<T>::value) {
        return v ? jsonCell(*v) : QJsonValue(QJsonValue::Null);
    } else {
        return QJsonValue(v);
    }
}

[[noreturn]] void throwNullValue(const TableSchema& schema, const ColumnDef& def);

// Fills one field from one result column, where a negative position means that the result lacks
// the column. A nullable field treats that like NULL and becomes empty; a non-null field throws in
// both cases.
template <class T>
void readCell(
    const Statement& st, int position, const TableSchema& schema, const ColumnDef& def, T& out)
{
    if constexpr (IsOptional<T>::value) {
        if (position < 0 || st.isNull(position)) {
            out.reset();
            return;
        }
        // The column is known to exist and to hold a value by now, so the inner call goes straight
        // to the typed read.
        typename T::value_type inner {};
        readCell(st, position, schema, def, inner);
        out = std::move(inner);
    } else {
        // This test has to come before the read, because SQLite's typed getters turn NULL into 0
        // or empty text and the missing value would go unnoticed.
        if (position < 0 || st.isNull(position)) {
            throwNullValue(schema, def);
        }
        // The field's type picks the getter, not the type SQLite stored. SQLite converts where
        // they differ, so a stored integer 3 arrives in a double field as 3.0.
        if constexpr (std::is_same_v<T, QString>) {
            out = st.text(position);
        } else if constexpr (std::is_same_v<T, double>) {
            out = st.real(position);
        } else {
            out = st.integer(position);
        }
    }
}

// Builds a row by column name, so the order of the result columns does not matter. If the table
// declares id, name and the query returns name, id, positions is {1, 0} and field 0 reads result
// column 1.
template <class Data> Data readRow(const Row& row, const TableSchema& schema, const QString& prefix)
{
    const Statement& st = row.statement();
    // The names are matched on the first row and the positions reused for later rows of the same
    // statement. The reference is used up here before another lookup could move it.
    const std::vector<int>& positions = st.columnsFor(schema, prefix);
    Data data;
    Data::visit(data, [&](int i, auto& field) {
        // positions and the schema both follow declaration order, as visit() does, so i is a valid
        // index into each of them.
        readCell(st, positions[static_cast<size_t>(i)], schema, schema.column(i), field);
    });
    return data;
}

template <class Data> ColumnMap rowColumns(const Data& data)
{
    ColumnMap map;
    map.reserve(static_cast<size_t>(Data::schema().columnCount()));
    Data::visit(data, [&](int i, const auto& field) {
        using T = std::decay_t<decltype(field)>;
        // An empty optional is left out instead of being stored as NULL, so integrity::check()
        // sees that column as absent.
        if constexpr (IsOptional<T>::value) {
            if (!field) {
                return;
            }
        }
        // visit() counts upward, so the map comes out in ascending column order, which
        // integrity::check() depends on.
        map.push_back({ i, Data::schema().column(i).sqlName, SqlValue(field) });
    });
    return map;
}

template <class Data> QJsonObject rowJson(const Data& data)
{
    QJsonObject json;
    Data::visit(data, [&](int i, const auto& field) {
        // Keys are the C++ field names, not the SQL names. Empty optionals are written as JSON
        // null, so the set of keys is the same for every row of a table.
        json.insert(QLatin1String(Data::schema().column(i).fieldName), jsonCell(field));
    });
    return json;
}

// With fields id = 5 and an empty note, the result is the class name followed by (id: 5, note:
// null).
template <class Data> QString rowText(const Data& data, const char* className)
{
    QString text = QLatin1String(className) + QLatin1Char('(');
    Data::visit(data, [&](int i, const auto& field) {
        if (i > 0) {
            text += QLatin1String(", ");
        }
        text += QLatin1String(Data::schema().column(i).fieldName) + QLatin1String(": ")
            + formatCell(field);
    });
    return text + QLatin1Char(')');
}

// Collects the members that are present. Unlike in rowColumns(), a present member with an empty
// optional stays in the map as NULL, because absence is expressed by isPresent() here. A rowid
// member is not visited and so never appears.
template <class Holder> ColumnMap holderColumns(const Holder& holder)
{
    ColumnMap map;
    Holder::visit(holder, [&](int i, const auto& member) {
        if (member.isPresent()) {
            map.push_back({ i, Holder::schema().column(i).sqlName, SqlValue(member.value()) });
        }
    });
    return map;
}

template <class Holder> QString holderText(const Holder& holder, const char* className)
{
    QString text = QLatin1String(className) + QLatin1Char('(');
    // Shared by the visited columns and the separate rowid, which has no ColumnDef to take its
    // name from; hence the name and the comma decision are parameters.
    auto member = [&](const char* name, const auto& m, bool first) {
        if (!first) {
            text += QLatin1String(", ");
        }
        text += QLatin1String(name) + QLatin1String(": ")
            + (m.isPresent() ? QLatin1String("present(") + formatCell(m.value()) + QLatin1Char(')')
                             : QStringLiteral("absent"));
    };
    Holder::visit(holder,
        [&](int i, const auto& m) { member(Holder::schema().column(i).fieldName, m, i == 0); });
    // A holder without a rowid has no such member, so this access must be discarded at compile
    // time; an ordinary if would not compile.
    if constexpr (Holder::kHasRowid) {
        member("rowid", holder.rowid, false);
    }
    return text + QLatin1Char(')');
}

// A copy of base in which every present member of changes replaces base's.
template <class Holder> Holder overlay(Holder base, const Holder& changes)
{
    // visit() walks one struct at a time, so the two visits are nested and each member of base
    // meets each member of changes. The index test then leaves only pairs of the same column. As
    // rowid is not visited, base keeps its own.
    Holder::visit(base, [&](int i, auto& member) {
        Holder::visit(changes, [&](int j, const auto& other) {
            // Members of different types cannot be assigned, so those pairs are dropped at compile
            // time. Nothing is lost, since the same column has the same type in both holders.
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>,
                              std::decay_t<decltype(other)>>) {
                if (i == j && other.isPresent()) {
                    member = other;
                }
            }
        });
    });
    return base;
}

bool sameColumns(const ColumnMap& a, const ColumnMap& b);
size_t hashColumns(const ColumnMap& columns, size_t seed);

template <class T>
size_t hashCell(const T& v, size_t seed)
{
    using ::qHash;
    // A filled optional hashes like its bare content. An empty one mixes a fixed constant with the
    // seed, so it still contributes to the hash of the row.
    if constexpr (IsOptional<T>::value) {
        return v ? hashCell(*v, seed) : qHash(quint64(0x6e756c6c), seed);
    } else {
        return qHash(v, seed);
    }
}

template <class Data>
size_t rowHash(const Data& data, size_t seed)
{
    size_t h = seed;
    // Each field's hash is seeded with the result so far, so position counts: two rows with the
    // same texts in swapped fields normally hash differently.
    Data::visit(data, [&](int, const auto& field) { h = hashCell(field, h) ^ (h << 1); });
    return h;
}

} // namespace kivora::detail

// The arguments must follow the member order of ColumnDef, where the SQL name precedes the field
// name, although the column list gives them the other way round. The bare words for type,
// nullability and the rest resolve through the using directive in the schema function.
#define KIVORA_COL_DEF(field, sql, type, nullability, def, insert, constraint, since)              \
    ::kivora::ColumnDef { sql, #field, type, nullability, def, insert, constraint, since },
// The enumerators count from 0 in declaration order, so col_ plus the field name equals the
// column's index in the schema, and the accessors can pass it to columnAt().
#define KIVORA_COL_ENUM(field, ...) col_##field,
// Depends on the names f, i and self in the enclosing visit(). The increment after each field
// keeps the index in step with the schema, as both expand the same list.
#define KIVORA_COL_VISIT(field, ...) f(i++, self.field);
// The empty braces start numbers at 0 instead of an indeterminate value. The type and nullability
// are prefixed with ::kivora::col here, so the column list must give them as bare names such as
// Text and NotNull.
#define KIVORA_DATA_FIELD(field, sql, type, nullability, ...)                                      \
    ::kivora::detail::CellT<::kivora::col::type, ::kivora::col::nullability> field {};
// A nullable column becomes a Value around a std::optional, which keeps two states apart: the
// column is absent, or it is present and NULL.
#define KIVORA_HOLDER_FIELD(field, sql, type, nullability, ...)                                    \
    ::kivora::Value<::kivora::detail::CellT<::kivora::col::type, ::kivora::col::nullability>> field;
#define KIVORA_COL_ACCESSOR(field, ...)                                                            \
    const ::kivora::GeneratedColumn& field() const                                                 \
    {                                                                                              \
        return columnAt(col_##field);                                                              \
    }

// The declaration: table class name, SQL name, first schema version, columns and key columns.
#define KIVORA_TABLE_SCHEMA(Declared, sqlName, since, COLUMNS, ...)                                \
    inline const ::kivora::TableSchema& Declared##Schema()                                         \
    {                                                                                              \
        using namespace ::kivora::col;                                                             \
        static const ::kivora::TableSchema schema(                                                 \
            #Declared, sqlName, since, { COLUMNS(KIVORA_COL_DEF) }, { __VA_ARGS__ });              \
        return schema;                                                                             \
    }

// Self is deduced as const or not, so one visit() serves both readRow(), which fills the fields,
// and the functions that only read them. Columns are added or reordered in the column list alone;
// fields, indexes, schema and conversions then move together.
#define KIVORA_TABLE_DATA(Declared, COLUMNS)                                                       \
    struct Declared##Data {                                                                        \
        COLUMNS(KIVORA_DATA_FIELD)                                                                 \
        static const ::kivora::TableSchema& schema() { return Declared##Schema(); }                \
        template <class Self, class F> static void visit(Self& self, F&& f)                        \
        {                                                                                          \
            int i = 0;                                                                             \
            COLUMNS(KIVORA_COL_VISIT)                                                              \
        }                                                                                          \
        ::kivora::ColumnMap toColumns() const { return ::kivora::detail::rowColumns(*this); }      \
        QJsonObject toJson() const { return ::kivora::detail::rowJson(*this); }                    \
        QString toString() const { return ::kivora::detail::rowText(*this, #Declared "Data"); }    \
        bool operator==(const Declared##Data&) const = default;                                    \
        friend size_t qHash(const Declared##Data& row, size_t seed = 0)                            \
        {                                                                                          \
            return ::kivora::detail::rowHash(row, seed);                                           \
        }                                                                                          \
    };

// Goes in as the ROWID argument of the companion macro. The rowid stands outside the column list,
// so toColumns(), and with it comparison, hashing and the integrity check, does not cover it;
// holderText() prints it separately.
#define KIVORA_ROWID                                                                               \
    ::kivora::Value<qint64> rowid;                                                                 \
    static constexpr bool kHasRowid = true;
// The flag is defined even without a rowid, because holderText() reads it from whichever holder it
// is given.
#define KIVORA_NO_ROWID static constexpr bool kHasRowid = false;

// The write holder; trailing arguments are extra members (named constructors).
#define KIVORA_TABLE_COMPANION(Declared, COLUMNS, ROWID, ...)                                      \
    struct Declared##Companion {                                                                   \
        COLUMNS(KIVORA_HOLDER_FIELD)                                                               \
        ROWID                                                                                      \
        static const ::kivora::TableSchema& schema() { return Declared##Schema(); }                \
        template <class Self, class F> static void visit(Self& self, F&& f)                        \
        {                                                                                          \
            int i = 0;                                                                             \
            COLUMNS(KIVORA_COL_VISIT)                                                              \
        }                                                                                          \
        ::kivora::ColumnMap toColumns() const { return ::kivora::detail::holderColumns(*this); }   \
        QString toString() const                                                                   \
        {                                                                                          \
            return ::kivora::detail::holderText(*this, #Declared "Companion");                     \
        }                                                                                          \
        bool operator==(const Declared##Companion& other) const                                    \
        {                                                                                          \
            return ::kivora::detail::sameColumns(toColumns(), other.toColumns());                  \
        }                                                                                          \
        friend size_t qHash(const Declared##Companion& holder, size_t seed = 0)                    \
        {                                                                                          \
            return ::kivora::detail::hashColumns(holder.toColumns(), seed);                        \
        }                                                                                          \
        __VA_ARGS__                                                                                \
    };

// Members of a table class whose rows the application writes.
#define KIVORA_TABLE_WRITE_MEMBERS(Declared)                                                       \
    using Companion = Declared##Companion;                                                         \
    ::kivora::VerificationResult validateIntegrity(                                                \
        const Companion& item, bool isInserting = false) const                                     \
    {                                                                                              \
        return ::kivora::integrity::check(schema(), item.toColumns(), isInserting);                \
    }                                                                                              \
    std::unique_ptr<Declared##Table> createAlias(const QString& alias) const                       \
    {                                                                                              \
        return std::make_unique<Declared##Table>(attachedDatabase(), alias);                       \
    }

// All instances of a generated class, aliased or not, refer to the one static schema; TableBase
// compares it by address and columnsFor() uses that address as a cache key. The trailing arguments
// add members, such as the write members with their validateIntegrity() overload for holders. When
// mapping a joined result, tablePrefix selects this table's columns: with "a", the field for id is
// read from "a.id".
#define KIVORA_TABLE_CLASS(Declared, COLUMNS, ...)                                                 \
    class Declared##Table : public ::kivora::TableBase {                                           \
    public:                                                                                        \
        using Data = Declared##Data;                                                               \
        enum ColumnIndex : int { COLUMNS(KIVORA_COL_ENUM) };                                       \
        explicit Declared##Table(const ::kivora::AppDatabase* owner, QString alias = {})           \
            : TableBase(Declared##Schema(), owner, std::move(alias))                               \
        {                                                                                          \
        }                                                                                          \
        COLUMNS(KIVORA_COL_ACCESSOR)                                                               \
        Data map(const ::kivora::Row& row, const QString& tablePrefix = {}) const                  \
        {                                                                                          \
            return ::kivora::detail::readRow<Data>(row, schema(), tablePrefix);                    \
        }                                                                                          \
        ::kivora::VerificationResult validateIntegrity(                                            \
            const Data& item, bool isInserting = false) const                                      \
        {                                                                                          \
            return ::kivora::integrity::check(schema(), item.toColumns(), isInserting);            \
        }                                                                                          \
        __VA_ARGS__                                                                                \
    };
