#pragma once

#include "resource_path.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace kivora::cloud {

class SaleBudget;

// How one commit wrote a document's top-level fields: set (by value, mask or a whole
// replacement), or moved only by increments, whose sum is kept.
struct FieldWrites {
    bool whole = false; // replaced or deleted: every field that changed was set
    QSet<QString> set;
    QHash<QString, double> increments;

    bool onlyIncremented(const QString& field) const
    {
        return !whole && !set.contains(field) && increments.contains(field);
    }
};

// The commit being checked: what each document's writes were, and the pools of what the
// members' own sales may move.
struct CommitView {
    QHash<QString, FieldWrites> writes; // by document name
    SaleBudget* budget = nullptr;
};

// Who is asking: a verified uid and its account's e-mail, or nobody.
struct Caller {
    std::optional<QString> uid;
    QString email;
};

// The access rules of the document database, checked on every read and write:
// - users/{uid}/** only by that user;
// - a path that the collection table of access_rules.cpp does not name is refused;
// - workers/{uid} and websiteRequests/{uid} only by that user, a request's "uid" naming no one
//   else; users, workers and websiteRequests are never queried whole;
// - businesses/{id} and everything below it only by the owner (ownerUid equal to the caller) and
//   by active team members (an active pointer naming them, an active member record, and the
//   business document still there); a query of businesses must ask for ownerUid equal to the
//   caller, one of pendingInvites for ownerUid equal to the caller or phoneNumber equal to
//   the caller's phone; a query below a business needs its owner or an active member, and a
//   collection-group query a business the caller reads whole; a business is created only with the caller as ownerUid, and
//   ownerUid never changes; only the owner updates or deletes it; it is not created again while
//   documents of an earlier business of that id remain below it;
// - a member never writes a staff pointer document (businesses/{id}/staff/{uid}, the document
//   whose id is a uid that grants access), neither their own nor another's;
// - a staff document whose workerUid is the caller is readable by the caller, also without
//   membership (the server function ensureStaffPointer repairs a missing pointer);
// - the identity stamps createdBy, performedBy and recordedBy, when written, name the caller;
// - platform_config and lookups are read-only, readable by anyone;
// - master_categories and master_products are read-only to clients;
// - catalog_community_submissions/{id} is written only with submittedByUid equal to the caller,
//   submittedByBusinessId "" or a business of the caller, and status "pending" when created
//   (unchanged after); never deleted by a client;
// - only the owner writes staff/**, customRoles/** and the business's "staffCount"; members
//   never do, whatever their permissions, save the invited person's own acceptance below;
// - pendingInvites/{id} is created only by the owner of its "businessId" ("ownerUid" and
//   "invitedBy" both the caller) for that business's pending member record of the same phone;
//   the owner reads and updates it (its business, member, owner and inviter stay), the holder
//   of its phone (the caller whose e-mail is the phone's sign-in e-mail) reads it;
// - the holder may read the pending member record of their phone and, in their set-up commit,
//   activate it naming themselves as "workerUid", create their own pointer document with no
//   permission the record does not hold, and accept the invitation with "uid" themselves;
// - users/{uid} claims membership ("isTeamMember" true, a "memberId") only for a member record
//   of its "businessId" whose "workerUid" is the caller;
// - a member reads cash entries and daily reconciliations only with the cash-flow right, debts
//   and their payments only with a debt right, expenses only with the expense or reports right,
//   and cash accounts only with a right whose work moves money (get, list, query and listen
//   alike; see the member read table of access_rules.cpp);
// - a member whose record's "dataScope" is not "all" reads, updates and deletes expenses and
//   sales_invoices only where "createdBy" is the caller, creates them only as the caller and
//   never changes "createdBy": a query of them must filter on that;
// - a sync_ops marker is created only in a commit that also writes below its business (the
//   write it guards), deleted only by the account that created it (the server stamps it as
//   "createdBy") or the owner, never updated;
// - in the collections of the member write table of access_rules.cpp (stock; customers, their
//   payments and notes; sales and their payments, returns and receivables; debts and their
//   payments; expenses, their types and templates; cash accounts, cash entries and daily
//   reconciliations) a member creates, changes each field and deletes only with a right of their
//   role that the program checks for such a write;
// - a member whose only right over a sale's moves is to make sales moves what their own sales
//   move: stock down, a customer's balance up and an account's balance up by increments, never
//   by setting them, within what their sales (in the commit or pushed before it) sold, left
//   owing and took; one receivable and deposits that name their own sale; the payment of their
//   own sale and its receivable (a customer's balance down by what the commit's own payments
//   bring); a payment method's account activated with its opening count. Setting a balance,
//   paying or changing another's debt or sale and any other cash entry need the right that the
//   program checks for it;
// - an empty identity stamp names nobody and is accepted (save in own-scoped records).
class AccessRules {
public:
    // Reads a document's fields by full name; `before` is the state before the commit being
    // checked, `after` the state it would leave.
    using Reader = std::function<std::optional<QJsonObject>(const QString& name)>;
    // Whether documents lie below the document of that full name before the commit.
    using BelowCheck = std::function<bool(const QString& name)>;

