#include "access_rules.h"

#include "firestore_value.h"
#include "phone/phone_number_utils.h"
#include "sale_budget.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace kivora::cloud {

namespace {

// Every collection a client may reach, with its rule; a path no line names is refused for
// reads, queries and writes. "*" stands for one id, "**" for anything below.
enum class Rule {
    Public, // read by anyone, written by no client
    Catalog, // read when signed in, written by no client
    Submission, // written only as the submitter of a "pending" entry, never deleted
    Self, // only the user whose uid is the document id; no query of the top-level collection
    Invite, // the owner of its business, and the holder of its phone
    Business, // the owner writes; the owner and active members read; queried by ownerUid
    Team, // the owner writes (the invited person accepts); members read
    Roles, // the owner writes; members read
    Record, // members read and write
    OwnRecord, // like Record, but a member limited to their own work reaches only theirs
    Marker, // members create and delete, never update
    AuditLog, // the owner reads; active members add entries stamped as theirs; never changed
};

struct CollectionRule {
    const char* path;
    Rule rule;
};

const CollectionRule kCollections[] = {
    { "users/**", Rule::Self },
    { "workers", Rule::Self },
    { "websiteRequests", Rule::Self },
    { "platform_config", Rule::Public },
    { "lookups", Rule::Public },
    { "master_categories", Rule::Catalog },
    { "master_products", Rule::Catalog },
    { "catalog_community_submissions", Rule::Submission },
    { "pendingInvites", Rule::Invite },
    { "businesses", Rule::Business },
    { "businesses/*/staff", Rule::Team },
    { "businesses/*/customRoles", Rule::Roles },
    { "businesses/*/sales_invoices", Rule::OwnRecord },
    { "businesses/*/expenses", Rule::OwnRecord },
    { "businesses/*/customers", Rule::Record },
    { "businesses/*/customers/*/payments", Rule::Record },
    { "businesses/*/customers/*/notes", Rule::Record },
    { "businesses/*/debts", Rule::Record },
    { "businesses/*/debts/*/payments", Rule::Record },
    { "businesses/*/inventory_items", Rule::Record },
    { "businesses/*/expense_categories", Rule::Record },
    { "businesses/*/expense_templates", Rule::Record },
    { "businesses/*/cash_accounts", Rule::Record },
    { "businesses/*/cash_transactions", Rule::Record },
    { "businesses/*/daily_reconciliations", Rule::Record },
    { "businesses/*/receivables", Rule::Record },
    { "businesses/*/invoice_payments", Rule::Record },
    { "businesses/*/credit_notes", Rule::Record },
    { "businesses/*/invoice_finalisations", Rule::Record },
    { "businesses/*/invoice_cancellations", Rule::Record },
    { "businesses/*/audit_logs", Rule::AuditLog },
    { "businesses/*/sync_ops", Rule::Marker },
};

// What a member's role lets them write, by the permissions the program checks before each of
// its operations; the owner holds them all. A collection named here takes its writes only from
// a member holding one of the rights of that kind of write; one not named here takes any
// active member's (its collection rule above still applies to both).
enum Right : quint32 {
    ViewSales = 1u << 0,
    CreateSale = 1u << 1,
    EditSale = 1u << 2,
    DeleteSale = 1u << 3,
    ApplyDiscount = 1u << 4,
    IssueRefund = 1u << 5,
    ViewInventory = 1u << 6,
    AddStock = 1u << 7,
    EditStock = 1u << 8,
    AdjustStock = 1u << 9,
    DeleteStock = 1u << 10,
    ViewFinancialReports = 1u << 11,
    ManageExpenses = 1u << 12,
    ViewCashFlow = 1u << 13,
    ViewCustomers = 1u << 14,
    ManageCustomers = 1u << 15,
    GrantCredit = 1u << 16,
    ViewDebt = 1u << 17,
    ManageDebt = 1u << 18,
    WriteOffDebt = 1u << 19,
    ManageTeam = 1u << 20,
    ExportData = 1u << 21,
};
using Rights = quint32;

// In the order of the bits above; a record names them by these texts.
const char* const kRightNames[] = { "viewSales", "createSale", "editSale", "deleteSale",
    "applyDiscount", "issueRefund", "viewInventory", "addStock", "editStock", "adjustStock",
    "deleteStock", "viewFinancialReports", "manageExpenses", "viewCashFlow", "viewCustomers",
    "manageCustomers", "grantCredit", "viewDebt", "manageDebt", "writeOffDebt", "manageTeam",
    "exportData" };
constexpr Rights kAllRights = (1u << std::size(kRightNames)) - 1;
// A field that every writer of the collection touches (a time stamp).
constexpr Rights kAnyWriter = kAllRights;

// The rights of each named role, as the program grants them; "custom" names its own list.
struct RoleRights {
    const char* role;
    Rights rights;
};
const RoleRights kRoles[] = {
    { "owner", kAllRights },
    { "manager", kAllRights & ~Rights(ManageTeam) },
    { "accountant",
        ViewSales | ViewInventory | ViewFinancialReports | ManageExpenses | ViewCashFlow
            | ViewCustomers | ViewDebt | ManageDebt | WriteOffDebt | ExportData },
    { "cashier", ViewSales | CreateSale | ApplyDiscount | ViewInventory | ViewCustomers },
    { "stockClerk", ViewInventory | AddStock | EditStock | AdjustStock },
};

// Fields that other rights than the collection's update right change, and those rights (a
// field named here is changed by them alone).
struct FieldRights {
    const char* fields; // space-separated
    Rights rights;
    Rights toBlank = 0; // these also may set the field blank (clear a flag, say)
    Rights onCreate = 0; // these also may write it in a document they create
};

struct WriteRights {
    const char* collection;
    Rights create;
    Rights update; // any field no group below names
    Rights remove;
    std::vector<FieldRights> fields;
};

// Stock moves with every sale, edit, deletion, return, delivery and production run; a delivery
// also reprices. A balance moves with sales, their edits, deletions and returns, debts, debt
// write-offs and the customer's payments; a customer is also added from the pickers of the
// sale, invoice, debt, expense and product forms. A sale's payment is taken by its seller or
// editor, a return by a refund holder. A debt is opened by a sale or invoice on credit, and by
// an expense or a delivery bought on credit; paid down by its manager, a debt viewer taking the
// customer's payment, a sale's payment or a return; written off; deleted with its sale. Money
// moves through an account with every sale, edit, deletion and return, debt and customer
// payment, expense and cash entry; a payment method's account is activated from the payment
// pickers of those forms, also over a copy that another device activated or the owner removed.
// A customer's payment and reminder notes are recorded by those who see the balances.
// The moves of a new sale and of its own payment are not here: a seller makes them only as
// their sales bound them (sellerMay).
const std::vector<WriteRights>& memberWrites()
{
    constexpr Rights moveMoney = EditSale | DeleteSale | IssueRefund | ManageDebt | ViewDebt
        | ManageExpenses | ViewCashFlow;
    constexpr Rights activateAccount
        = CreateSale | EditSale | ManageDebt | ViewDebt | ManageExpenses | ViewCashFlow;
    constexpr Rights openDebt = EditSale | ManageDebt | ManageExpenses;
    constexpr Rights payDebt = EditSale | IssueRefund | ManageDebt | ViewDebt;
    static const std::vector<WriteRights> table {
        { "businesses/*/inventory_items", AddStock, EditStock, DeleteStock,
            { { "currentStock stock",
                  EditSale | DeleteSale | IssueRefund | AddStock | EditStock | AdjustStock },
                { "costPrice buyingPrice unitPrice sellingPrice", AddStock | EditStock },
                { "updatedAt", kAnyWriter } } },
        { "businesses/*/customers",
            ManageCustomers | CreateSale | EditSale | ManageDebt | ManageExpenses | AddStock
                | EditStock,
            ManageCustomers, ManageCustomers,
            { { "balance",
                  EditSale | DeleteSale | IssueRefund | ManageDebt | WriteOffDebt | ViewDebt
                      | GrantCredit | ManageCustomers },
                { "creditLimit", GrantCredit }, { "tags", ViewCustomers | ManageCustomers },
                { "updatedAt lastTransactionDate", kAnyWriter } } },
        { "businesses/*/sales_invoices", CreateSale, EditSale, DeleteSale,
            { { "status amountPaid paymentMethod paymentAccountId paidAt", EditSale },
                { "hasReturn creditNoteNumber returnedAmount", IssueRefund },
                { "discountAmount", ApplyDiscount | EditSale },
                { "updatedAt", kAnyWriter } } },
        { "businesses/*/invoice_payments", CreateSale | EditSale, 0, 0, {} },
        { "businesses/*/receivables", EditSale, CreateSale | EditSale, 0, {} },
        { "businesses/*/credit_notes", IssueRefund, 0, 0, {} },
        { "businesses/*/invoice_finalisations", EditSale, 0, 0, {} },
        { "businesses/*/invoice_cancellations", EditSale, 0, 0, {} },
        { "businesses/*/debts", openDebt, payDebt | WriteOffDebt, DeleteSale | EditSale | ManageDebt,
            { { "paidAmount", payDebt, 0, openDebt }, { "status", payDebt | WriteOffDebt, 0, openDebt },
                { "isWrittenOff writeOffReason writtenOffBy writtenOffAt", WriteOffDebt, 0, openDebt },
                { "originalAmount type partyId partyName partyPhone invoiceRef dueDate note "
                  "interestRatePercent interestPeriod interestType loanDate",
                    EditSale | ManageDebt, 0, openDebt },
                { "updatedAt", kAnyWriter } } },
        { "businesses/*/debts/*/payments", payDebt, payDebt, DeleteSale | EditSale | ManageDebt, {} },
        { "businesses/*/customers/*/payments", ViewDebt, 0, 0, {} },
        { "businesses/*/customers/*/notes", ViewDebt, 0, 0, {} },
        { "businesses/*/cash_accounts", activateAccount, ViewCashFlow, ViewCashFlow,
            { { "balance", moveMoney }, { "createdAt accountNumber", activateAccount },
                { "isDeleted lastReconciled", ViewCashFlow, activateAccount },
                { "updatedAt", kAnyWriter } } },
        { "businesses/*/cash_transactions", moveMoney, 0, 0, {} },
        { "businesses/*/daily_reconciliations", ViewCashFlow, ViewCashFlow, 0, {} },
        { "businesses/*/expenses", ManageExpenses, ManageExpenses, ManageExpenses, {} },
        { "businesses/*/expense_categories", ManageExpenses, ManageExpenses, ManageExpenses, {} },
        { "businesses/*/expense_templates", ManageExpenses, ManageExpenses, ManageExpenses, {} },
    };
    return table;
}

bool matches(const QStringList& pattern, const QStringList& collection)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1String("**"))
            return true;
        if (i >= collection.size() || (pattern[i] != QLatin1String("*") && pattern[i] != collection[i]))
            return false;
    }
    return pattern.size() == collection.size();
}

