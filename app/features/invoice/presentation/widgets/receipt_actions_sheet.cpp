/*
 * Runs the sheet of receipt actions for one sale and carries out the choice. The static open()
 * drives the flow: it resolves the sales scope, gathers the details and waits for the sheet.
 * Sharing closes the sheet with shareResult and then happens in open(), while the SMS and open-PDF
 * rows work from the sheet itself without closing it. Both PDF routes go through pdfActions(),
 * which builds the inputs with inputsOf(). Widgets can be deleted during a co_await, so the
 * coroutines hold QPointers and test them before touching the screen again.
 */
#include "features/invoice/presentation/widgets/receipt_actions_sheet.h"

#include "core/platform/links_client.h"
#include "core/providers/client_providers.h"
#include "core/services/pdf_export_service.h"
#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "core/utils/cloud_value.h"
#include "features/invoice/presentation/receipt/receipt_pdf_service.h"
#include "features/sales/data/receipt_meta.h"
#include "features/sales/data/sales_providers.h"
#include "features/sales/domain/sale_receipt_text.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pdf_hand_over.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// An absent value gives an empty string, so callers test isEmpty() to choose a fallback.
QString textOf(const QVariant& value)
{
    return CloudValue::isPresent(value) ? CloudValue::text(value) : QString();
}

// A missing business name becomes "Business" and a missing printedBy becomes "User". open() takes
// both names from here too, so the SMS text and the PDF carry the same ones. The language is read
// at each call, so the PDF follows the one in force when it is made.
ReceiptPdfInputs inputsOf(const QVariantMap& sale, const QVariantMap& meta)
{
    ReceiptPdfInputs in;
    in.businessAddress = textOf(meta.value(u"businessAddress"_s));
    in.businessEmail = textOf(meta.value(u"businessEmail"_s));
    in.businessLogoUrl = textOf(meta.value(u"businessLogoUrl"_s));
    in.businessName = textOf(meta.value(u"businessName"_s));
    if (in.businessName.isEmpty())
        in.businessName = u"Business"_s;
    in.businessPhone = textOf(meta.value(u"businessPhone"_s));
    in.swahili = LocalizationService::isSwahili();
    in.printedBy = textOf(meta.value(u"printedBy"_s));
    if (in.printedBy.isEmpty())
        in.printedBy = u"User"_s;
    in.sale = sale;
    return in;
}

// Falls back to the sale's id when there is no invoice number, and is empty when both are missing.
QString numberOf(const QVariantMap& sale)
{
    const QString number = textOf(sale.value(u"invoiceNumber"_s));
    return number.isEmpty() ? textOf(sale.value(u"id"_s)) : number;
}

QString pdfFailure()
{
    return tr2("Could not create the receipt PDF. Please try again.",
        "Imeshindwa kutengeneza PDF ya risiti. Jaribu tena.");
}

// Lays an icon tile, the label and a chevron inside a real button, so focus, hover and clicks come
// from QPushButton. The caller sets the object name and connects clicked.
QPushButton* actionRow(const QString& icon, QRgb colour, const QString& label, QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(58);
    row->setStyleSheet(u"QPushButton { background: white; border: none; text-align: left; }"
                       " QPushButton:hover { background: #F8F9FC; }"
                       " QPushButton:focus { background: #F1F5F9; }"_s);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 8, 4, 8);
    h->setSpacing(12);
    auto* tile = new QLabel(row);
    tile->setFixedSize(38, 38);
    tile->setAlignment(Qt::AlignCenter);
    // The tile is the icon's own colour at 10% opacity; HexArgb keeps that alpha in the style
    // sheet, where the default name would drop it.
    QColor tint = QColor::fromRgba(colour);
    tint.setAlphaF(0.10);
    tile->setStyleSheet(u"background: %1; border-radius: 10px;"_s.arg(tint.name(QColor::HexArgb)));
    tile->setPixmap(MaterialIcons::pixmap(icon, 20, QColor::fromRgba(colour), row->devicePixelRatioF()));
    h->addWidget(tile);
    QLabel* text = makeTextLabel(label, 14, 600, QColor::fromRgba(AppColors::navy), row);
    // The labels cover the button, so they must let mouse events through to it.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(text, 1);
    auto* chevron = new QLabel(row);
    chevron->setPixmap(MaterialIcons::pixmap(u"chevron_right"_s, 20, QColor::fromRgba(AppColors::muted),
        row->devicePixelRatioF()));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(chevron);
    // The button has no text of its own, so assistive tools need the label given here.
    row->setAccessibleName(label);
    return row;
}

} // namespace

