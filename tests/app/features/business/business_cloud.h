/*
 * Starts a cloud server on a temporary directory, signs one owner in against it and fills it with
 * three shops and a selected business, blocking on each write until it is done. Test code reads
 * and writes documents through doc(), while overrides() hands the same clients to a provider
 * container, so both sides see the same data. A container built from those overrides borrows
 * pointers from this object and has to be destroyed first. The header also holds a reader for the
 * toast on screen and a settable connection source.
 */
#pragma once

#include "app_look.h"
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "memory_secret_store.h"
#include "secure_storage_plugin.h"
#include "wait_for_task.h"

#include "core/platform/secure_storage_client.h"
#include "core/providers/client_providers.h"
#include "core/services/connectivity_source.h"
#include "core/state/provider_container.h"
#include "features/business/domain/business_entries.h"
#include "shared/widgets/toast/app_notification.h"

#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace kivora::test {

// A stand-in with one signed-in owner of three shops, biz-a, biz-b and biz-c, the user document
// selecting `selected`, and a credential store in memory.
// The texts of the toast on screen, joined by "|"; empty when none shows.
inline QString shownToastText()
{
    QWidget* toast = AppNotification::current();
    if (!toast)
        return {};
    QStringList texts;
    for (QLabel* l : toast->findChildren<QLabel*>())
        texts << l->text();
    return texts.join(u'|');
}

// The device's connection as the tests set it: Wi-Fi until they say otherwise.
class TestConnection : public ConnectivitySource {
public:
    QCoro::Task<QStringList> checkConnectivity() override
    {
        // The list is read when a check runs, so a test can change kinds_ between two checks
        // without replacing the source.
        QStringList kinds = kinds_;
        co_return kinds;
    }
    QStringList kinds_ { QStringLiteral("wifi") };
};

class BusinessCloud {
public:
    explicit BusinessCloud(const QString& selected)
    {
        EXPECT_TRUE(dir.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir.path();
        server = std::make_unique<cloud::CloudServer>(options);
        EXPECT_TRUE(server->start());
        // The clients take the running server's address, and the storage plugin below takes the
        // clients' messenger, so the three are built in this order.
        clients = std::make_unique<CloudClientSet>(server->baseUrl());
        uid = clients->signIn(QStringLiteral("owner@example.com"));
        storage = std::make_unique<plugins::SecureStoragePlugin>(
            clients->messenger().handle(), std::make_unique<MemorySecretStore>());
        const std::pair<const char*, const char*> shops[] = { { "biz-a", "Duka la Mama" },
            { "biz-b", "Kariakoo Traders" }, { "biz-c", "Mto wa Mbu Lodge" } };
        for (const auto& [id, name] : shops) {
            waitForTask(doc(QStringLiteral("businesses/") + QLatin1String(id))
                            .set({ { QStringLiteral("ownerUid"), uid },
                                { QStringLiteral("businessName"), QString::fromUtf8(name) },
                                { QStringLiteral("businessCategory"), QStringLiteral("Retail") },
                                { QStringLiteral("city"), QStringLiteral("Arusha") } }));
        }
        // The last argument asks for a merge, so only the selection fields of the user document
        // are touched.
        waitForTask(doc(QStringLiteral("users/") + uid)
                        .set(BusinessEntries::selectionFields(selected), true));
    }
    ~BusinessCloud()
    {
        // Reverse of the construction order: the plugin sits on the clients' messenger and the
        // clients talk to the server. The directory is a member, so it is removed only after the
        // server has gone.
        storage.reset();
        clients.reset();
        server.reset();
    }

    DocumentReference doc(const QString& path) { return clients->documents().doc(path); }
    // The clients of this stand-in, for a container.
    std::vector<Override> overrides()
    {
        // Auth and messenger are passed as addresses into clients, not as copies.
        return { cloudAuthProvider.overrideWithValue(&clients->auth()),
            cloudDocumentsProvider.overrideWithValue(clients->documents()),
            secureStorageProvider.overrideWithValue(SecureStorageClient(&clients->messenger())) };
    }

    QTemporaryDir dir;
    std::unique_ptr<cloud::CloudServer> server;
    std::unique_ptr<CloudClientSet> clients;
    std::unique_ptr<plugins::SecureStoragePlugin> storage;
    QString uid;
};

} // namespace kivora::test
