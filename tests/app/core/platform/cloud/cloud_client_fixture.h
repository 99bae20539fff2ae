#pragma once

#include "cloud_back_end.h"
#include "core/platform/cloud_app.h"
#include "core/platform/cloud_app_check.h"
#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_documents.h"
#include "core/services/app_functions.h"
#include "messenger.h"

#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

class QNetworkAccessManager;

namespace kivora::plugins::cloud {
class CloudContext;
class DocumentsClient;
} // namespace kivora::plugins::cloud

namespace kivora::test {

// One application instance as the program has it: an engine messenger with the four cloud
// plugins on it, and the application's typed clients over that messenger, pointed at a
// server at `base`.
class CloudClientSet {
public:
    // With `fixBackEnd` false the plugins choose the back end themselves, from the environment.
    explicit CloudClientSet(const QUrl& base, bool initialise = true, bool fixBackEnd = true);
    ~CloudClientSet();

    engine::Messenger& messenger() { return *messenger_; }
    CloudApp& app() { return *app_; }
    CloudAuth& auth() { return *auth_; }
    CloudDocuments& documents() { return *documents_; }
    CloudAppCheck& appCheck() { return *appCheck_; }
    // The plugins' side, for settings and clocks tests turn.
    plugins::cloud::CloudContext& context() { return *context_; }
    plugins::cloud::DocumentsClient& documentsClient() { return *documentsClient_; }

    // The server functions as the program reaches them through these clients (no app check
    // token), over `network`.
    AppFunctions functions(QNetworkAccessManager& network);

    // Signs up a new account (or signs in when it exists) and returns its uid.
    QString signIn(const QString& email, const QString& password = QStringLiteral("secret-pw-1"));

private:
    std::unique_ptr<QObject> owner_;
    std::unique_ptr<engine::Messenger> messenger_;
    std::unique_ptr<CloudApp> app_;
    std::unique_ptr<CloudAuth> auth_;
    std::unique_ptr<CloudDocuments> documents_;
    std::unique_ptr<CloudAppCheck> appCheck_;
    plugins::cloud::CloudContext* context_ = nullptr;
    plugins::cloud::DocumentsClient* documentsClient_ = nullptr;
};

// Runs the event loop until `done` holds or about five seconds pass; false on time-out.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30000);

} // namespace kivora::test