// The rule of the collection at these segments (an odd count), or none.
std::optional<Rule> ruleOf(const QStringList& collection)
{
    static const std::vector<std::pair<QStringList, Rule>> table = [] {
        std::vector<std::pair<QStringList, Rule>> out;
        for (const CollectionRule& c : kCollections)
            out.emplace_back(QString::fromLatin1(c.path).split(QLatin1Char('/')), c.rule);
        return out;
    }();
    for (const auto& [pattern, rule] : table) {
        if (matches(pattern, collection))
            return rule;
    }
    return std::nullopt;
}

// The rule of the collection holding the document at these segments (an even count).
std::optional<Rule> ruleOfDocument(const QStringList& document)
{
    if (document.size() < 2 || document.size() % 2 != 0)
        return std::nullopt;
    return ruleOf(document.mid(0, document.size() - 1));
}


const QString kUsers = QStringLiteral("users");
const QString kBusinesses = QStringLiteral("businesses");
const QString kStaff = QStringLiteral("staff");
const QString kOwnerUid = QStringLiteral("ownerUid");

std::optional<QString> stringField(const std::optional<QJsonObject>& fields, const QString& key)
{
    if (!fields) {
        return std::nullopt;
    }
    const QJsonObject v = fields->value(key).toObject();
    if (!v.contains(QStringLiteral("stringValue"))) {
        return std::nullopt;
    }
    return value::toString(v);
}

