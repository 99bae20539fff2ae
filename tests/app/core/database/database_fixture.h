#pragma once

#include "core/database/app_database.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kivora::testing {

// QCoro::waitFor never returns when the awaited task throws (its loop is not quit), so the
// tests wait through this, which rethrows the task's exception.
template <class T> T wait(QCoro::Task<T> task)
{
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr& out)
        -> QCoro::Task<std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                co_return true;
            } else {
                co_return co_await std::move(inner);
            }
        } catch (...) {
            out = std::current_exception();
        }
        co_return std::nullopt;
    };
    auto result = QCoro::waitFor(guarded(std::move(task), error));
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

// A database file in a fresh temporary folder, opened through AppDatabase.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path() const { return dir_.filePath(QStringLiteral("kivora_db.sqlite")); }
    AppDatabase& db();
    // Opens a new AppDatabase on the same file (closing the current one).
    AppDatabase& reopen();

    template <class F> auto run(F fn) { return wait(db().run(std::move(fn))); }
    template <class F> auto tx(F fn) { return wait(db().transaction(std::move(fn))); }

    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
};

// The query plans (EXPLAIN QUERY PLAN, its details joined by "; ") of each statement `work`
// runs on `c`, with the values it bound.
QStringList queryPlans(Connection& c, const std::function<void()>& work);

// Reads a file with a bare connection, outside AppDatabase.
struct RawFile {
    static int userVersion(const QString& path);
    static QStringList tables(const QString& path);
    static QStringList indexes(const QString& path);
    static QStringList columns(const QString& path, const QString& table);
    static QStringList primaryKey(const QString& path, const QString& table);
    static qint64 count(const QString& path, const QString& table);
    static void exec(const QString& path, const QString& sql);
};

} // namespace kivora::testing
