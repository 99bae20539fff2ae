#pragma once

#include "method_channel.h"
#include "secret_store.h"

#include <QObject>

#include <memory>

namespace kivora::plugins {

// "kivora/secure_storage": read {key} → text or null; write {key, value}; delete {key};
// containsKey {key} → bool. Store failures answer an error with the store's code; no value
// is ever part of an error.
class SecureStoragePlugin final : public QObject {
    Q_OBJECT

public:
    SecureStoragePlugin(
        KivoraMessenger* messenger, std::unique_ptr<SecretStore> store, QObject* parent = nullptr);

private:
    std::unique_ptr<SecretStore> store_;
    MethodChannel channel_;
};

} // namespace kivora::plugins