bool sameField(
    const std::optional<QJsonObject>& a, const std::optional<QJsonObject>& b, const QString& key)
{
    const QJsonValue x = a ? a->value(key) : QJsonValue(QJsonValue::Undefined);
    const QJsonValue y = b ? b->value(key) : QJsonValue(QJsonValue::Undefined);
    return x == y;
}

bool isActive(const std::optional<QJsonObject>& fields)
{
    return stringField(fields, QStringLiteral("status")) == QStringLiteral("active");
}

const QString kInvites = QStringLiteral("pendingInvites");
const QString kCustomRoles = QStringLiteral("customRoles");
const QString kWorkerUid = QStringLiteral("workerUid");
const QString kMemberId = QStringLiteral("memberId");
const QString kStatus = QStringLiteral("status");
const QString kCreatedBy = QStringLiteral("createdBy");

bool hasStatus(const std::optional<QJsonObject>& fields, const char* status)
{
    return stringField(fields, kStatus) == QLatin1String(status);
}

// Whether the keys that differ between the two states are all among `allowed`.
bool changesOnly(const std::optional<QJsonObject>& before, const std::optional<QJsonObject>& after,
    const QStringList& allowed)
{
    QStringList keys = before ? before->keys() : QStringList();
    if (after)
        keys += after->keys();
    for (const QString& key : keys) {
        if (!allowed.contains(key) && !sameField(before, after, key))
            return false;
    }
    return true;
}

bool trueField(const std::optional<QJsonObject>& fields, const QString& key)
{
    return fields && fields->value(key).toObject().value(QStringLiteral("booleanValue")).toBool();
}

QStringList textList(const std::optional<QJsonObject>& fields, const QString& key)
{
    QStringList out;
    if (!fields)
        return out;
    const QJsonArray values = fields->value(key)
                                  .toObject()
                                  .value(QStringLiteral("arrayValue"))
                                  .toObject()
                                  .value(QStringLiteral("values"))
                                  .toArray();
    for (const QJsonValue& v : values) {
        if (v.toObject().contains(QStringLiteral("stringValue")))
            out.append(value::toString(v.toObject()));
    }
    return out;
}

// What a member must hold to read a collection below a business: any one of the rights named,
// as the program's pull narrows itself; a collection not named here is read by every active
// member. Cash accounts stay readable to those whose work moves money into or out of one
// (a sale's and a refund's payment chips need their ids, names and kinds).
struct ReadRights {
    const char* collection;
    Rights any;
};
const ReadRights kMemberReads[] = {
    { "businesses/*/cash_transactions", ViewCashFlow },
    { "businesses/*/daily_reconciliations", ViewCashFlow },
    { "businesses/*/cash_accounts",
        ViewCashFlow | CreateSale | IssueRefund | ManageExpenses | ManageDebt },
    { "businesses/*/debts", ViewDebt | ManageDebt | WriteOffDebt },
    { "businesses/*/debts/*/payments", ViewDebt | ManageDebt | WriteOffDebt },
    { "businesses/*/expenses", ManageExpenses | ViewFinancialReports },
};

// The rights one of which reads the collection, or none when membership alone does.
std::optional<Rights> readRightsOf(const QStringList& collection)
{
    for (const ReadRights& r : kMemberReads) {
        if (matches(QString::fromLatin1(r.collection).split(QLatin1Char('/')), collection))
            return r.any;
    }
    return std::nullopt;
}

const WriteRights* writeRightsOf(const QStringList& collection)
{
    for (const WriteRights& w : memberWrites()) {
        if (matches(QString::fromLatin1(w.collection).split(QLatin1Char('/')), collection))
            return &w;
    }
    return nullptr;
}

Rights rightsNamed(const QStringList& names)
{
    Rights out = 0;
    for (qsizetype i = 0; i < qsizetype(std::size(kRightNames)); ++i) {
        if (names.contains(QLatin1String(kRightNames[i])))
            out |= 1u << i;
    }
    return out;
}

// What a member record grants: its named role's rights, or for a custom role its own list (a
// record with neither role nor custom list, its permissions list).
Rights rightsOfRecord(const std::optional<QJsonObject>& record)
{
    if (!record)
        return 0;
    const auto role = stringField(record, QStringLiteral("role"));
    for (const RoleRights& r : kRoles) {
        if (role == QLatin1String(r.role))
            return r.rights;
    }
    const QString custom = QStringLiteral("customPermissions");
    return rightsNamed(textList(record, record->contains(custom) ? custom : QStringLiteral("permissions")));
}

// Whether two stored values are the same, a number the same whether written whole or not.
bool sameValue(const QJsonValue& a, const QJsonValue& b)
{
    if (a == b)
        return true;
    const auto number = [](const QJsonValue& v) -> std::optional<double> {
        const QJsonObject o = v.toObject();
        if (o.size() != 1)
            return std::nullopt;
        if (o.contains(QStringLiteral("doubleValue")))
            return o.value(QStringLiteral("doubleValue")).toDouble();
        if (o.contains(QStringLiteral("integerValue"))) {
            const QJsonValue i = o.value(QStringLiteral("integerValue"));
            return i.isString() ? i.toString().toDouble() : i.toDouble();
        }
        return std::nullopt;
    };
    const auto x = number(a);
    const auto y = number(b);
    return x && y && *x == *y;
}

// A value that says nothing: absent, null, zero, false, "" or an empty list or map.
bool isBlank(const QJsonValue& v)
{
    if (v.isUndefined())
        return true;
    const QJsonObject o = v.toObject();
    if (o.contains(QStringLiteral("nullValue")))
        return true;
    if (o.contains(QStringLiteral("booleanValue")))
        return !o.value(QStringLiteral("booleanValue")).toBool();
    if (o.contains(QStringLiteral("stringValue")))
        return o.value(QStringLiteral("stringValue")).toString().isEmpty();
    if (o.contains(QStringLiteral("arrayValue")))
        return o.value(QStringLiteral("arrayValue")).toObject().value(QStringLiteral("values")).toArray().isEmpty();
    if (o.contains(QStringLiteral("mapValue")))
        return o.value(QStringLiteral("mapValue")).toObject().value(QStringLiteral("fields")).toObject().isEmpty();
    return sameValue(v, QJsonObject { { QStringLiteral("integerValue"), QStringLiteral("0") } });
}

