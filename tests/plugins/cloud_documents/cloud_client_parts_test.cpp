/*
 * Checks the building blocks of the cloud back end with no network behind them: the event stream
 * parser, the document cache, the outcome and error tables, commit planning and session keys.
 * Replies are built by hand from a status and a body, then passed to the functions that decide
 * what a reply means. Those decisions join up with the cache: a read may fall back on it, and a
 * commit plan says what it may learn from a write. Each test makes its own objects, so the tests
 * share no state and can run in any order.
 */
#include "cloud_back_end.h"
#include "document_cache.h"
#include "document_requests.h"
#include "rest_client.h"
#include "server_sent_events.h"

#include <QCborArray>
#include <QCborMap>

#include <gtest/gtest.h>

namespace kivora::plugins::cloud {
namespace {

// With the default empty body the outcome rests on the status alone. Status 0 stands for a request
// that got no reply at all.
RestReply answer(int status, const QByteArray& body = {})
{
    RestReply r;
    r.status = status;
    r.body = body;
    return r;
}

// Gives the JSON error shape that restError reads: apiError(409, "ABORTED") becomes
// {"error":{"code":409,"status":"ABORTED","message":"m"}}. The code is pasted in unescaped, so it
// must hold no quote or backslash.
QByteArray apiError(int status, const char* code)
{
    return QByteArray(R"({"error":{"code":)") + QByteArray::number(status) + R"(,"status":")" + code
        + R"(","message":"m"}})";
}

TEST(ServerSentEventParserTest, EventsComeWholeHoweverTheBytesAreCut)
{
    // Mixes CRLF and LF line ends on purpose. Lines that start with a colon are comments and give
    // no event, an event without a name is called "message", and two data lines are joined by a
    // newline. The space after "data:" is optional, so "data:two" gives "two".
    const QByteArray stream = ": heartbeat\r\n\r\nevent: snapshot\r\ndata: {\"a\":1}\r\n\r\n"
                              ":\n\ndata: one\ndata:two\n\nevent: error\ndata: {}\n\n";
    const QList<ServerSentEvent> expected {
        { "snapshot", R"({"a":1})" },
        { "message", "one\ntwo" },
        { "error", "{}" },
    };
    // Pieces of one byte cut at every possible place, even between \r and \n, while the last size
    // feeds the whole stream at once. The parser has to carry half a line or half an event over to
    // the next call.
    for (const qsizetype piece : { qsizetype(1), qsizetype(2), qsizetype(7), stream.size() }) {
        ServerSentEventParser parser;
        QList<ServerSentEvent> events;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            // feed() adds to the list and does not replace it, so the events of all the pieces
            // gather here.
            ASSERT_TRUE(parser.feed(stream.mid(at, piece), events));
        }
        EXPECT_EQ(events, expected) << "pieces of " << piece;
    }
}

TEST(ServerSentEventParserTest, AnEventPastTheCapBreaksTheStream)
{
    // The cap is 64 bytes. The two data lines fed below are 46 bytes each, so neither breaks it
    // alone, but their 80 bytes of data belong to one event and do.
    ServerSentEventParser parser(64);
    QList<ServerSentEvent> events;
    ASSERT_TRUE(parser.feed("data: small\n\n", events));
    // Never ended by a blank line, a line with no end, or many lines of one event.
    EXPECT_FALSE(
        parser.feed("data: " + QByteArray(40, 'x') + "\ndata: " + QByteArray(40, 'y'), events));
    EXPECT_TRUE(parser.failed());
    // A failure sticks: even a complete, small event is refused until reset(), and the count stays
    // at 1.
    EXPECT_FALSE(parser.feed("\n\ndata: late\n\n", events));
    ASSERT_EQ(events.size(), 1);
    parser.reset();
    EXPECT_TRUE(parser.feed("data: again\n\n", events));
    EXPECT_EQ(events.size(), 2);

    // The cap also has to count a line whose end has not come, or a server that sends no newline
    // could make the buffer grow without limit.
    ServerSentEventParser unended(64);
    EXPECT_FALSE(unended.feed(QByteArray(100, 'z'), events));
}

