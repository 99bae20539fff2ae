#pragma once

#include <QtGlobal>

namespace kivora::cloud {

// How much one phone number, one client address and all strangers together may ask of the
// sign-in side in a window. Each limit passed is refused with the time left to wait.
struct SignInLimits {
    int messagesPerPhone = 5; // codes and links sent to one number
    int callsPerClient = 120; // sign-in function calls from one address
    int anonymousCalls = 1000; // sign-in function calls without a token, all addresses together
    int wrongPasswordsPerClient = 20; // wrong passwords from one address, over all accounts
    int signUpsPerClient = 20; // accounts made by sign-up from one address
    // Wrong passwords in a row for one account from one address before its waits begin, and
    // from all addresses together before the whole account waits.
    int failuresPerClientAccount = 5;
    int failuresPerAccount = 100;
    qint64 windowMs = 3600 * 1000;
    int hashThreads = 2; // workers that hash and check passwords, off the server thread
};

} // namespace kivora::cloud