// The rights that may write this value into this field of the collection; `otherwise` for a
// field no group names.
Rights rightsOfField(const WriteRights& w, const QString& field, const QJsonValue& value,
    Rights otherwise, bool creating = false)
{
    for (const FieldRights& group : w.fields) {
        if (QString::fromLatin1(group.fields).split(QLatin1Char(' ')).contains(field))
            return group.rights | (isBlank(value) ? group.toBlank : 0)
                | (creating ? group.onCreate : 0);
    }
    return otherwise;
}

// Whether a member holding `held` may make this write in a collection of the table: a create
// needs a create right and leaves blank the fields the member may not change; an update changes
// only fields the member's rights reach; a delete needs a delete right. `refused` gets the
// fields their rights do not reach; it stays empty when the create or delete itself is refused.
bool mayWriteWith(Rights held, const WriteRights& w, const std::optional<QJsonObject>& before,
    const std::optional<QJsonObject>& after, QStringList& refused)
{
    if (!after)
        return (held & w.remove) != 0;
    if (!before) {
        if ((held & w.create) == 0)
            return false;
        for (auto it = after->begin(); it != after->end(); ++it) {
            if ((held & rightsOfField(w, it.key(), it.value(), w.create, true)) == 0
                && !isBlank(it.value()))
                refused.append(it.key());
        }
        return refused.isEmpty();
    }
    for (const QString& key : before->keys() + after->keys()) {
        const QJsonValue was = before->value(key);
        const QJsonValue is = after->value(key);
        // A full save brings blank fields an older copy lacked: no change.
        const bool changed = !sameValue(was, is) && !(was.isUndefined() && isBlank(is));
        if (changed && (held & rightsOfField(w, key, is, w.update)) == 0 && !refused.contains(key))
            refused.append(key);
    }
    return refused.isEmpty();
}

std::optional<double> numberField(const std::optional<QJsonObject>& fields, const QString& key)
{
    if (!fields)
        return std::nullopt;
    const QJsonObject v = fields->value(key).toObject();
    if (v.contains(QStringLiteral("doubleValue")))
        return v.value(QStringLiteral("doubleValue")).toDouble();
    if (v.contains(QStringLiteral("integerValue"))) {
        const QJsonValue i = v.value(QStringLiteral("integerValue"));
        return i.isString() ? i.toString().toDouble() : i.toDouble();
    }
    return std::nullopt;
}

// The first of the fields that holds a number, else 0.
double firstNumber(const std::optional<QJsonObject>& fields, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (const auto n = numberField(fields, QLatin1String(key)))
            return *n;
    }
    return 0;
}

QString firstText(const std::optional<QJsonObject>& fields, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (const auto t = stringField(fields, QLatin1String(key)); t && !t->trimmed().isEmpty())
            return t->trimmed();
    }
    return {};
}

constexpr double kMoneySlack = 0.005;

} // namespace

QString AccessRules::phoneHolderEmail(const QString& phone)
{
    return PhoneNumberUtils::authEmail(phone);
}

bool AccessRules::isPhoneHolder(
    const Caller& caller, const std::optional<QJsonObject>& fields, const QString& phoneKey) const
{
    const auto phone = stringField(fields, phoneKey);
    return caller.uid && phone && !phone->trimmed().isEmpty() && !caller.email.isEmpty()
        && caller.email.compare(phoneHolderEmail(*phone), Qt::CaseInsensitive) == 0;
}

bool AccessRules::isOwnScoped(
    const QString& uid, const ResourcePath& root, const QString& businessId) const
{
    if (isOwner(uid, root, businessId))
        return false;
    const ResourcePath staff = root.child(kBusinesses).child(businessId).child(kStaff);
    const auto memberId = stringField(before_(staff.child(uid).name()), kMemberId);
    if (!memberId || !isValidSegment(*memberId) || *memberId == uid)
        return true; // no record to read a scope from: the narrower one
    const auto member = before_(staff.child(*memberId).name());
    if (!member)
        return true;
    const QJsonValue scope = member->value(QStringLiteral("dataScope"));
    if (scope.isUndefined())
        return false;
    const auto text = stringField(member, QStringLiteral("dataScope"));
    return !text || (!text->isEmpty() && *text != QLatin1String("all"));
}

bool AccessRules::canReadInvite(const Caller& caller, const ResourcePath& root,
    const std::optional<QJsonObject>& invite) const
{
    if (!invite || !caller.uid)
        return false;
    if (isPhoneHolder(caller, invite, QStringLiteral("phoneNumber")))
        return true;
    const auto business = stringField(invite, QStringLiteral("businessId"));
    return stringField(invite, kOwnerUid) == *caller.uid && business && isValidSegment(*business)
        && isOwner(*caller.uid, root, *business);
}

bool AccessRules::canWriteInvite(const Caller& caller, const ResourcePath& root,
    const std::optional<QJsonObject>& before, const std::optional<QJsonObject>& after) const
{
    const QString& uid = *caller.uid;
    const auto ownedBy = [&](const std::optional<QJsonObject>& invite) {
        const auto business = stringField(invite, QStringLiteral("businessId"));
        return stringField(invite, kOwnerUid) == uid && business && isValidSegment(*business)
            && isOwner(uid, root, *business);
    };
    if (!after)
        return before && ownedBy(before);
    if (!before) {
        // For the pending record of the same phone that the owner has just written.
        if (!ownedBy(after) || stringField(after, QStringLiteral("invitedBy")) != uid
            || !hasStatus(after, "pending")) {
            return false;
        }
        const auto memberId = stringField(after, kMemberId);
        const auto phone = stringField(after, QStringLiteral("phoneNumber"));
        if (!memberId || !isValidSegment(*memberId) || !phone || phone->isEmpty())
            return false;
        const auto member = after_(root.child(kBusinesses)
                .child(*stringField(after, QStringLiteral("businessId")))
                .child(kStaff)
                .child(*memberId)
                .name());
        return hasStatus(member, "pending") && stringField(member, QStringLiteral("phone")) == phone;
    }
    if (ownedBy(before)) {
        return changesOnly(before, after,
                   { QStringLiteral("businessName"), QStringLiteral("fullName"),
                       QStringLiteral("phoneNumber"), QStringLiteral("email"),
                       QStringLiteral("role"), kStatus, QStringLiteral("pinCreated"),
                       QStringLiteral("updatedAt") })
            && ownedBy(after);
    }
    // The invited person's acceptance.
    return isPhoneHolder(caller, before, QStringLiteral("phoneNumber"))
        && hasStatus(before, "pending") && hasStatus(after, "accepted")
        && stringField(after, QStringLiteral("uid")) == uid
        && changesOnly(before, after,
            { kStatus, QStringLiteral("pinCreated"), QStringLiteral("acceptedAt"),
                QStringLiteral("uid") });
}