TEST(DocumentCacheTest, BoundHoldsUnderManyDifferentQueries)
{
    // Room for 100 documents and 50 query results; the two are counted apart, so many queries do
    // not push documents out.
    DocumentCache cache(100, 50);
    for (int i = 0; i < 10'000; ++i) {
        QCborMap query;
        query.insert(QStringLiteral("collection"), QStringLiteral("items"));
        query.insert(QStringLiteral("limit"), i);
        // The key is the encoded query. The changing limit makes each key different, so the loop
        // adds 10,000 entries and does not overwrite one.
        cache.storeQuery(QCborValue(query).toCbor(), QStringLiteral("items"), QCborArray { i });
        cache.storeDocument(QStringLiteral("items/%1").arg(i), CachedDocument { true, {} });
    }
    EXPECT_EQ(cache.queryCount(), 50);
    EXPECT_EQ(cache.documentCount(), 100);
    EXPECT_TRUE(cache.document(QStringLiteral("items/9999")));
    EXPECT_FALSE(cache.document(QStringLiteral("items/0")));
}

TEST(DocumentCacheTest, LeastRecentlyUsedGoesFirst)
{
    // With room for two, storing a third must drop one. Without the lookup in between, a/1 would
    // be the oldest and would go in place of a/2.
    DocumentCache cache(2, 2);
    cache.storeDocument(QStringLiteral("a/1"), CachedDocument { true, {} });
    cache.storeDocument(QStringLiteral("a/2"), CachedDocument { true, {} });
    ASSERT_TRUE(cache.document(QStringLiteral("a/1"))); // used: a/2 is now the oldest
    cache.storeDocument(QStringLiteral("a/3"), CachedDocument { true, {} });
    EXPECT_TRUE(cache.document(QStringLiteral("a/1")));
    EXPECT_FALSE(cache.document(QStringLiteral("a/2")));
    EXPECT_TRUE(cache.document(QStringLiteral("a/3")));
}

TEST(DocumentCacheTest, ForgettingAndClearing)
{
    DocumentCache cache;
    // The document's parent path, b/1/items, is the collection given for q-items. q-other is over
    // a sibling collection, so it must outlive everything but clear().
    cache.storeDocument(QStringLiteral("b/1/items/x"), CachedDocument { true, {} });
    cache.storeQuery("q-items", QStringLiteral("b/1/items"), QCborArray {});
    cache.storeQuery("q-other", QStringLiteral("b/1/customers"), QCborArray {});

    // A write that went through: only the document is unknown.
    cache.forgetDocument(QStringLiteral("b/1/items/x"));
    EXPECT_FALSE(cache.document(QStringLiteral("b/1/items/x")));
    EXPECT_TRUE(cache.query("q-items"));

    // A write whose outcome is unknown: every result over its collection may be wrong too.
    cache.storeDocument(QStringLiteral("b/1/items/x"), CachedDocument { true, {} });
    cache.forgetEverywhere(QStringLiteral("b/1/items/x"));
    EXPECT_FALSE(cache.document(QStringLiteral("b/1/items/x")));
    EXPECT_FALSE(cache.query("q-items"));
    EXPECT_TRUE(cache.query("q-other"));

    // clear() must change the epoch, so that a value noted before it can be told from one noted
    // after. The test asks only for a difference, not for a larger number.
    const quint64 before = cache.epoch();
    cache.clear();
    EXPECT_NE(cache.epoch(), before);
    EXPECT_FALSE(cache.query("q-other"));
}