    AccessRules(Reader before, Reader after, BelowCheck hasBelow = {})
        : before_(std::move(before))
        , after_(std::move(after))
        , hasBelow_(std::move(hasBelow))
    {
    }

    // The text a query requires of a top-level field by an equality filter, or none.
    using EqualFilter = std::function<std::optional<QString>(const QString& field)>;

    bool canRead(const Caller& caller, const ResourcePath& document) const;
    // Whether a query of the collection is allowed: decided from its path and filters alone,
    // never from what it would return, so an answer says nothing about other people's data.
    bool canReadCollection(
        const Caller& caller, const ResourcePath& collection, const EqualFilter& equalTo) const;
    // A query of every collection of that id below `parent`: only below a document the caller
    // reads whole.
    bool canReadCollectionGroup(
        const Caller& caller, const ResourcePath& parent, const QString& collectionId) const;
    bool canWrite(const Caller& caller, const ResourcePath& document,
        const std::optional<QJsonObject>& before, const std::optional<QJsonObject>& after) const;
    // The commit that canWrite checks; without one, writes are judged by their states alone
    // and no member's sale moves anything beyond their rights.
    void setCommit(const CommitView* commit) { commit_ = commit; }

    // The sign-in e-mail of a phone-and-PIN account: the number's digits, "@", the domain.
    static QString phoneHolderEmail(const QString& phone);

private:
    bool canUseBusiness(
        const QString& uid, const ResourcePath& root, const QString& businessId) const;
    bool isOwner(const QString& uid, const ResourcePath& root, const QString& businessId) const;
    bool isActiveMember(
        const QString& uid, const ResourcePath& root, const QString& businessId) const;
    bool isPhoneHolder(const Caller& caller, const std::optional<QJsonObject>& fields,
        const QString& phoneKey) const;
    bool isOwnScoped(const QString& uid, const ResourcePath& root, const QString& businessId) const;
    // The rights of the member's record, one bit per permission; none without a record.
    quint32 memberRights(const QString& uid, const ResourcePath& root, const QString& businessId) const;
    // Whether the caller's role reads the collection at these segments (owners read all).
    bool mayReadKind(const QString& uid, const ResourcePath& root, const QStringList& collection) const;
    bool canReadInvite(const Caller& caller, const ResourcePath& root,
        const std::optional<QJsonObject>& invite) const;
    bool canWriteInvite(const Caller& caller, const ResourcePath& root,
        const std::optional<QJsonObject>& before, const std::optional<QJsonObject>& after) const;
    bool canWriteUser(const QString& uid, const ResourcePath& root,
        const std::optional<QJsonObject>& before, const std::optional<QJsonObject>& after) const;
    bool canAcceptIntoStaff(const Caller& caller, const ResourcePath& root,
        const QString& businessId, const QString& id, const std::optional<QJsonObject>& before,
        const std::optional<QJsonObject>& after) const;
    bool canWriteSubmission(const QString& uid, const ResourcePath& root,
        const QStringList& segments, const std::optional<QJsonObject>& before,
        const std::optional<QJsonObject>& after) const;
    bool guardsAWrite(const ResourcePath& root, const QString& businessId) const;
    void addSalesOf(const QString& uid, const ResourcePath& root, const QString& businessId) const;
    bool sellerMay(const QString& uid, const ResourcePath& root, const ResourcePath& document,
        const std::optional<QJsonObject>& before, const std::optional<QJsonObject>& after,
        bool wholeRefused, const QStringList& refused) const;

    Reader before_;
    Reader after_;
    BelowCheck hasBelow_;
    const CommitView* commit_ = nullptr;
};

} // namespace kivora::cloud
