/*
 * Fills in the texts a receipt needs besides the sale, layering sources so that a later one
 * overwrites an earlier one. load starts from fixed defaults, adds the signed-in name and the
 * cached profile, and stops there when offline. Online it goes on to the user document, then the
 * staff list if the printed name is still the default, and last the business document.
 * findBusiness picks the matching entry of a profile and readBusiness copies it into the shared
 * map. Each cloud read passes through bounded, so a slow or failed one leaves the map as it was.
 */
#include "features/sales/data/receipt_meta.h"

#include "core/platform/query_snapshot.h"
#include "core/utils/cloud_value.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

QString textOf(const QVariantMap& m, const char* key)
{
    const QVariant v = m.value(QLatin1String(key));
    return CloudValue::isPresent(v) ? CloudValue::text(v).trimmed() : QString();
}

QString firstOf(const QVariantMap& m, const char* a, const char* b)
{
    const QString first = textOf(m, a);
    return first.isEmpty() ? textOf(m, b) : first;
}

// The task's value, or none when it fails or takes longer than the limit.
template <class T> QCoro::Task<std::optional<T>> bounded(QCoro::Task<T> task, int timeoutMs)
{
    // Both results live on the heap because the inner task may still be running when the limit
    // passes. It then writes into memory it shares, not into a finished coroutine's frame.
    auto result = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing on purpose: parameters are kept in the coroutine's own frame,
    // while captures would go away with the lambda object when bounded returns.
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> out,
                      std::shared_ptr<bool> finished) -> QCoro::Task<> {
        // An error leaves the value empty but still sets the flag, so a failed read ends the wait
        // at the next tick instead of using up the whole limit.
        try {
            *out = co_await std::move(inner);
        } catch (...) {
        }
        *finished = true;
    };
    runner(std::move(task), result, done);
    QTimer timer;
    timer.setSingleShot(true);
    QTimer poll;
    poll.setInterval(20);
    timer.start(timeoutMs);
    poll.start();
    // The flag is looked at every 20 ms, so a result can be noticed about that much late. The flag
    // is tested again after the loop, so a value arriving on the last tick still counts.
    while (!*done && timer.isActive())
        co_await qCoro(&poll).waitForTimeout();
    co_return *done ? *result : std::nullopt;
}

} // namespace

void ReceiptMeta::readBusiness(QVariantMap& meta, const QVariantMap& entry)
{
    const QString name = firstOf(entry, "businessName", "name");
    if (!name.isEmpty())
        meta.insert(u"businessName"_s, name);
    meta.insert(u"businessPhone"_s, firstOf(entry, "phone", "businessPhone"));
    meta.insert(u"businessEmail"_s, firstOf(entry, "email", "businessEmail"));
    meta.insert(u"businessLogoUrl"_s, textOf(entry, "logoUrl"));
    QStringList address;
    // Empty parts are left out so that no stray comma appears: "A" and "B" give "A, B", and "B"
    // alone gives "B".
    for (const QString& part : { textOf(entry, "district"), firstOf(entry, "city", "placeOfBusiness") })
        if (!part.isEmpty())
            address << part;
    meta.insert(u"businessAddress"_s, address.join(u", "_s));
}

std::optional<QVariantMap> ReceiptMeta::findBusiness(
    const QVariantMap& profile, const QString& businessId, bool named)
{
    // The empty id must be refused here, as textOf gives an empty string for an entry without "id"
    // and the two would match.
    if (businessId.isEmpty() || !CloudValue::isList(profile.value(u"businesses"_s)))
        return std::nullopt;
    for (const QVariant& entry : CloudValue::toList(profile.value(u"businesses"_s))) {
        if (!CloudValue::isMap(entry))
            continue;
        const QVariantMap m = CloudValue::toMap(entry);
        if (textOf(m, "id") != businessId)
            continue;
        // The search goes on after a nameless match, so a later entry with the same id and a name
        // can still be found.
        if (named && firstOf(m, "businessName", "name").isEmpty())
            continue;
        return m;
    }
    return std::nullopt;
}

QString ReceiptMeta::personName(const QVariantMap& user)
{
    // The first key present ends the search, even if its trimmed text is empty; load then keeps
    // the name it already has.
    for (const char* key : { "displayName", "name" })
        if (CloudValue::isPresent(user.value(QLatin1String(key))))
            return CloudValue::text(user.value(QLatin1String(key))).trimmed();
    QStringList parts;
    for (const char* key : { "firstName", "lastName" })
        if (const QString part = textOf(user, key); !part.isEmpty())
            parts << part;
    return parts.join(u' ');
}

QCoro::Task<QVariantMap> ReceiptMeta::load(Sources s, QString businessId, QString createdByUid)
{
    QVariantMap meta { { u"businessName"_s, u"Business"_s }, { u"printedBy"_s, u"User"_s },
        { u"businessPhone"_s, QString() }, { u"businessEmail"_s, QString() },
        { u"businessAddress"_s, QString() }, { u"businessLogoUrl"_s, QString() } };
    const QString recorder = createdByUid.trimmed().isEmpty() ? s.signedInUid : createdByUid.trimmed();
    if (!s.signedInUid.isEmpty() && recorder == s.signedInUid && !s.signedInDisplayName.trimmed().isEmpty())
        meta.insert(u"printedBy"_s, s.signedInDisplayName.trimmed());
    // A nameless cached entry is accepted, since readBusiness then keeps the default name and
    // still takes the contact details.
    if (s.cachedProfile)
        if (const auto entry = findBusiness(*s.cachedProfile, businessId, false))
            readBusiness(meta, *entry);
    if (!s.online || recorder.isEmpty())
        co_return meta;

    if (const auto user = co_await bounded(s.cloud.doc(u"users/"_s + recorder).get(), s.readTimeoutMs);
        user && user->exists()) {
        const QString name = personName(user->data());
        if (!name.isEmpty())
            meta.insert(u"printedBy"_s, name);
        // Another person's profile is not used for business details. A name is required here so
        // that a bare entry cannot blank out what the cache supplied.
        if (recorder == s.signedInUid)
            if (const auto entry = findBusiness(user->data(), businessId, true))
                readBusiness(meta, *entry);
    }
    if (meta.value(u"printedBy"_s).toString() == "User"_L1 && !businessId.isEmpty()) {
        const auto staff = co_await bounded(s.cloud.collection(u"businesses/"_s + businessId + u"/staff"_s)
                                                .whereEqualTo(u"workerUid"_s, recorder)
                                                .limit(3)
                                                .get(),
            s.readTimeoutMs);
        if (staff)
            for (const DocumentSnapshot& d : staff->docs())
                if (const QString name = textOf(d.data(), "name"); !name.isEmpty()) {
                    meta.insert(u"printedBy"_s, name);
                    break;
                }
    }
    // Read last so that its details win over both profiles. The reads run one after another: at
    // the default 3000 ms, three that hang hold the receipt up for about nine seconds.
    if (!businessId.isEmpty())
        if (const auto business = co_await bounded(s.cloud.doc(u"businesses/"_s + businessId).get(), s.readTimeoutMs);
            business && business->exists())
            readBusiness(meta, business->data());
    co_return meta;
}

} // namespace kivora