// One set for the whole process, built at the first call and handed out by reference: replacing a
// function changes both openPdf() and open(). The functions take the maps by value, so a running
// call keeps its own copies even if the sheet is deleted.
ReceiptActionsSheet::PdfActions& ReceiptActionsSheet::pdfActions()
{
    static PdfActions actions {
        [](QVariantMap sale, QVariantMap meta, QString subject) -> QCoro::Task<bool> {
            co_return co_await ReceiptPdfService::share(inputsOf(sale, meta), subject);
        },
        [](QVariantMap sale, QVariantMap meta) -> QCoro::Task<void> {
            co_await ReceiptPdfService::open(inputsOf(sale, meta));
        },
    };
    return actions;
}

// A null links is replaced by a new LinksClient, so sendSms() can use links_ without a check.
ReceiptActionsSheet::ReceiptActionsSheet(QVariantMap sale, QVariantMap meta, QString receiptText,
    std::shared_ptr<LinksClient> links, QWidget* parent)
    : QWidget(parent)
    , sale_(std::move(sale))
    , meta_(std::move(meta))
    , text_(std::move(receiptText))
    , links_(links ? std::move(links) : std::make_shared<LinksClient>())
{
    setObjectName(u"receiptActionsSheet"_s);
    // A QWidget subclass needs this attribute to paint a style sheet background; selecting by
    // object name keeps the rule off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#receiptActionsSheet { background: white; border-top-left-radius: 20px;"
                  " border-top-right-radius: 20px; }"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(6);
    column->addWidget(new SheetHandle(this), 0, Qt::AlignHCenter);
    column->addWidget(makeTextLabel(tr2("Share Receipt", "Shiriki Risiti"), 18, 700,
        QColor::fromRgba(AppColors::navy), this));
    QLabel* number = makeTextLabel(numberOf(sale_), 13, 500, QColor::fromRgba(AppColors::muted), this);
    QFont mono = number->font();
    mono.setFamily(AppTheme::monoFontFamily);
    number->setFont(mono);
    number->setObjectName(u"receiptActionsNumberLabel"_s);
    column->addWidget(number);
    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: #E2E8F0;"_s);
    column->addWidget(line);

    QPushButton* share = actionRow(u"share"_s, AppColors::tertiary,
        tr2("Share PDF (WhatsApp, Email…)", "Shiriki PDF (WhatsApp, Barua pepe…)"), this);
    share->setObjectName(u"sharePdfButton"_s);
    connect(share, &QPushButton::clicked, this,
        [this] { OverlayEntry::closeOf(this, QVariant(shareResult)); });
    column->addWidget(share);
    QPushButton* sms = actionRow(u"sms"_s, AppColors::warning,
        tr2("Text message (SMS)", "Ujumbe wa maandishi (SMS)"), this);
    sms->setObjectName(u"smsReceiptButton"_s);
    connect(sms, &QPushButton::clicked, this, [this] { sendSms(); });
    column->addWidget(sms);
    QPushButton* pdf = actionRow(u"picture_as_pdf"_s, AppColors::muted,
        tr2("Open / print PDF", "Fungua / chapisha PDF"), this);
    pdf->setObjectName(u"openPdfButton"_s);
    connect(pdf, &QPushButton::clicked, this, [this] { openPdf(); });
    column->addWidget(pdf);
}

