#pragma once

#include <QtGlobal>

namespace kivora::cloud {

// How much one phone number, one client address, one account and everybody together may ask
// of the sign-in side in a window. Each limit passed is refused with the time left to wait.
struct SignInLimits {
    int messagesPerPhone = 5; // codes and links sent to one number
    int callsPerClient = 120; // sign-in function calls from one address
    int callsPerAccount = 120; // sign-in function calls of one signed-in account, all addresses
    // Sign-in function calls of everybody together: only a breaker, far above what a dozen
    // addresses reach, and never what stops a code or a link sent to a phone's own holder.
    int callsInAll = 50000;
    int wrongPasswordsPerClient = 20; // wrong passwords from one address, over all accounts
    int signUpsPerClient = 20; // accounts made by sign-up from one address
    // Wrong passwords in a row for one account from one address before its waits begin, and
    // from addresses that never signed in to it (within knownClientDays) together before they
    // all wait; an address the account signed in from keeps only its own count.
    int failuresPerClientAccount = 5;
    int failuresPerAccount = 100;
    int knownClientDays = 30;
    qint64 windowMs = 3600 * 1000;
    int hashThreads = 2; // workers that hash and check passwords, off the server thread
};

} // namespace kivora::cloud
