// Each case writes the natural form of an await that GCC 12 compiled wrongly (captures or
// temporaries destroyed twice, a leaked frame, a member moved from). A Tracked object counts
// its lives, so a double destruction or a leak shows as a wrong count even without sanitizers.

#include "database_fixture.h"

#include <QString>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <utility>

namespace kivora {
namespace {

using testing::wait;

struct Tracked {
    static inline int live = 0;
    static inline int badDestroys = 0;
    static constexpr unsigned kAlive = 0x5AFE5AFE;

    unsigned mark = kAlive;
    QString text;

    explicit Tracked(QString t) : text(std::move(t)) { ++live; }
    Tracked(const Tracked& other) : text(other.text) { ++live; }
    Tracked(Tracked&& other) noexcept : text(std::move(other.text)) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    Tracked& operator=(Tracked&&) = default;
    ~Tracked()
    {
        if (mark != kAlive) {
            ++badDestroys;
        }
        mark = 0;
        --live;
    }
};

class CoroutinePatternsTest : public testing::DatabaseTest {
protected:
    void SetUp() override
    {
        testing::DatabaseTest::SetUp();
        Tracked::live = 0;
        Tracked::badDestroys = 0;
    }
    void TearDown() override
    {
        EXPECT_EQ(Tracked::live, 0) << "an object outlived its coroutine or died twice";
        EXPECT_EQ(Tracked::badDestroys, 0);
        testing::DatabaseTest::TearDown();
    }
};

QCoro::Task<void> pause()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(1));
    co_await timer;
}

template <class F> QCoro::Task<int> callLater(F fn)
{
    co_await pause();
    co_return fn();
}

QCoro::Task<int> lengthLater(QString text, Tracked tracked)
{
    co_await pause();
    co_return static_cast<int>(text.size() + tracked.text.size());
}

QCoro::Task<bool> holdsAndAnswers(bool answer)
{
    Tracked local(QStringLiteral("frame"));
    co_await pause();
    co_return answer && !local.text.isEmpty();
}

class Holder {
public:
    QCoro::Task<QString> named()
    {
        co_await pause();
        co_return value_;
    }
    QCoro::Task<QString> copied()
    {
        co_await pause();
        co_return QString(value_);
    }
    QString value_ = QStringLiteral("kept");
};

TEST_F(CoroutinePatternsTest, CapturingLambdaWrittenInsideAwait)
{
    auto run = [this]() -> QCoro::Task<int> {
        const Tracked tracked(QStringLiteral("captured text"));
        int total = co_await callLater([tracked] { return static_cast<int>(tracked.text.size()); });
        total += co_await db().run([tracked, name = QStringLiteral("x")](Connection&) {
            return static_cast<int>(tracked.text.size() + name.size());
        });
        total += co_await db().transaction(
            [tracked](Connection&) { return static_cast<int>(tracked.text.size()); });
        co_return total;
    };
    EXPECT_EQ(wait(run()), 13 + 14 + 13);
}

TEST_F(CoroutinePatternsTest, TemporaryArgumentsToACoroutine)
{
    auto run = []() -> QCoro::Task<int> {
        co_return co_await lengthLater(QString::fromLatin1("temporary"), Tracked(QStringLiteral("ab")));
    };
    EXPECT_EQ(wait(run()), 11);
}

TEST_F(CoroutinePatternsTest, AwaitInsideAnIfCondition)
{
    auto run = []() -> QCoro::Task<int> {
        int hits = 0;
        for (int i = 0; i < 20; ++i) {
            if (co_await holdsAndAnswers(i % 2 == 0)) {
                ++hits;
            }
        }
        co_return hits;
    };
    EXPECT_EQ(wait(run()), 10);
}

TEST_F(CoroutinePatternsTest, StringLiteralInACoroutineBody)
{
    auto run = []() -> QCoro::Task<QString> {
        co_await pause();
        co_return QStringLiteral("literal") + QStringLiteral(" text");
    };
    EXPECT_EQ(wait(run()), QStringLiteral("literal text"));
}

// Not the compiler: QCoro 0.8's promise takes a non-const lvalue through a forwarding
// `return_value(U&&)` and moves from it, so naming a member in co_return empties the member.
// Return a copy. When QCoro stops doing this, the first expectation fails and the rule can go.
TEST_F(CoroutinePatternsTest, MemberNamedInCoReturnIsMovedFromSoCodeReturnsACopy)
{
    Holder holder;
    EXPECT_EQ(wait(holder.named()), QStringLiteral("kept"));
    EXPECT_TRUE(holder.value_.isEmpty());

    holder.value_ = QStringLiteral("kept");
    EXPECT_EQ(wait(holder.copied()), QStringLiteral("kept"));
    EXPECT_EQ(holder.value_, QStringLiteral("kept"));
}

} // namespace
} // namespace kivora
