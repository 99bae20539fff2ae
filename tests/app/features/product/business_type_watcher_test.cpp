/*
 * Runs the watcher of a business's type against a cloud server started inside the test process.
 * Each test writes a business document as the signed-in owner, and the watcher turns its snapshots
 * into type keys. Results arrive through the event loop, so the tests spin until a value is there
 * before they compare it. The last test reads the same value through the provider that the app
 * uses.
 */
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "wait_for_task.h"

#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/state/provider_container.h"
#include "features/product/data/business_type_providers.h"
#include "features/product/data/business_type_watcher.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

class BusinessTypeWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order is fixed: the server needs the directory, the client needs the address of the
        // running server, and the sign-in needs both. A failed assertion here keeps the test body
        // from running.
        ASSERT_TRUE(dir_.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir_.path();
        server_ = std::make_unique<cloud::CloudServer>(options);
        QString error;
        ASSERT_TRUE(server_->start(&error)) << error.toStdString();
        client_ = std::make_unique<CloudClientSet>(server_->baseUrl());
        uid_ = client_->signIn(QStringLiteral("owner@example.com"));
    }

    // Waits for the write to finish, so two calls in a row reach the server in order. The
    // signed-in user is added as the owner of the document.
    void setBusiness(const QVariantMap& fields)
    {
        QVariantMap data = fields;
        data.insert(QStringLiteral("ownerUid"), uid_);
        waitForTask(client_->documents().doc(QStringLiteral("businesses/b1")).set(data));
    }

    // Members are destroyed in reverse order: the client first, then the server, and the directory
    // with the server's data last.
    QTemporaryDir dir_;
    std::unique_ptr<cloud::CloudServer> server_;
    std::unique_ptr<CloudClientSet> client_;
    QString uid_;
};

TEST_F(BusinessTypeWatcherTest, FollowsTheDocumentAndPassesOnlyChanges)
{
    setBusiness({ { "businessCategory", " Pharmacy & Healthcare " } });
    BusinessTypeWatcher watcher(client_->documents(), QStringLiteral("b1"));
    QStringList seen;
    QObject::connect(&watcher, &BusinessTypeWatcher::valueChanged,
        [&seen](const QString& type) { seen << type; });
    ASSERT_TRUE(spinUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringList { "pharmacy" });

    // The text changes but its key does not: "Clinic" is a pharmacy as well. No signal may follow,
    // or "pharmacy" would stand twice in the list below.
    setBusiness({ { "businessCategory", "Clinic" }, { "name", "Duka la Dawa" } });
    setBusiness({ { "businessCategory", "Salon & Barber" } });
    ASSERT_TRUE(spinUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (QStringList { "pharmacy", "salon" }));
}

TEST_F(BusinessTypeWatcherTest, NoBusinessAndNoSnapshotGiveTheEmptyType)
{
    // With no business id there is no document to follow, and the watcher settles on the empty
    // type.
    BusinessTypeWatcher none(client_->documents(), QString());
    ASSERT_TRUE(spinUntil([&] { return none.value().has_value(); }));
    EXPECT_EQ(*none.value(), "");

    // Stopped before the next watcher is made, so no snapshot can come from the server. The
    // watcher must still settle on a value, or screens waiting for the type would wait on.
    server_->stop();
    BusinessTypeWatcher offline(client_->documents(), QStringLiteral("b1"), 200);
    ASSERT_TRUE(spinUntil([&] { return offline.value().has_value(); }));
    EXPECT_EQ(*offline.value(), "");
}

TEST_F(BusinessTypeWatcherTest, TheProviderFollowsTheCurrentBusiness)
{
    setBusiness({ { "businessType", "Supermarket" } });
    ProviderContainer c(std::vector<Override> {
        cloudDocumentsProvider.overrideWithValue(client_->documents()),
        currentBusinessIdProvider.overrideWithValue(QStringLiteral("b1")),
    });
    // Gives "(none)" while the provider has no value, to tell that apart from the empty type,
    // which is a real result.
    const auto type = [&c] {
        const AsyncValue<QString> v = c.read(currentBusinessTypeProvider);
        return v.valueOrNull() ? *v.valueOrNull() : QStringLiteral("(none)");
    };
    // Reads the provider again on each turn of the loop, since the first reads may come before the
    // snapshot. On failure the last type read is printed.
    EXPECT_TRUE(spinUntil([&] { return type() == "wholesale"; })) << type().toStdString();
}

} // namespace
} // namespace kivora::test
