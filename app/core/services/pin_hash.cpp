/*
 * Turns a PIN into a self-describing Argon2id text and checks a PIN against one, and also
 * recognises and compares PINs kept as bare digits. The tasks copy their arguments to a pool
 * thread and run the blocking versions there. Those convert the PIN to UTF-8 and wipe that buffer
 * once libsodium is done with it.
 */
#include "core/services/pin_hash.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace kivora {

namespace {

// The static makes sodium_init run once, even with several worker threads arriving together. Its
// result is kept, so after a failed start each later call throws too.
void ensureSodium()
{
    static const int ready = sodium_init();
    if (ready < 0) {
        throw std::runtime_error("The password hashing library could not start.");
    }
}

} // namespace

QString PinHash::hashNow(const QString& pin)
{
    ensureSodium();
    QByteArray secret = pin.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc
        = crypto_pwhash_str(out, secret.constData(), static_cast<unsigned long long>(secret.size()),
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // Wiped before the result is looked at, so the buffer is cleared on the failure path as well.
    sodium_memzero(secret.data(), size_t(secret.size()));
    if (rc != 0) {
        throw std::runtime_error("The PIN could not be protected (out of memory).");
    }
    return QString::fromLatin1(out);
}

bool PinHash::verifyNow(const QString& pin, const QString& stored)
{
    if (!isHash(stored)) {
        return false;
    }
    ensureSodium();
    const QByteArray hashText = stored.toLatin1();
    QByteArray secret = pin.toUtf8();
    // The salt and limits are read from the stored text, so hashes made under other limits still
    // verify.
    const int rc = crypto_pwhash_str_verify(
        hashText.constData(), secret.constData(), static_cast<unsigned long long>(secret.size()));
    sodium_memzero(secret.data(), size_t(secret.size()));
    return rc == 0;
}

QCoro::Task<QString> PinHash::hash(QString pin)
{
    // Named before the await (GCC 12 mishandles awaited temporaries).
    QFuture<QString> work = QtConcurrent::run([pin] { return hashNow(pin); });
    const QString result = co_await work;
    co_return result;
}

QCoro::Task<bool> PinHash::verify(QString pin, QString stored)
{
    QFuture<bool> work = QtConcurrent::run([pin, stored] { return verifyNow(pin, stored); });
    const bool result = co_await work;
    co_return result;
}

bool PinHash::isHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool PinHash::isLegacyDigits(const QString& stored)
{
    // all_of is true for an empty range, so without this test an empty text would pass as a PIN.
    if (stored.isEmpty()) {
        return false;
    }
    return std::all_of(stored.cbegin(), stored.cend(),
        [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

bool PinHash::equalDigits(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // The length of a PIN is no secret worth hiding; its digits are.
    if (x.size() != y.size()) {
        return false;
    }
    // sodium_memcmp takes one length for both buffers, hence the size test before it.
    ensureSodium();
    return sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

} // namespace kivora