// A launch that throws is treated like one that returns false: both end in the error notice. The
// local shared_ptr keeps the client alive if the sheet goes away during the wait, and in that case
// no notice is shown.
QCoro::Task<> ReceiptActionsSheet::sendSms()
{
    QPointer<ReceiptActionsSheet> self(this);
    std::shared_ptr<LinksClient> links = links_;
    bool opened = false;
    try {
        opened = co_await links->launch(SaleReceiptText::smsLink(text_));
    } catch (...) {
        opened = false;
    }
    if (self && !opened)
        AppNotification::error(this,
            tr2("No app available to open this share option.",
                "Hakuna programu ya kufungua chaguo hili la kushiriki."));
}

QCoro::Task<> ReceiptActionsSheet::openPdf()
{
    // A second tap while a PDF is in progress is ignored; busy_ is cleared on each path where the
    // sheet still exists.
    if (busy_)
        co_return;
    busy_ = true;
    QPointer<ReceiptActionsSheet> self(this);
    // Looked up before the wait, because a deleted sheet can no longer be asked for its host. The
    // hand-over below can then be offered even without the sheet.
    QPointer<OverlayHost> host(OverlayHost::of(this));
    bool failed = false;
    QString notShown;
    try {
        co_await pdfActions().open(sale_, meta_);
    } catch (const PdfNotShown& e) {
        // This exception carries a path, so it leads to a hand-over offer and not to the failure
        // notice.
        notShown = e.path();
    } catch (...) {
        failed = true;
    }
    if (!notShown.isEmpty() && host) {
        PdfHandOver::offer(host, notShown);
        if (self)
            busy_ = false;
        co_return;
    }
    if (!self)
        co_return;
    busy_ = false;
    if (failed)
        AppNotification::error(this, pdfFailure());
}

// After each wait the context widget is checked before going on. The container is read again after
// the first wait, so it must outlive that part of the call.
QCoro::Task<> ReceiptActionsSheet::open(
    QWidget* context, ProviderContainer& container, QVariantMap sale, std::shared_ptr<LinksClient> links)
{
    QPointer<QWidget> view(context);
    const std::optional<SalesScope> scope = co_await resolveSalesScope(container);
    if (!scope || !view)
        co_return;
    ReceiptMeta::Sources sources;
    sources.cloud = container.read(cloudDocumentsProvider);
    sources.signedInUid = scope->uid;
    sources.online = container.read(isOnlineProvider);
    QVariantMap meta = co_await ReceiptMeta::load(
        sources, scope->context.businessId, textOf(sale.value(u"createdBy"_s)));
    if (!view)
        co_return;
    const ReceiptPdfInputs inputs = inputsOf(sale, meta);
    const QString text = SaleReceiptText::build(sale, inputs.businessName, inputs.printedBy);
    AppSheetOptions options;
    options.backgroundColor = Qt::white;
    const std::optional<QString> chosen = co_await showAppSheet<QString>(
        view, [sale, meta, text, links] { return new ReceiptActionsSheet(sale, meta, text, links); },
        options);
    // A dismissed sheet gives no value, which also differs from shareResult, so only the share row
    // gets past this line.
    if (!view || chosen != shareResult)
        co_return;
    // Without a number or an id the subject would be "Receipt " with a trailing space; the loop
    // cuts it to "Receipt".
    QString subject = tr2("Receipt", "Risiti") + u' ' + numberOf(sale);
    while (subject.endsWith(u' '))
        subject.chop(1);
    bool failed = false;
    QString notShown;
    try {
        co_await pdfActions().share(sale, meta, subject);
    } catch (const PdfNotShown& e) {
        notShown = e.path();
    } catch (...) {
        failed = true;
    }
    if (!view)
        co_return;
    if (!notShown.isEmpty())
        PdfHandOver::offer(view, notShown);
    else if (failed)
        AppNotification::error(view, pdfFailure());
}

} // namespace kivora