bool AccessRules::canWriteUser(const QString& uid, const ResourcePath& root,
    const std::optional<QJsonObject>& before, const std::optional<QJsonObject>& after) const
{
    const QString isTeamMember = QStringLiteral("isTeamMember");
    const QString businessKey = QStringLiteral("businessId");
    const auto memberId = stringField(after, kMemberId);
    const bool claims = trueField(after, isTeamMember) || (memberId && !memberId->isEmpty());
    if (!after || !claims
        || (sameField(before, after, isTeamMember) && sameField(before, after, kMemberId)
            && sameField(before, after, businessKey))) {
        return true;
    }
    const auto business = stringField(after, businessKey);
    if (!business || !isValidSegment(*business) || !memberId || !isValidSegment(*memberId))
        return false;
    const auto member
        = after_(root.child(kBusinesses).child(*business).child(kStaff).child(*memberId).name());
    return *memberId != uid && stringField(member, kWorkerUid) == uid;
}

bool AccessRules::canAcceptIntoStaff(const Caller& caller, const ResourcePath& root,
    const QString& businessId, const QString& id, const std::optional<QJsonObject>& before,
    const std::optional<QJsonObject>& after) const
{
    const QString& uid = *caller.uid;
    if (!after)
        return false;
    const ResourcePath staff = root.child(kBusinesses).child(businessId).child(kStaff);
    if (id != uid) {
        // The pending record of the caller's phone, activated in their name.
        return before && hasStatus(before, "pending")
            && isPhoneHolder(caller, before, QStringLiteral("phone"))
            && stringField(before, kWorkerUid).value_or(uid) == uid
            && stringField(after, kWorkerUid) == uid && hasStatus(after, "active")
            && changesOnly(before, after,
                { kStatus, kWorkerUid, QStringLiteral("acceptedAt"), QStringLiteral("updatedAt"),
                    QStringLiteral("email") });
    }
    // The caller's own pointer, created once, for their activated record and with no
    // permission that record does not hold.
    const auto memberId = stringField(after, kMemberId);
    if (before || !memberId || !isValidSegment(*memberId) || *memberId == uid
        || stringField(after, kWorkerUid) != uid || !hasStatus(after, "active")
        || !changesOnly(std::nullopt, after,
            { kWorkerUid, kMemberId, QStringLiteral("permissions"), QStringLiteral("phone"),
                kStatus, QStringLiteral("createdAt"), QStringLiteral("updatedAt") })) {
        return false;
    }
    const auto member = after_(staff.child(*memberId).name());
    if (stringField(member, kWorkerUid) != uid || !hasStatus(member, "active")
        || !isPhoneHolder(caller, member, QStringLiteral("phone"))) {
        return false;
    }
    const QStringList held = textList(member, QStringLiteral("permissions"));
    const QJsonValue granted = after->value(QStringLiteral("permissions"));
    if (granted.isUndefined())
        return true;
    if (!granted.toObject().contains(QStringLiteral("arrayValue")))
        return false;
    const QJsonArray values
        = granted.toObject().value(QStringLiteral("arrayValue")).toObject().value(QStringLiteral("values")).toArray();
    for (const QJsonValue& v : values) {
        if (!v.toObject().contains(QStringLiteral("stringValue"))
            || !held.contains(value::toString(v.toObject()))) {
            return false;
        }
    }
    return true;
}

bool AccessRules::isOwner(
    const QString& uid, const ResourcePath& root, const QString& businessId) const
{
    const QString name = root.child(kBusinesses).child(businessId).name();
    auto business = before_(name);
    if (!business) {
        // A business created in this same commit: its create rule already checked the owner.
        business = after_(name);
    }
    return stringField(business, kOwnerUid) == uid;
}

bool AccessRules::isActiveMember(
    const QString& uid, const ResourcePath& root, const QString& businessId) const
{
    // Membership comes from the state before the commit, so no commit can grant itself access.
    const ResourcePath business = root.child(kBusinesses).child(businessId);
    if (!before_(business.name()))
        return false; // a deleted business leaves no rights below it
    const ResourcePath staff = business.child(kStaff);
    const auto pointer = before_(staff.child(uid).name());
    // Only a pointer that names its worker counts; members cannot write such a document.
    if (!isActive(pointer) || stringField(pointer, kWorkerUid) != uid) {
        return false;
    }
    const auto memberId = stringField(pointer, kMemberId);
    if (!memberId || *memberId == uid)
        return true; // the pointer is the record
    if (!isValidSegment(*memberId))
        return false;
    // No record, no rights: suspended, removed or deleted alike.
    return isActive(before_(staff.child(*memberId).name()));
}

quint32 AccessRules::memberRights(
    const QString& uid, const ResourcePath& root, const QString& businessId) const
{
    const ResourcePath staff = root.child(kBusinesses).child(businessId).child(kStaff);
    const auto pointer = before_(staff.child(uid).name());
    const auto memberId = stringField(pointer, kMemberId);
    if (!memberId || *memberId == uid)
        return rightsOfRecord(pointer); // the pointer is the record
    if (!isValidSegment(*memberId))
        return 0;
    return rightsOfRecord(before_(staff.child(*memberId).name()));
}

bool AccessRules::canUseBusiness(
    const QString& uid, const ResourcePath& root, const QString& businessId) const
{
    return isOwner(uid, root, businessId) || isActiveMember(uid, root, businessId);
}

bool AccessRules::mayReadKind(const QString& uid, const ResourcePath& root,
    const QStringList& collection) const
{
    const std::optional<Rights> needed = readRightsOf(collection);
    if (!needed || collection.size() < 2 || isOwner(uid, root, collection[1]))
        return true;
    return (memberRights(uid, root, collection[1]) & *needed) != 0;
}

