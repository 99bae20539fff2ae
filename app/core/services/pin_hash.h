#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace kivora {

// The app-lock PIN is kept as an Argon2id hash (salted, costly to guess). Hashing and checking
// take a noticeable moment, so the tasks run them on a worker thread.
struct PinHash {
    // The stored form of `pin`: the "$argon2id$..." text with its salt and limits.
    static QCoro::Task<QString> hash(QString pin);
    // Whether `pin` matches `stored`; a stored form that is not a hash never matches.
    static QCoro::Task<bool> verify(QString pin, QString stored);

    // The same on the calling thread (for the benchmark and for the tasks above).
    static QString hashNow(const QString& pin);
    static bool verifyNow(const QString& pin, const QString& stored);

    static bool isHash(const QString& stored);
    // A PIN kept as its digits by an older version.
    static bool isLegacyDigits(const QString& stored);
    // Constant-time comparison of two texts of digits.
    static bool equalDigits(const QString& a, const QString& b);
};

} // namespace kivora