TEST(DocumentOutcomeTest, ReadsFallBackOnTheCacheOnlyWhenTheServerCannotBeAsked)
{
    // One status has two expected outcomes because a document read and a query do not treat every
    // reply alike.
    struct Case {
        int status;
        bool cached;
        ReadOutcome document;
        ReadOutcome query;
    };
    // A 404 is an answer for a document (it does not exist, whatever the cache holds) but an error
    // for a query. The cache is used for 0, 502, 503 and 504 only. A 401 or 403 must not fall
    // back, as that would show data the server has just refused, and 500 fails too.
    const Case cases[] = {
        { 200, true, ReadOutcome::Fresh, ReadOutcome::Fresh },
        { 404, true, ReadOutcome::Missing, ReadOutcome::Fail },
        { 0, true, ReadOutcome::FromCache, ReadOutcome::FromCache },
        { 0, false, ReadOutcome::Fail, ReadOutcome::Fail },
        { 502, true, ReadOutcome::FromCache, ReadOutcome::FromCache },
        { 503, true, ReadOutcome::FromCache, ReadOutcome::FromCache },
        { 504, true, ReadOutcome::FromCache, ReadOutcome::FromCache },
        { 403, true, ReadOutcome::Fail, ReadOutcome::Fail },
        { 401, true, ReadOutcome::Fail, ReadOutcome::Fail },
        { 500, true, ReadOutcome::Fail, ReadOutcome::Fail },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(documentReadOutcome(answer(c.status), c.cached), c.document) << c.status;
        EXPECT_EQ(queryReadOutcome(answer(c.status), c.cached), c.query) << c.status;
    }
}

TEST(DocumentOutcomeTest, CommitOutcomes)
{
    EXPECT_EQ(commitOutcome(answer(200)), CommitOutcome::Applied);
    // The reply was lost, or Qt sent the commit again and it met its own first attempt.
    EXPECT_EQ(commitOutcome(answer(0)), CommitOutcome::Unknown);
    const RestReply resent = answer(409, apiError(409, "ALREADY_EXISTS"));
    EXPECT_EQ(commitOutcome(resent), CommitOutcome::Unknown);
    EXPECT_EQ(restError(resent).code, QStringLiteral("already-exists"));
    // Same status as the reply above but another outcome, so commitOutcome must read the body:
    // ABORTED is a plain refusal, while ALREADY_EXISTS may mean that the first attempt was
    // applied.
    EXPECT_EQ(commitOutcome(answer(409, apiError(409, "ABORTED"))), CommitOutcome::Refused);
    EXPECT_EQ(
        commitOutcome(answer(403, apiError(403, "PERMISSION_DENIED"))), CommitOutcome::Refused);
    EXPECT_EQ(commitOutcome(answer(404, apiError(404, "NOT_FOUND"))), CommitOutcome::Refused);
}

TEST(DocumentRequestsTest, CommitPlanKnowsWhatTheCacheLearns)
{
    QCborMap set;
    set.insert(QStringLiteral("op"), QStringLiteral("set"));
    set.insert(QStringLiteral("path"), QStringLiteral("users/u1"));
    set.insert(QStringLiteral("data"), QCborMap { { QStringLiteral("n"), 1 } });
    // A copy of set, as is add below, so all three carry the same data and differ in op and path.
    QCborMap update = set;
    update.insert(QStringLiteral("op"), QStringLiteral("update"));
    update.insert(QStringLiteral("path"), QStringLiteral("users/u2"));
    QCborMap add = set;
    add.insert(QStringLiteral("op"), QStringLiteral("add"));
    add.insert(QStringLiteral("path"), QStringLiteral("users/u1/notes"));
    QString error;
    const auto plan = planCommit(QCborArray { set, update, add }, QStringLiteral("root"), &error);
    ASSERT_TRUE(plan) << error.toStdString();
    EXPECT_EQ(plan->writes.size(), 3);
    // A set replaces the whole document, so its new content is known and can be cached. An update
    // changes a document whose other fields are not known here, so its outcome stays empty.
    EXPECT_EQ(plan->outcome.value(QStringLiteral("users/u1")),
        (CachedDocument { true, QCborMap { { QStringLiteral("n"), 1 } } }));
    EXPECT_FALSE(plan->outcome.value(QStringLiteral("users/u2")).has_value());
    // The writes keep the order of the operations, so index 1 is the update, which carries a
    // precondition.
    EXPECT_TRUE(plan->writes[1].toObject().contains(QStringLiteral("currentDocument")));
    ASSERT_EQ(plan->added.size(), 1);
    // An add names a collection, and the plan makes up the document's id. Only the prefix can be
    // checked, as the id is not known beforehand.
    EXPECT_TRUE(plan->added[0].toString().startsWith(QStringLiteral("users/u1/notes/")));

    for (const QString& bad :
        { QStringLiteral("users"), QStringLiteral("users/../x"), QStringLiteral("users//x") }) {
        // Starting from the valid set leaves the path as the only reason for a refusal: a
        // collection in place of a document, a ".." segment or an empty segment.
        QCborMap w = set;
        w.insert(QStringLiteral("path"), bad);
        EXPECT_FALSE(planCommit(QCborArray { w }, QStringLiteral("root"), &error))
            << bad.toStdString();
    }
}