bool AccessRules::canRead(const Caller& caller, const ResourcePath& document) const
{
    const QStringList& s = document.segments;
    const auto rule = ruleOfDocument(s);
    if (!rule)
        return false;
    if (*rule == Rule::Public)
        return true;
    if (!caller.uid)
        return false;
    const QString& uid = *caller.uid;
    const ResourcePath root { document.project, {} };
    switch (*rule) {
    case Rule::Public:
    case Rule::Catalog:
    case Rule::Submission:
        return true;
    case Rule::Self:
        return s[1] == uid;
    case Rule::Invite:
        return canReadInvite(caller, root, before_(document.name()));
    case Rule::Business:
        return canUseBusiness(uid, root, s[1]);
    case Rule::AuditLog:
        return isOwner(uid, root, s[1]);
    default:
        break;
    }
    if (canUseBusiness(uid, root, s[1])) {
        if (!mayReadKind(uid, root, s.mid(0, s.size() - 1)))
            return false;
        if (*rule == Rule::OwnRecord && isOwnScoped(uid, root, s[1])) {
            const auto createdBy = stringField(before_(document.name()), kCreatedBy);
            return createdBy && !createdBy->isEmpty() && *createdBy == uid;
        }
        return true;
    }
    if (*rule != Rule::Team || s.size() != 4)
        return false;
    const auto record = before_(document.name());
    // A member whose pointer is missing still reads their own record, to get it repaired;
    // one whose record is gone still follows it, to learn that and to see it restored;
    // an invited person reads the pending record of their phone, to set it up.
    const auto pointer = before_(root.child(kBusinesses).child(s[1]).child(kStaff).child(uid).name());
    if (stringField(pointer, kWorkerUid) == uid && stringField(pointer, kMemberId) == s[3])
        return true;
    return stringField(record, kWorkerUid) == uid
        || (hasStatus(record, "pending") && isPhoneHolder(caller, record, QStringLiteral("phone")));
}

bool AccessRules::canReadCollection(
    const Caller& caller, const ResourcePath& collection, const EqualFilter& equalTo) const
{
    const QStringList& s = collection.segments;
    const auto rule = ruleOf(s);
    if (!rule)
        return false;
    if (*rule == Rule::Public)
        return true;
    if (!caller.uid)
        return false;
    const QString& uid = *caller.uid;
    const ResourcePath root { collection.project, {} };
    const auto asks = [&](const QString& field, const QString& value) {
        const auto v = equalTo ? equalTo(field) : std::nullopt;
        return v && !v->isEmpty() && *v == value;
    };
    switch (*rule) {
    case Rule::Public:
    case Rule::Catalog:
    case Rule::Submission:
        return true;
    case Rule::Self:
        return s.size() > 1 && s[1] == uid;
    case Rule::Invite: {
        if (asks(kOwnerUid, uid))
            return true;
        const auto phone = equalTo ? equalTo(QStringLiteral("phoneNumber")) : std::nullopt;
        return phone && !phone->trimmed().isEmpty() && !caller.email.isEmpty()
            && caller.email.compare(phoneHolderEmail(*phone), Qt::CaseInsensitive) == 0;
    }
    case Rule::Business:
        return asks(kOwnerUid, uid);
    case Rule::AuditLog:
        return isOwner(uid, root, s[1]);
    default:
        break;
    }
    // Below a business: its people only, whatever the query asks; an invited person reads
    // their record by id.
    if (!canUseBusiness(uid, root, s[1]) || !mayReadKind(uid, root, s))
        return false;
    if (*rule == Rule::OwnRecord && isOwnScoped(uid, root, s[1]))
        return asks(kCreatedBy, uid); // rules are not filters: the query must ask for theirs
    return true;
}

bool AccessRules::canReadCollectionGroup(
    const Caller& caller, const ResourcePath& parent, const QString& collectionId) const
{
    const QStringList& s = parent.segments;
    if (!caller.uid || s.size() < 2 || s.size() % 2 != 0)
        return false;
    const QString& uid = *caller.uid;
    if (s[0] == kUsers)
        return s[1] == uid;
    if (s[0] != kBusinesses)
        return false;
    // Only below what the caller reads whole, and only of a collection a business holds.
    const ResourcePath root { parent.project, {} };
    if (!canUseBusiness(uid, root, s[1]) || isOwnScoped(uid, root, s[1]))
        return false;
    if (collectionId == QLatin1String("audit_logs") && !isOwner(uid, root, s[1]))
        return false;
    // Every collection of that id the group would reach must be readable to the caller.
    const QString suffix = QLatin1Char('/') + collectionId;
    bool known = false;
    for (const CollectionRule& c : kCollections) {
        const QString path = QString::fromLatin1(c.path);
        if (!path.startsWith(QLatin1String("businesses/*/")) || !path.endsWith(suffix))
            continue;
        QStringList pattern = path.split(QLatin1Char('/'));
        pattern[1] = s[1];
        if (!mayReadKind(uid, root, pattern))
            return false;
        known = true;
    }
    return known;
}

