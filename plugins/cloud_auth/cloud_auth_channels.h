#pragma once

#include "kivora/engine.h"

#include <QObject>

namespace kivora::plugins::cloud {

// The authentication channels: currentUser, signInWithEmailAndPassword,
// createUserWithEmailAndPassword, updatePassword, reauthenticate, getIdToken {forceRefresh} and
// signOut; and
// the sign-in state stream, which sends the current user (or null) at once and after every
// change.
void registerCloudAuthChannels(KivoraMessenger* messenger, QObject* owner);

} // namespace kivora::plugins::cloud
