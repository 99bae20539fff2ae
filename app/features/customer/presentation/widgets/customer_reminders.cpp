/*
 * Sends a debt reminder by SMS, as a shared PDF statement or as an opened PDF, and records it on
 * the customer afterwards. Each send method first asks allowed(), then builds its content from the
 * bills held at that moment, hands it over and calls markSent() according to the outcome. The two
 * PDF methods share statementInputs() and reach the printer through pdfActions(), which has to be
 * filled beforehand.
 */
#include "features/customer/presentation/widgets/customer_reminders.h"

#include "core/data/context_firestore_repository.h"
#include "core/services/pdf_export_service.h"
#include "core/platform/links_client.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_clock.h"
#include "core/sync/sync_providers.h"
#include "core/utils/path_segment.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/data/customer_reminder_service.h"
#include "features/debt/data/debt_providers.h"
#include "features/invoice/data/invoice_providers.h"
#include "features/sales/data/receipt_meta.h"
#include "shared/widgets/kit/pdf_hand_over.h"
#include "shared/widgets/toast/app_notification.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

namespace kivora {

namespace {

struct Scope {
    QString uid;
    QString businessId;
};

// A missing user or business becomes an empty string, so callers have no optional to unwrap.
Scope scopeOf(ProviderContainer& container)
{
    return { container.read(currentUserIdProvider).value_or(QString()),
        container.read(currentBusinessIdProvider).valueOr(QString()) };
}

// The current values, read once without waiting; a list still loading or failed is empty.
std::vector<ReminderBill> billsOf(ProviderContainer& container, const Customer& customer)
{
    // Only real data is passed on below; the amount of the reminder comes from the caller and does
    // not depend on these lists.
    const auto invoices = container.read(customerInvoicesProvider(customer.id()));
    const auto debts = container.read(debtListProvider);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(microsToMillis(container.read(syncClockProvider)()));
    return CustomerReminderService::bills(customer.id(), invoices.isData() ? invoices.valueOr({}) : QList<QVariantMap> {},
        debts.isData() ? debts.valueOr({}) : std::vector<Debt> {}, now);
}

// Recording never fails a reminder that went out.
void markSent(ProviderContainer& container, const QString& channel, const Customer& customer)
{
    try {
        const Scope scope = scopeOf(container);
        const auto repo = container.read(contextFirestoreRepositoryProvider);
        const auto audit = container.read(customerAuditLoggerProvider);
        auto addNote = [repo, business = scope.businessId](const QString& id, const QVariantMap& note) {
            // The inner lambda captures nothing and takes its data by value. A coroutine's
            // parameters are copied into its frame, while captures would die with the lambda at
            // the end of addNote, long before the write is done.
            auto write = [](std::shared_ptr<const ContextFirestoreRepository> r, QString b, QString customerId,
                             QVariantMap data) -> QCoro::Task<> {
                // Nobody awaits this task, so a failure has to be caught and logged inside it; the
                // outer try can't see it.
                try {
                    co_await r->scopeCollection(QStringLiteral("customers"), { b })
                        .doc(PathSegment::require(customerId, "customer id"))
                        .collection(QStringLiteral("notes"))
                        .add(data);
                } catch (const std::exception& e) {
                    qDebug().noquote() << "[Customer] reminder note failed:" << e.what();
                }
            };
            if (repo)
                write(repo, business, id, note); // not awaited
        };
        CustomerReminderService::markSent(channel, customer.id(), customer.name(), scope.uid, scope.businessId,
            addNote, audit.get());
    } catch (const std::exception&) {
    }
}

// The container and customer are references, so they must stay alive until the task ends. The
// callers hold the customer in their own frames and await at once.
QCoro::Task<ReceiptPdfInputs> statementInputs(ProviderContainer& container, const Customer& customer, double amount)
{
    const Scope scope = scopeOf(container);
    // The statement is built before the first wait, so its bills are those of the moment of the
    // tap.
    const QVariantMap sale
        = CustomerReminderService::buildStatementSale(customer, billsOf(container, customer), amount);
    ReceiptMeta::Sources sources;
    sources.cloud = container.read(cloudDocumentsProvider);
    sources.signedInUid = scope.uid;
    sources.online = container.read(isOnlineProvider);
    const QVariantMap meta = co_await ReceiptMeta::load(sources, scope.businessId);
    const auto text = [&meta](const char* key) { return meta.value(QString::fromLatin1(key)).toString(); };
    ReceiptPdfInputs in;
    in.businessAddress = text("businessAddress");
    in.businessEmail = text("businessEmail");
    in.businessLogoUrl = text("businessLogoUrl");
    in.businessName = text("businessName");
    if (in.businessName.isEmpty())
        in.businessName = QStringLiteral("Business");
    in.businessPhone = text("businessPhone");
    in.printedBy = text("printedBy");
    // A stored "User" is treated like a missing name, so that it appears in the app's language.
    if (in.printedBy.isEmpty() || in.printedBy == u"User")
        in.printedBy = tr2("User", "Mtumiaji");
    in.swahili = LocalizationService::isSwahili();
    in.sale = sale;
    co_return in;
}

// canSend() answers with a warning text, and an empty one means yes. The warning is shown here, so
// a caller just returns on false.
bool allowed(QWidget* context, const Customer& customer, double amount)
{
    const QString warning = CustomerReminderService::canSend(customer, amount);
    if (warning.isEmpty())
        return true;
    AppNotification::warning(context, warning);
    return false;
}

} // namespace

// Returned by reference, so that an assignment through it changes the one shared set.
CustomerReminders::PdfActions& CustomerReminders::pdfActions()
{
    // Empty until start-up puts the receipt printer's in; a missing one fails like any other.
    static PdfActions actions;
    return actions;
}

QCoro::Task<void> CustomerReminders::sendSms(QWidget* context, ProviderContainer& container, Customer customer,
    double amount, std::shared_ptr<LinksClient> links)
{
    if (!allowed(context, customer, amount))
        co_return;
    // The widget may be closed during the wait, so every message after it goes through this
    // pointer and is dropped when it is null.
    QPointer<QWidget> view(context);
    ProviderContainer* c = &container;
    bool opened = false;
    try {
        const QString text = CustomerReminderService::smsText(
            CustomerReminderService::buildReminderText(customer, billsOf(container, customer), amount));
        const std::shared_ptr<LinksClient> client = links ? links : std::make_shared<LinksClient>();
        opened = co_await client->launch(CustomerReminderService::smsLink(customer.phone(), text));
    } catch (const std::exception&) {
        opened = false;
    }
    // Only a successful launch is recorded. A false result and an exception both end in the error
    // message below.
    if (opened) {
        markSent(*c, CustomerReminderService::sms, customer);
        co_return;
    }
    if (view)
        AppNotification::error(view, tr2("Could not open the SMS app.", "Imeshindwa kufungua programu ya SMS."));
}

QCoro::Task<void> CustomerReminders::sendWhatsApp(
    QWidget* context, ProviderContainer& container, Customer customer, double amount)
{
    if (!allowed(context, customer, amount))
        co_return;
    QPointer<QWidget> view(context);
    ProviderContainer* c = &container;
    bool shared = false;
    bool failed = false;
    try {
        ReceiptPdfInputs in = co_await statementInputs(container, customer, amount);
        const QString subject = tr2("Debt Reminder", "Ukumbusho wa Deni") + QLatin1Char(' ') + customer.name();
        // The result tells whether the share went through. When the PDF was made but could not be
        // shown, shared and failed both stay false: the file is offered, nothing is recorded and
        // no error appears.
        shared = co_await pdfActions().share(std::move(in), subject);
    } catch (const PdfNotShown& e) {
        if (view)
            PdfHandOver::offer(view, e.path());
    } catch (const std::exception&) {
        failed = true;
    }
    if (shared)
        markSent(*c, CustomerReminderService::whatsApp, customer); // a dismissed share records nothing
    if (failed && view)
        AppNotification::error(view, tr2("Could not open WhatsApp.", "Imeshindwa kufungua WhatsApp."));
}

QCoro::Task<void> CustomerReminders::sendPdf(
    QWidget* context, ProviderContainer& container, Customer customer, double amount)
{
    if (!allowed(context, customer, amount))
        co_return;
    QPointer<QWidget> view(context);
    ProviderContainer* c = &container;
    bool failed = false;
    try {
        ReceiptPdfInputs in = co_await statementInputs(container, customer, amount);
        co_await pdfActions().open(std::move(in));
    } catch (const PdfNotShown& e) {
        // Made: only the viewer is missing.
        if (view)
            PdfHandOver::offer(view, e.path());
    } catch (const std::exception&) {
        failed = true;
    }
    // failed is still false when only the viewer was missing, so that case is recorded too, unlike
    // in sendWhatsApp(), where an unshown file is not.
    if (!failed) {
        markSent(*c, CustomerReminderService::pdf, customer);
        co_return;
    }
    if (view)
        AppNotification::error(view,
            tr2("Could not create the reminder PDF. Please try again.",
                "Imeshindwa kutengeneza PDF ya ukumbusho. Jaribu tena."));
}

} // namespace kivora