bool AccessRules::canWrite(const Caller& caller, const ResourcePath& document,
    const std::optional<QJsonObject>& before, const std::optional<QJsonObject>& after) const
{
    const QStringList& s = document.segments;
    const auto rule = ruleOfDocument(s);
    if (!rule || !caller.uid || *rule == Rule::Public || *rule == Rule::Catalog) {
        return false;
    }
    const QString& uid = *caller.uid;
    const ResourcePath root { document.project, {} };
    switch (*rule) {
    case Rule::Self:
        if (s[0] == QLatin1String("websiteRequests") && after
            && stringField(after, QStringLiteral("uid")).value_or(uid) != uid)
            return false; // a request names the one who made it
        return s[1] == uid && (s[0] != kUsers || s.size() != 2 || canWriteUser(uid, root, before, after));
    case Rule::Invite:
        return canWriteInvite(caller, root, before, after);
    case Rule::Submission:
        return canWriteSubmission(uid, root, s, before, after);
    case Rule::Business:
        if (!before) {
            // A re-created business would hand its owner what an earlier one left below it.
            if (hasBelow_ && hasBelow_(document.name())) {
                return false;
            }
            return after && stringField(after, kOwnerUid) == uid;
        }
        if (!after) {
            return stringField(before, kOwnerUid) == uid;
        }
        // The business document is the owner's alone to change.
        return sameField(before, after, kOwnerUid) && stringField(before, kOwnerUid) == uid;
    default:
        break;
    }
    const QString& businessId = s[1];
    const bool owner = isOwner(uid, root, businessId);
    if (!owner && (*rule == Rule::Team || *rule == Rule::Roles)) {
        // The team is the owner's to change; an invited person only accepts their invitation.
        if (*rule != Rule::Team || s.size() != 4
            || !canAcceptIntoStaff(caller, root, businessId, s[3], before, after)) {
            return false;
        }
    } else if (!canUseBusiness(uid, root, businessId)) {
        return false;
    }
    if (*rule == Rule::AuditLog) {
        // An entry is added once, in its author's name, and stays as written.
        return !before && after && stringField(after, QStringLiteral("performedBy")) == uid;
    }
    if (*rule == Rule::Marker) {
        // A marker says "applied": it is never changed, only made with the write it guards and
        // cleared by whoever made it or the owner.
        if (before && after)
            return false;
        if (!after)
            return owner || stringField(before, kCreatedBy) == uid;
        if (!guardsAWrite(root, businessId))
            return false;
    }
    if (!owner) {
        addSalesOf(uid, root, businessId);
        // A member writes only what their role's rights reach, and a seller what their own
        // sales move.
        if (const WriteRights* w = writeRightsOf(s.mid(0, s.size() - 1))) {
            const Rights held = memberRights(uid, root, businessId);
            QStringList refused;
            if (!mayWriteWith(held, *w, before, after, refused)
                && ((held & CreateSale) == 0
                    || !sellerMay(uid, root, document, before, after, refused.isEmpty(), refused))) {
                return false;
            }
        }
    }
    if (*rule == Rule::OwnRecord && !owner && isOwnScoped(uid, root, businessId)) {
        // A member limited to their own work changes only their own records, and never whose
        // they are.
        if (before && stringField(before, kCreatedBy) != uid)
            return false;
        if (after && stringField(after, kCreatedBy) != uid)
            return false;
    }
    for (const QString& stamp : { kCreatedBy, QStringLiteral("performedBy"),
             QStringLiteral("recordedBy"), QStringLiteral("processedBy") }) {
        if (after && !sameField(before, after, stamp)) {
            // An empty stamp names nobody.
            const auto written = stringField(after, stamp);
            if (written && !written->isEmpty() && *written != uid) {
                return false;
            }
        }
    }
    return true;
}

bool AccessRules::guardsAWrite(const ResourcePath& root, const QString& businessId) const
{
    if (!commit_)
        return false;
    for (auto it = commit_->writes.cbegin(); it != commit_->writes.cend(); ++it) {
        const auto path = ResourcePath::parseName(it.key());
        if (path && path->project == root.project && path->segments.size() >= 4
            && path->segments[0] == kBusinesses && path->segments[1] == businessId
            && path->segments[2] != QLatin1String("sync_ops")) {
            return true;
        }
    }
    return false;
}

// Adds to the member's pools what their sales in this commit bring: a new sale its stock,
// what it leaves owing, its receivable and what was paid; a payment of their own sale what it
// pays, and (for this commit) the customer's balance it lowers; their new deposits (for this
// commit) the account increments they carry.
void AccessRules::addSalesOf(
    const QString& uid, const ResourcePath& root, const QString& businessId) const
{
    SaleBudget* budget = commit_ ? commit_->budget : nullptr;
    const QString business = root.child(kBusinesses).child(businessId).name();
    if (!budget || budget->scanned(business, uid))
        return;
    for (auto it = commit_->writes.cbegin(); it != commit_->writes.cend(); ++it) {
        const auto path = ResourcePath::parseName(it.key());
        if (!path || path->project != root.project || path->segments.size() != 4
            || path->segments[0] != kBusinesses || path->segments[1] != businessId) {
            continue;
        }
        const QString& collection = path->segments[2];
        const auto was = before_(it.key());
        const auto is = after_(it.key());
        if (!is)
            continue;
        if (collection == QLatin1String("cash_transactions")) {
            if (!was && stringField(is, kCreatedBy) == uid
                && stringField(is, QStringLiteral("type")) == QLatin1String("deposit")) {
                budget->addForCommit(business, uid,
                    QStringLiteral("deposits:") + firstText(is, { "toAccountId" }),
                    firstNumber(is, { "amount" }));
            }
            continue;
        }
        if (collection != QLatin1String("sales_invoices")
            || stringField(was ? was : is, kCreatedBy) != uid
            || stringField(is, QStringLiteral("type")) == QLatin1String("quotation")) {
            continue;
        }
        const QString number = firstText(is, { "invoiceNumber" });
        const QString customer = firstText(is, { "customerId" });
        const double paid = firstNumber(is, { "amountPaid" });
        if (was) {
            const double rise = paid - firstNumber(was, { "amountPaid" });
            if (!number.isEmpty())
                budget->add(business, uid, QStringLiteral("paid:") + number, rise);
            if (!customer.isEmpty())
                budget->addForCommit(business, uid, QStringLiteral("settled:") + customer, rise);
            continue;
        }
        const QJsonArray items = is->value(QStringLiteral("items"))
                                     .toObject()
                                     .value(QStringLiteral("arrayValue"))
                                     .toObject()
                                     .value(QStringLiteral("values"))
                                     .toArray();
        for (const QJsonValue& item : items) {
            const QJsonObject line = item.toObject()
                                         .value(QStringLiteral("mapValue"))
                                         .toObject()
                                         .value(QStringLiteral("fields"))
                                         .toObject();
            const QString product = firstText(line, { "inventoryItemId", "productId", "id" });
            if (!product.isEmpty()) {
                budget->add(business, uid, QStringLiteral("stock:") + product,
                    firstNumber(line, { "qty", "quantity" }));
            }
        }
        const double owed = firstNumber(is, { "totalAmount", "total", "amount" }) - paid;
        if (!customer.isEmpty() && owed > kMoneySlack && !number.isEmpty()) {
            budget->add(business, uid, QStringLiteral("owed:") + customer, owed);
            budget->add(business, uid, QStringLiteral("debt:") + number, 1);
        }
        if (!number.isEmpty())
            budget->add(business, uid, QStringLiteral("paid:") + number, paid);
    }
}

