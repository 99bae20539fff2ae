#pragma once

#include "cloud_server.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kivora::cloud::testing {

struct Reply {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
    QString errorStatus() const
    {
        return object()
            .value(QStringLiteral("error"))
            .toObject()
            .value(QStringLiteral("status"))
            .toString();
    }
    QString errorMessage() const
    {
        return object()
            .value(QStringLiteral("error"))
            .toObject()
            .value(QStringLiteral("message"))
            .toString();
    }
};

struct Session {
    QString uid;
    QByteArray idToken;
    QString refreshToken;
};

// A server on a free port in a fresh folder, and a blocking HTTP client for it.
class CloudFixture : public ::testing::Test {
protected:
    static constexpr const char* kProject = "demo";

    void SetUp() override;
    void TearDown() override;
    // Lets a test change the server's options before it starts.
    virtual void configure(CloudServerOptions&) { }

    Reply send(const QByteArray& method, const QString& path, const QByteArray& body = {},
        const QByteArray& token = {}, const QList<QPair<QByteArray, QByteArray>>& headers = {});
    Reply post(const QString& path, const QJsonObject& body, const QByteArray& token = {});

    Session signUp(const QString& email, const QString& password = QStringLiteral("secret123"));
    // Signed in as the holder of `phone`: phone accounts come from the server's verification
    // step, not from a client sign-up.
    Session phoneAccount(const QString& phone);
    QString docName(const QString& relative) const;
    QString docsPath(
        const QString& suffix = {}) const; // /v1/projects/demo/databases/(default)/documents...
    Reply commit(const QJsonArray& writes, const QByteArray& token);
    Reply setDocument(const QString& relative, const QJsonObject& fields, const QByteArray& token);
    Reply getDocument(const QString& relative, const QByteArray& token);
    Reply runQuery(
        const QString& parentRelative, const QJsonObject& structuredQuery, const QByteArray& token);

    QTemporaryDir dir_;
    std::unique_ptr<CloudServer> server_;
    QNetworkAccessManager nam_;
};

// Builders for REST values.
QJsonObject str(const QString& s);
QJsonObject num(qint64 i);
QJsonObject dbl(double d);
QJsonObject ts(const QString& rfc3339);

} // namespace kivora::cloud::testing