TEST(DocumentRequestsTest, AValueNoLongerLiveIsMarkedFromCacheThroughout)
{
    // Both values are built with false, so the true flags below can only come from
    // markedFromCache, which must reach the nested documents as well as the result around them.
    const QCborMap doc = snapshotValue(QStringLiteral("a/1"), CachedDocument { true, {} }, false);
    const QCborMap marked = markedFromCache(queryResultValue(QCborArray { doc }, false));
    EXPECT_TRUE(marked.value(QStringLiteral("fromCache")).toBool());
    EXPECT_TRUE(marked.value(QStringLiteral("docs"))
                    .toArray()
                    .at(0)
                    .toMap()
                    .value(QStringLiteral("fromCache"))
                    .toBool());
}

TEST(StatusTableTest, OneTableForEveryService)
{
    struct Case {
        int status;
        QByteArray body;
        const char* code;
    };
    // An HTML body from a gateway holds no status to read, so the HTTP status decides. A status
    // without a row of its own, such as 418, ends as "internal".
    const Case cases[] = {
        { 0, {}, "unavailable" },
        { 503, {}, "unavailable" },
        { 502, "<html>bad gateway</html>", "unavailable" },
        { 504, {}, "unavailable" },
        { 401, {}, "unauthenticated" },
        { 403, {}, "permission-denied" },
        { 404, {}, "not-found" },
        { 429, {}, "resource-exhausted" },
        { 500, {}, "internal" },
        { 418, {}, "internal" },
        // The body's own status wins.
        { 400, apiError(400, "FAILED_PRECONDITION"), "failed-precondition" },
        { 503, apiError(503, "UNAVAILABLE"), "unavailable" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restError(answer(c.status, c.body)).code, QLatin1String(c.code)) << c.status;
    }
}

TEST(SessionKeyTest, NamesTheBackEndNeverAChangingPort)
{
    // The same embedded back end on two runs, with a different port each time. A key that held the
    // port would change at every start, and whatever is stored under it would no longer be found.
    const CloudBackEnd runOne = CloudBackEnd::local(
        QUrl(QStringLiteral("http://127.0.0.1:41001")), CloudBackEnd::Kind::Embedded);
    const CloudBackEnd runTwo = CloudBackEnd::local(
        QUrl(QStringLiteral("http://127.0.0.1:52002")), CloudBackEnd::Kind::Embedded);
    const QString folder = QStringLiteral("/home/duka/Documents");
    // A trailing slash still names the same folder, so it must not change the key.
    EXPECT_EQ(runOne.sessionKey(QStringLiteral("p"), folder),
        runTwo.sessionKey(QStringLiteral("p"), folder + QStringLiteral("/")));
    EXPECT_FALSE(runOne.sessionKey(QStringLiteral("p"), folder).contains(QStringLiteral("41001")));
    // The folder and the first argument each tell sessions apart. For the hosted back end the
    // folder plays no part, and the key is just "p@hosted".
    EXPECT_NE(runOne.sessionKey(QStringLiteral("p"), folder),
        runOne.sessionKey(QStringLiteral("p"), QStringLiteral("/srv/other")));
    EXPECT_NE(runOne.sessionKey(QStringLiteral("p"), folder),
        runOne.sessionKey(QStringLiteral("q"), folder));
    EXPECT_EQ(
        CloudBackEnd::hosted().sessionKey(QStringLiteral("p"), folder), QStringLiteral("p@hosted"));
    // The form earlier versions wrote, to be removed.
    EXPECT_EQ(runOne.oldSessionKey(QStringLiteral("p")), QStringLiteral("p@127.0.0.1:41001"));
}

} // namespace
} // namespace kivora::plugins::cloud