// What a member holding the right to make sales, but not the rights over these fields or this
// write, may still do because their own sales do it (see addSalesOf). `wholeRefused`: the
// create or delete itself is beyond their rights; else `refused` are the fields.
bool AccessRules::sellerMay(const QString& uid, const ResourcePath& root,
    const ResourcePath& document, const std::optional<QJsonObject>& before,
    const std::optional<QJsonObject>& after, bool wholeRefused, const QStringList& refused) const
{
    const QStringList& s = document.segments;
    if (!after || !commit_ || s.size() < 4)
        return false;
    const QString business = root.child(kBusinesses).child(s[1]).name();
    const QString& collection = s[2];
    const QString& id = s[3];
    const auto how = commit_->writes.constFind(document.name());
    const auto only = [&](const QStringList& fields) {
        return !wholeRefused
            && std::all_of(refused.begin(), refused.end(),
                [&](const QString& f) { return fields.contains(f); });
    };
    // How far an increment moved the field; none when it was set.
    const auto moved = [&](const QString& field) -> std::optional<double> {
        if (how == commit_->writes.constEnd() || !how->onlyIncremented(field))
            return std::nullopt;
        return how->increments.value(field);
    };
    const auto draw = [&](const QString& pool, double amount) {
        return commit_->budget && commit_->budget->draw(business, uid, pool, amount);
    };
    const bool own = stringField(before, kCreatedBy) == uid;

    if (s.size() == 6 && collection == QLatin1String("debts")
        && s[4] == QLatin1String("payments")) {
        // A payment of their own sale's receivable.
        const QString debt = root.child(kBusinesses).child(s[1]).child(collection).child(id).name();
        auto parent = before_(debt);
        if (!parent)
            parent = after_(debt);
        return stringField(parent, kCreatedBy) == uid
            && stringField(parent, QStringLiteral("type")) == QLatin1String("receivable");
    }
    if (s.size() != 4)
        return false;
    if (collection == QLatin1String("inventory_items")) {
        // Stock goes down by what their sales sold, and only by increments.
        if (!before || !only({ QStringLiteral("currentStock"), QStringLiteral("stock") }))
            return false;
        std::optional<double> by;
        for (const QString& field : refused) {
            const auto d = moved(field);
            if (!d || *d >= 0 || (by && std::abs(*by - *d) > kMoneySlack))
                return false;
            by = d;
        }
        return by && draw(QStringLiteral("stock:") + id, -*by);
    }
    if (collection == QLatin1String("customers")) {
        // Up by what their sales left owing; down by what the commit's payments of their own
        // sales paid.
        const auto by = moved(QStringLiteral("balance"));
        if (!only({ QStringLiteral("balance") }) || !by)
            return false;
        return *by > 0 ? draw(QStringLiteral("owed:") + id, *by)
                       : draw(QStringLiteral("settled:") + id, -*by);
    }
    if (collection == QLatin1String("cash_accounts")) {
        if (!only({ QStringLiteral("balance") }))
            return false;
        // A payment method's account activated with the money counted in it: where no live
        // copy holds a balance yet.
        if (!before || trueField(before, QStringLiteral("isDeleted")))
            return true;
        const auto by = moved(QStringLiteral("balance"));
        return by && *by > 0 && draw(QStringLiteral("deposits:") + id, *by);
    }
    if (collection == QLatin1String("sales_invoices")) {
        // Their own sale's payment, never paid back down.
        const QStringList payment { QStringLiteral("status"), QStringLiteral("amountPaid"),
            QStringLiteral("paymentMethod"), QStringLiteral("paymentAccountId"),
            QStringLiteral("paidAt") };
        if (!only(payment))
            return false;
        if (!before)
            return stringField(after, kCreatedBy) == uid;
        return own
            && firstNumber(after, { "amountPaid" }) + kMoneySlack >= firstNumber(before, { "amountPaid" });
    }
    if (collection == QLatin1String("debts")) {
        const bool receivable = stringField(after, QStringLiteral("type")) == QLatin1String("receivable");
        if (!before) {
            // Their sale's one receivable.
            const QString number = firstText(after, { "invoiceRef" });
            return receivable && stringField(after, kCreatedBy) == uid && !number.isEmpty()
                && draw(QStringLiteral("debt:") + number, 1);
        }
        // Their own receivable paid down by its sale's payment.
        return own && receivable
            && only({ QStringLiteral("paidAmount"), QStringLiteral("status") })
            && firstNumber(after, { "paidAmount" }) + kMoneySlack >= firstNumber(before, { "paidAmount" });
    }
    if (collection == QLatin1String("cash_transactions")) {
        // The deposit of what their own sale took.
        const QString number = firstText(after, { "reference" });
        const double amount = firstNumber(after, { "amount" });
        return !before && wholeRefused && stringField(after, kCreatedBy) == uid
            && stringField(after, QStringLiteral("type")) == QLatin1String("deposit")
            && !firstText(after, { "toAccountId" }).isEmpty()
            && firstText(after, { "fromAccountId" }).isEmpty() && amount > 0 && !number.isEmpty()
            && draw(QStringLiteral("paid:") + number, amount);
    }
    return false;
}

bool AccessRules::canWriteSubmission(const QString& uid, const ResourcePath& root,
    const QStringList& segments, const std::optional<QJsonObject>& before,
    const std::optional<QJsonObject>& after) const
{
    // One document per submitted name; reviews happen outside the apps, so a client never
    // deletes one, never stamps another submitter and never sets a status but "pending".
    if (segments.size() != 2 || !after) {
        return false;
    }
    if (stringField(after, QStringLiteral("submittedByUid")) != uid) {
        return false;
    }
    const auto business = stringField(after, QStringLiteral("submittedByBusinessId"));
    if (!business || (!business->isEmpty()
            && (!isValidSegment(*business) || !canUseBusiness(uid, root, *business)))) {
        return false;
    }
    const QString status = QStringLiteral("status");
    if (!before) {
        return stringField(after, status) == QStringLiteral("pending");
    }
    return sameField(before, after, status);
}

} // namespace kivora::cloud
