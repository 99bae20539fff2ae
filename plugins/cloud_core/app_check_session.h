#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace kivora::plugins::cloud {

class CloudContext;

// App check tokens for the running application, exchanged from the configured debug token and
// cached until shortly before they expire.
class AppCheckSession : public QObject {
    Q_OBJECT
public:
    explicit AppCheckSession(CloudContext& context, QObject* parent = nullptr);

    // Throws CloudError when no token can be had.
    QCoro::Task<QString> token(bool forceRefresh);

private:
    CloudContext& context_;
    QString token_;
    qint64 expiresAt_ = 0;
};

} // namespace kivora::plugins::cloud
