/*
 * Builds and runs the form for one debt entry, from the opening of its sheet to the write. All
 * input lives in form_: the constructor fills it from the preset or the edited debt, the editors,
 * date dialogs and customer picker write into it, and refresh() redraws captions, toggles, preview
 * and button from it. save() then checks form_, tests the credit limit of a new receivable, builds
 * a Debt and awaits the write. open() is the way in for callers, and its result depends on the
 * value save() passes when it closes the sheet. Each coroutine method of the screen guards itself
 * with a QPointer, because the sheet can be gone when an awaited call returns.
 */
#include "features/debt/presentation/screens/add_debt_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "core/utils/money.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/widgets/customer_picker_services.h"
#include "features/debt/data/debt_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/customer_picker_field.h"
#include "shared/widgets/kit/date_picker_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivora {

namespace {

using Logic = AddDebtLogic;

// Opaque 0xAARRGGBB colours. refresh() marks the selected receivable toggle with green and the
// selected payable one with red; errorLabel() uses the same red.
constexpr QRgb green = 0xFF059669;
constexpr QRgb red = 0xFFDC2626;

// Only the caption given here is put in capitals. A label whose text changes later has to be given
// capitals again, as refresh() does for partyCaption_. Letter spacing goes through QFont because
// Qt style sheets have no property for it.
QLabel* sectionLabel(const QString& caption, QWidget* parent)
{
    QLabel* l = makeTextLabel(caption.toUpper(), 11, QFont::Bold, QColor::fromRgba(AppColors::muted), parent);
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    l->setFont(f);
    return l;
}

// Starts hidden, so the layout keeps no space for it until showError() gives it a text.
QLabel* errorLabel(QWidget* parent)
{
    QLabel* l = makeTextLabel({}, 12, QFont::Medium, QColor::fromRgba(red), parent);
    l->hide();
    return l;
}

// An empty text both clears and hides the label. Callers can therefore pass a check's result
// straight in, and a problem that has been solved disappears on the next call.
void showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// The style is tied to the object name so that the border and radius stay on the card itself.
// Without the selector, the labels and fields inside would inherit them and each draw its own
// frame.
QWidget* card(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("debtFormCard"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#debtFormCard { background: white; border: 1px solid #E2E8F0; border-radius: 14px; }"));
    return w;
}

QWidget* hairline(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
    return line;
}

// The dark look depends on :checked, so it shows only on buttons that were made checkable.
QString segmentStyle()
{
    return QStringLiteral(
        "QPushButton { background: #F1F5F9; color: #334155; border: 1px solid #E2E8F0; border-radius: 10px;"
        " min-height: 34px; padding: 0 10px; font-size: 13px; font-weight: 600; }"
        "QPushButton:checked { background: #0D1B3E; color: white; border-color: #0D1B3E; }"
        "QPushButton:focus { border: 2px solid #1A6E8A; }");
}

// The constructor puts this on the whole screen, from where it reaches each line edit and the note
// field. A field with its own sheet, such as amount_, overrides only what it names and keeps the
// rest, including the focus border.
QString fieldStyle()
{
    return QStringLiteral("QLineEdit, QPlainTextEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 10px;"
                          " padding: 6px 10px; font-size: 14px; color: #0D1B3E; }"
                          "QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid #1A6E8A; }");
}

} // namespace

// Widgets are filled from form_ before their change signals are connected, so filling them never
// calls refresh() on a half-built screen. The argument edited is moved into edited_, so the body
// must read the member. now_ is fixed here and serves the starting form and the limits of the date
// dialogs; preview() and save() read the clock again. The clock gives microseconds while QDateTime
// wants milliseconds, hence the conversion.
AddDebtScreen::AddDebtScreen(ProviderContainer& container, bool presetReceivable, std::optional<Debt> edited,
    QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , edited_(std::move(edited))
    , now_(QDateTime::fromMSecsSinceEpoch(microsToMillis(container.read(syncClockProvider)())))
{
    setObjectName(QStringLiteral("addDebtScreen"));
    // The form fills a side panel, its save button at the foot.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // A QWidget subclass without its own paintEvent needs this attribute to paint a style sheet
    // background.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#addDebtScreen { background: #F8F9FC; }") + fieldStyle());

    // The list is read once, when the sheet opens; while it loads it counts as empty.
    const auto customers = container_.read(customerListProvider);
    // The list is copied out, and a provider still loading or failed gives an empty one. The form
    // then still opens, but a preset party may have no customer record in picked_.
    const std::vector<Customer> list = customers.hasValue() ? *customers.value() : std::vector<Customer> {};
    // From here on form_ is the one source of truth. The party's customer record is kept apart in
    // picked_, because the form holds just id, name and phone while the credit test needs the full
    // record.
    form_ = Logic::start(presetReceivable, edited_, list, now_);
    if (form_.party)
        picked_ = Logic::currentCustomer(list, form_.party->id, std::nullopt);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new SheetHandle(this));

    // Header.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 4, 16, 12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = makeTextLabel({}, 20, QFont::Bold, QColor::fromRgba(AppColors::navy), header);
    subtitle_ = makeTextLabel({}, 13, QFont::Medium, QColor::fromRgba(AppColors::muted), header);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    headerRow->addLayout(titles, 1);
    // Closes without a result value, which open() reports as false.
    auto* close = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 20, QColor::fromRgba(AppColors::navy)), {}, header);
    close->setObjectName(QStringLiteral("addDebtCloseButton"));
    close->setAccessibleName(tr2("Close", "Funga"));
    close->setFixedSize(36, 36);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { background: #F1F5F9; border: none; border-radius: 18px; min-height: 36px; max-height: 36px; padding: 0; }"));
    connect(close, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    headerRow->addWidget(close, 0, Qt::AlignTop);
    outer->addWidget(header);
    outer->addWidget(hairline(this));

    // Only the form scrolls; the header above stays in place. content is created without a parent
    // because setWidget() takes ownership of it.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("addDebtContent"));
    content->setStyleSheet(QStringLiteral("#addDebtContent { background: #F8F9FC; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(8);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Type toggle, new entries only.
    if (!edited_) {
        // The direction of an existing entry is not offered for change, so in edit mode both
        // toggle pointers stay null and refresh() has to test for that.
        auto* toggle = new QWidget(content);
        auto* row = new QHBoxLayout(toggle);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        receivableToggle_ = new QPushButton(tr2("Receivable", "Dai"), toggle);
        receivableToggle_->setObjectName(QStringLiteral("receivableToggleButton"));
        payableToggle_ = new QPushButton(tr2("Payable", "Deni"), toggle);
        payableToggle_->setObjectName(QStringLiteral("payableToggleButton"));
        for (QPushButton* b : { receivableToggle_, payableToggle_ }) {
            b->setCheckable(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setFixedHeight(42);
            row->addWidget(b, 1);
        }
        // Connected to clicked and not toggled: refresh() calls setChecked() on these buttons, and
        // toggled would lead straight back into setReceivable().
        connect(receivableToggle_, &QPushButton::clicked, this, [this] { setReceivable(true); });
        connect(payableToggle_, &QPushButton::clicked, this, [this] { setReceivable(false); });
        column->addWidget(toggle);
        column->addSpacing(8);
    }

    // Amount.
    amountCaption_ = makeTextLabel({}, 13, QFont::DemiBold, QColor::fromRgba(AppColors::muted), content);
    column->addWidget(amountCaption_);
    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(8);
    amountRow->addWidget(makeTextLabel(QStringLiteral("TZS"), 18, QFont::Bold, QColor::fromRgba(AppColors::muted), content));
    amount_ = new QLineEdit(content);
    amount_->setObjectName(QStringLiteral("debtAmountLineEdit"));
    amount_->setPlaceholderText(QStringLiteral("0"));
    // Whole shillings, digits only: [0-9] and not \d, which takes other scripts' digits.
    amount_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), amount_));
    amount_->setInputMethodHints(Qt::ImhDigitsOnly);
    // Changes the font and minimum height only; colours, padding and border still come from the
    // screen's sheet.
    amount_->setStyleSheet(QStringLiteral("QLineEdit { font-size: 26px; font-weight: 700; font-family: '%1'; min-height: 48px; }")
                               .arg(AppTheme::monoFontFamily));
    // Set before the connection below. The other way round, a filled amount would run refresh()
    // while most of the widgets it touches do not exist yet.
    amount_->setText(form_.amount);
    PageTour::setTarget(amount_, QStringLiteral("add_debt_amount"));
    // The amount feeds the interest preview, so each keystroke refreshes. The reference and note
    // handlers only store their text, as nothing else on screen depends on it.
    connect(amount_, &QLineEdit::textChanged, this, [this](const QString& text) {
        form_.amount = text;
        refresh();
    });
    amountRow->addWidget(amount_, 1);
    column->addLayout(amountRow);
    amountError_ = errorLabel(content);
    amountError_->setObjectName(QStringLiteral("debtAmountErrorLabel"));
    column->addWidget(amountError_);
    column->addSpacing(8);

    // Party.
    partyCaption_ = sectionLabel({}, content);
    column->addWidget(partyCaption_);
    picker_ = new CustomerPickerField(customerPickerServices(container_), content);
    picker_->setObjectName(QStringLiteral("debtPartyPickerField"));
    picker_->setRequired(true);
    PageTour::setTarget(picker_, QStringLiteral("add_debt_party"));
    if (form_.party)
        picker_->setCustomer(PickerCustomer { form_.party->id, form_.party->name, form_.party->phone, form_.party->phone });
    // Assigned after the preset customer is shown, so that opening the form does not count as the
    // user's choice and start the save step of the tour.
    picker_->onChanged = [this](const std::optional<PickerCustomer>& c) { selectCustomer(c); };
    column->addWidget(picker_);
    partyError_ = errorLabel(content);
    partyError_->setObjectName(QStringLiteral("debtPartyErrorLabel"));
    column->addWidget(partyError_);
    column->addSpacing(8);

    // Details.
    column->addWidget(sectionLabel(tr2("Details", "Taarifa"), content));
    QWidget* details = card(content);
    auto* detailRows = new QVBoxLayout(details);
    detailRows->setContentsMargins(14, 6, 14, 10);
    detailRows->setSpacing(6);
    auto* dueRow = new QHBoxLayout;
    dueRow->addWidget(makeTextLabel(tr2("Due Date", "Tarehe ya Mwisho"), 14, QFont::Medium, QColor::fromRgba(AppColors::navy), details), 1);
    dueDate_ = new QPushButton(details);
    dueDate_->setObjectName(QStringLiteral("dueDateButton"));
    dueDate_->setProperty("variant", QStringLiteral("text"));
    dueDate_->setCursor(Qt::PointingHandCursor);
    connect(dueDate_, &QPushButton::clicked, this, [this] { pickDueDate(); });
    dueRow->addWidget(dueDate_);
    detailRows->addLayout(dueRow);
    detailRows->addWidget(hairline(details));
    detailRows->addWidget(makeTextLabel(tr2("Invoice / Ref # (optional)", "Nambari ya Ankara (hiari)"), 12,
        QFont::Medium, QColor::fromRgba(AppColors::muted), details));
    reference_ = new QLineEdit(details);
    reference_->setObjectName(QStringLiteral("debtReferenceLineEdit"));
    reference_->setText(form_.reference);
    connect(reference_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.reference = t; });
    detailRows->addWidget(reference_);
    detailRows->addWidget(hairline(details));
    noteLabel_ = makeTextLabel({}, 12, QFont::Medium, QColor::fromRgba(AppColors::muted), details);
    detailRows->addWidget(noteLabel_);
    note_ = new QPlainTextEdit(details);
    note_->setObjectName(QStringLiteral("debtNoteTextEdit"));
    note_->setPlainText(form_.note);
    note_->setFixedHeight(72); // up to three lines
    // This signal carries no text, unlike the one of QLineEdit, so the handler reads the document
    // back.
    connect(note_, &QPlainTextEdit::textChanged, this, [this] { form_.note = note_->toPlainText(); });
    detailRows->addWidget(note_);
    column->addWidget(details);
    column->addSpacing(8);

    // Interest.
    column->addWidget(sectionLabel(tr2("Interest", "Riba"), content));
    QWidget* interest = card(content);
    auto* interestRows = new QVBoxLayout(interest);
    interestRows->setContentsMargins(14, 10, 14, 12);
    interestRows->setSpacing(8);
    auto* switchRow = new QHBoxLayout;
    auto* switchIcon = new QLabel(interest);
    switchIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("percent"), 20, QColor::fromRgba(AppColors::navy)));
    switchRow->addWidget(switchIcon);
    auto* switchText = new QVBoxLayout;
    switchText->setSpacing(2);
    switchText->addWidget(makeTextLabel(tr2("Charge Interest", "Tumia Riba"), 14, QFont::DemiBold, QColor::fromRgba(AppColors::navy), interest));
    QLabel* line = makeTextLabel(tr2("For money lenders \u2014 grows the balance over time",
                                     "Kwa watoa mikopo \u2014 huongeza salio kadri muda unavyopita"),
        12, QFont::Normal, QColor::fromRgba(AppColors::muted), interest);
    line->setWordWrap(true);
    switchText->addWidget(line);
    switchRow->addLayout(switchText, 1);
    interestSwitch_ = new QCheckBox(interest);
    interestSwitch_->setObjectName(QStringLiteral("interestSwitch"));
    interestSwitch_->setAccessibleName(tr2("Charge Interest", "Tumia Riba"));
    // Must come before the connection: the handler uses rateError_, which buildInterest() creates
    // further down, and refresh().
    interestSwitch_->setChecked(form_.interest);
    // Switching off clears the rate error at once, so it is not waiting there when interest is
    // switched on again. The rate, period, type and start date stay in form_ and come back
    // unchanged.
    connect(interestSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        form_.interest = on;
        if (!on)
            showError(rateError_, {});
        refresh();
    });
    switchRow->addWidget(interestSwitch_);
    interestRows->addLayout(switchRow);
    // One container for all interest inputs, so refresh() can show or hide the block with a single
    // call. It must exist before buildInterest(), which hangs its layout on it.
    interestBody_ = new QWidget(interest);
    interestRows->addWidget(interestBody_);
    column->addWidget(interest);
    buildInterest();
    column->addSpacing(12);

    saveButton_ = new QPushButton(content);
    saveButton_->setObjectName(QStringLiteral("saveDebtButton"));
    saveButton_->setFixedHeight(52);
    saveButton_->setCursor(Qt::PointingHandCursor);
    PageTour::setTarget(saveButton_, QStringLiteral("add_debt_save"));
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(saveButton_);
    // Takes up spare height when the panel is taller than the form, keeping the fields together at
    // the top.
    column->addStretch(1);

    // Has to be last. refresh() writes to nearly all the widgets, and most of those pointers have
    // no initial value until the code above has set them.
    refresh();
}

// Runs once, from the constructor. A second run would append the same buttons to periodButtons_
// and typeButtons_ again, and interestBody_ can take only one layout.
void AddDebtScreen::buildInterest()
{
    auto* rows = new QVBoxLayout(interestBody_);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(8);
    rows->addWidget(hairline(interestBody_));
    rows->addWidget(makeTextLabel(tr2("Interest Rate", "Kiwango cha Riba"), 12, QFont::Medium, QColor::fromRgba(AppColors::muted), interestBody_));
    auto* rateRow = new QHBoxLayout;
    rate_ = new QLineEdit(interestBody_);
    rate_->setObjectName(QStringLiteral("interestRateLineEdit"));
    rate_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    rate_->setText(form_.rate);
    // The rate has no validator, so text that is not a number can be typed; save() is where a
    // problem with it is reported.
    connect(rate_, &QLineEdit::textChanged, this, [this](const QString& t) {
        form_.rate = t;
        refresh();
    });
    rateRow->addWidget(rate_, 1);
    rateSuffix_ = makeTextLabel({}, 14, QFont::Medium, QColor::fromRgba(AppColors::muted), interestBody_);
    rateRow->addWidget(rateSuffix_);
    rows->addLayout(rateRow);
    rateError_ = errorLabel(interestBody_);
    rateError_->setObjectName(QStringLiteral("interestRateErrorLabel"));
    rows->addWidget(rateError_);

    // Adds a caption and a row of choice buttons. The object name is prefix, value and "Button",
    // for example interestPeriod_dailyButton. There is no button group: refresh() compares each
    // button's "value" property with form_ and checks the one that matches, which keeps the choice
    // exclusive.
    const auto segments = [this, rows](const QString& caption, const QStringList& values, QList<QPushButton*>& buttons,
                              const QString& prefix, std::function<void(const QString&)> onPick) {
        rows->addWidget(makeTextLabel(caption, 12, QFont::Medium, QColor::fromRgba(AppColors::muted), interestBody_));
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        for (const QString& v : values) {
            auto* b = new QPushButton(interestBody_);
            b->setObjectName(prefix + v + QStringLiteral("Button"));
            // The stored key, separate from the visible text, which refresh() translates. It must
            // stay equal to the string that form_ holds, or no button will show as chosen.
            b->setProperty("value", v);
            b->setCheckable(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(segmentStyle());
            // onPick and v are captured by copy because the connection outlives this call and the
            // loop variable.
            connect(b, &QPushButton::clicked, this, [onPick, v] { onPick(v); });
            row->addWidget(b, 1);
            buttons.append(b);
        }
        rows->addLayout(row);
    };
    segments(tr2("Charged every", "Inatozwa kila"),
        { QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly") }, periodButtons_,
        QStringLiteral("interestPeriod_"), [this](const QString& v) {
            form_.period = v;
            refresh();
        });
    segments(tr2("Interest type", "Aina ya riba"), { QStringLiteral("simple"), QStringLiteral("compound") },
        typeButtons_, QStringLiteral("interestType_"), [this](const QString& v) {
            form_.type = v;
            refresh();
        });
    explanation_ = makeTextLabel({}, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), interestBody_);
    explanation_->setWordWrap(true);
    rows->addWidget(explanation_);
    auto* loanRow = new QHBoxLayout;
    loanRow->addWidget(makeTextLabel(tr2("Interest starts from", "Riba inaanza tarehe"), 14, QFont::Medium,
                           QColor::fromRgba(AppColors::navy), interestBody_),
        1);
    loanDate_ = new QPushButton(interestBody_);
    loanDate_->setObjectName(QStringLiteral("loanDateButton"));
    loanDate_->setProperty("variant", QStringLiteral("text"));
    loanDate_->setCursor(Qt::PointingHandCursor);
    connect(loanDate_, &QPushButton::clicked, this, [this] { pickLoanDate(); });
    loanRow->addWidget(loanDate_);
    rows->addLayout(loanRow);
    // The row is a widget of its own so that caption and value can be hidden together while
    // nothing has accrued.
    previewRow_ = new QWidget(interestBody_);
    auto* previewLayout = new QHBoxLayout(previewRow_);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(makeTextLabel(tr2("Accrued so far", "Imekusanya hadi sasa"), 13, QFont::Medium,
                                 QColor::fromRgba(AppColors::muted), previewRow_),
        1);
    previewValue_ = makeTextLabel({}, 15, QFont::Bold, QColor::fromRgba(AppColors::navy), previewRow_);
    previewValue_->setObjectName(QStringLiteral("interestPreviewLabel"));
    previewLayout->addWidget(previewValue_);
    rows->addWidget(previewRow_);
}

// Reads the clock on each call, so the figure is up to date whenever refresh() runs. It does not
// move between refreshes.
double AddDebtScreen::preview() const
{
    return AddDebtLogic::previewAccrued(form_, QDateTime::fromMSecsSinceEpoch(microsToMillis(container_.read(syncClockProvider)())));
}

// Copies form_ to the screen and never the other way. It leaves the text editors alone, which
// makes it usable from their change handlers without a loop and keeps the cursor where it is. Any
// code that changes form_ outside an editor must call it, or the screen shows the old state.
void AddDebtScreen::refresh()
{
    const bool sw = LocalizationService::isSwahili();
    const bool rec = form_.receivable;
    title_->setText(edited_ ? tr2("Edit Entry", "Hariri Rekodi") : rec ? tr2("Add Receivable", "Ongeza Dai") : tr2("Add Payable", "Ongeza Deni"));
    subtitle_->setText(rec ? tr2("Owed to you", "Unadai") : tr2("You owe", "Unadaiwa"));
    // The two toggles are created together, so testing one covers both.
    if (receivableToggle_) {
        // A click on a checkable button that is already checked unchecks it. Setting both states
        // from form_ puts that right, so one of the two is always selected.
        receivableToggle_->setChecked(rec);
        payableToggle_->setChecked(!rec);
        // QColor::name() drops the alpha part: the green marker 0xFF059669 becomes #059669, used
        // for text and border on white. An unselected button gets the grey set.
        const auto style = [](bool selected, QRgb marker) {
            return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                  " font-size: 14px; font-weight: 700; min-height: 42px; max-height: 42px; }")
                .arg(selected ? QStringLiteral("white") : QStringLiteral("#F1F5F9"),
                    selected ? QColor::fromRgba(marker).name() : QStringLiteral("#64748B"),
                    selected ? QColor::fromRgba(marker).name() : QStringLiteral("#E2E8F0"));
        };
        receivableToggle_->setStyleSheet(style(rec, green));
        payableToggle_->setStyleSheet(style(!rec, red));
    }
    amountCaption_->setText(rec ? tr2("Amount Owed to You", "Kiasi Unachostahili") : tr2("Amount You Owe", "Kiasi Unachoadaiwa"));
    partyCaption_->setText((rec ? tr2("Who owes you", "Nani anakudai") : tr2("Who you owe", "Unamdaiwa nani")).toUpper());
    noteLabel_->setText(rec ? tr2("Product / service taken (optional)", "Bidhaa / huduma aliyochukua (hiari)")
                            : tr2("Note (optional)", "Maelezo (hiari)"));
    dueDate_->setText(Logic::fmtDate(form_.dueDate));
    // Hiding the body does not clear it; the values below are set even while it is hidden, so it
    // is current as soon as it appears.
    interestBody_->setVisible(form_.interest);
    rateSuffix_->setText(QStringLiteral("%  / ") + Logic::periodLabel(form_.period, sw).toLower());
    // The property, not the visible text, is compared, so the selection does not depend on the
    // language.
    for (QPushButton* b : periodButtons_) {
        const QString v = b->property("value").toString();
        b->setText(Logic::periodLabel(v, sw));
        b->setChecked(v == form_.period);
    }
    for (QPushButton* b : typeButtons_) {
        const QString v = b->property("value").toString();
        b->setText(Logic::typeLabel(v, sw));
        b->setChecked(v == form_.type);
    }
    explanation_->setText(Logic::explanation(form_.type, sw));
    loanDate_->setText(Logic::fmtDate(form_.loanDate));
    const double accrued = preview();
    // Both conditions count: a rate left from before interest was switched off must not bring the
    // row up, and a zero accrual has nothing to show.
    previewRow_->setVisible(form_.interest && accrued > 0);
    previewValue_->setText(Logic::fmtAmt(accrued));
    // Disabled for as long as a save runs. save() also tests saving_ itself, since it is public
    // and can be called without the button.
    saveButton_->setEnabled(!saving_);
    saveButton_->setText(saving_ ? QStringLiteral("\u2026")
            : edited_               ? tr2("Save Changes", "Hifadhi Mabadiliko")
            : rec                   ? tr2("Add Receivable", "Ongeza Dai")
                                    : tr2("Add Payable", "Ongeza Deni"));
}

void AddDebtScreen::setReceivable(bool receivable)
{
    // The chosen party and a shown party error stay.
    form_.receivable = receivable;
    refresh();
}

// form_.party and picked_ must change together: save() writes the party from the form but tests
// the credit limit on picked_. Clearing the choice shows no error; that waits for the next save.
void AddDebtScreen::selectCustomer(const std::optional<PickerCustomer>& c)
{
    if (!c) {
        form_.party.reset();
        picked_.reset();
        picker_->setCustomer(std::nullopt);
        return;
    }
    form_.party = Logic::Party { c->id, c->name, c->phone };
    picker_->setCustomer(c);
    showError(partyError_, {});
    // The record as the list holds it, for its credit limit; a customer just added may not be
    // listed yet and has none.
    const auto value = container_.read(customerListProvider);
    const std::vector<Customer> list = value.hasValue() ? *value.value() : std::vector<Customer> {};
    Customer::Fields f;
    f.id = c->id;
    f.name = c->name;
    f.phone = c->phone;
    picked_ = Logic::currentCustomer(list, c->id, Customer(f));
    // Reached only when someone was chosen, as clearing returns earlier.
    maybeContinueTourToSave();
}

// The dialog's range is worked out from now_, so it stays the same for as long as the sheet is
// open.
QCoro::Task<void> AddDebtScreen::pickDueDate()
{
    QPointer<AddDebtScreen> self(this);
    const std::optional<QDate> day = co_await DatePickerDialog::pick(
        this, form_.dueDate, Logic::dueEarliest(now_), Logic::dueLatest(now_));
    // self is tested first because the sheet may have been closed while the dialog was up. An
    // empty day means nothing was chosen, and the old date stays.
    if (!self || !day)
        co_return;
    form_.dueDate = *day;
    refresh();
}

// Works like pickDueDate() but with its own range. The date counts towards the accrued interest,
// so the refresh also updates the preview.
QCoro::Task<void> AddDebtScreen::pickLoanDate()
{
    QPointer<AddDebtScreen> self(this);
    const std::optional<QDate> day = co_await DatePickerDialog::pick(
        this, form_.loanDate, Logic::loanEarliest(now_), Logic::loanLatest(now_));
    if (!self || !day)
        co_return;
    form_.loanDate = *day;
    refresh();
}

// The checks run in order: fields, party, user, credit limit. All of them come before saving_ is
// set and before the first co_await, so a refused save leaves the form as it was and the button
// usable.
QCoro::Task<void> AddDebtScreen::save()
{
    // No co_await lies between this test and the line that sets saving_, so on the UI thread two
    // quick clicks cannot both get through.
    if (saving_)
        co_return;
    const bool sw = LocalizationService::isSwahili();
    const Logic::Problems problems = Logic::check(form_, sw);
    // Both labels are set even when there is no problem, which removes errors left from an earlier
    // try. A rate problem is shown only while interest is on.
    showError(amountError_, problems.amount);
    showError(rateError_, form_.interest ? problems.rate : QString());
    if (problems.any())
        co_return;
    // The party is tested after the typed fields, so its error appears only once those are in
    // order.
    if (!form_.party) {
        showError(partyError_, Logic::partyError(form_.receivable, sw));
        co_return;
    }
    // With an empty uid nothing is written, and the form stays open as it is.
    const LedgerContext context = container_.read(ledgerContextProvider);
    if (context.uid.isEmpty())
        co_return;
    // Read again because the sheet may have been open for a long time; now_ would date the entry
    // to its opening.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(microsToMillis(container_.read(syncClockProvider)()));
    // Only a new receivable is tested against the limit. Payables and edits go straight on to the
    // save.
    if (!edited_ && form_.receivable && picked_) {
        // The balance may have risen since the customer was picked: test the record as the
        // list holds it now.
        const auto value = container_.read(customerListProvider);
        const std::vector<Customer> list = value.hasValue() ? *value.value() : std::vector<Customer> {};
        // picked_ is the fallback if the customer is not in the list at this moment. It is known
        // to be filled here, and the dereference of current below counts on that.
        const std::optional<Customer> current = Logic::currentCustomer(list, picked_->id(), picked_);
        const QString refusal = Logic::creditProblem(*current, Money::parseTyped(form_.amount), sw);
        if (!refusal.isEmpty()) {
            AppNotification::error(this, refusal);
            co_return;
        }
    }
    QPointer<AddDebtScreen> self(this);
    saving_ = true;
    refresh();
    // Built before the await, so typing that goes on during the save does not alter what is
    // written.
    const Debt debt = Logic::build(form_, edited_, context.uid, now);
    // The handler only notes the failure. After the await, self has to be tested before any member
    // is touched, and this way one test serves both outcomes.
    bool failed = false;
    try {
        co_await op_.save(debt, context);
    } catch (const std::exception&) {
        failed = true;
    }
    // The screen is gone, so there is no button to restore and nothing left to close.
    if (!self)
        co_return;
    // Only a failure releases saving_. After a success it stays set, so no second write can start
    // while the sheet is closing.
    if (failed) {
        saving_ = false;
        refresh();
        AppNotification::error(this, tr2("Failed to save. Please try again.", "Imeshindwa kuhifadhi. Jaribu tena."));
        co_return;
    }
    // This value is what makes open() return true.
    OverlayEntry::closeOf(this, QVariant(true));
}

// Qt sends this event each time the widget is shown; tourAsked_ limits the request to the first.
// Editing an entry starts no tour.
void AddDebtScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (tourAsked_ || edited_)
        return;
    tourAsked_ = true;
    // The target names must match those given to PageTour::setTarget() in the constructor.
    TourStep amount;
    amount.target = QStringLiteral("add_debt_amount");
    amount.title = tr2("Enter the Amount", "Weka Kiasi");
    amount.description = tr2("Type how much is owed here.", "Andika kiasi kinachodaiwa hapa.");
    amount.inputController = amount_;
    TourStep party;
    party.target = QStringLiteral("add_debt_party");
    party.title = tr2("Pick Who", "Chagua Anayehusika");
    party.description = tr2("Required \u2014 choose the customer this debt is with.",
        "Inahitajika \u2014 chagua anayekudai au unayemdai.");
    PageTour::maybeAutoStart(this, TourKeys::addDebt, { amount, party });
}

// Has its own key, separate from the opening tour, because the save step only makes sense once a
// customer is chosen. It is requested on each choice; maybeAutoStart() decides whether it runs.
void AddDebtScreen::maybeContinueTourToSave()
{
    if (edited_)
        return;
    TourStep step;
    step.target = QStringLiteral("add_debt_save");
    step.title = tr2("Save It", "Hifadhi");
    step.description = tr2("Tap here to save.", "Bonyeza hapa kuhifadhi.");
    PageTour::maybeAutoStart(this, TourKeys::addDebtSave, { step });
}

// The screen keeps a reference to the container, so the container must outlive the sheet. The
// builder holds its own copy of edited and does not rely on the caller's argument.
QCoro::Task<bool> AddDebtScreen::open(QWidget* context, ProviderContainer& container, bool presetReceivable,
    std::optional<Debt> edited)
{
    ProviderContainer* c = &container;
    AppSheetOptions options;
    // The same colour as the screen's own background, #F8F9FC, so no edge shows between sheet and
    // form.
    options.backgroundColor = QColor(0xF8, 0xF9, 0xFC);
    const std::optional<QVariant> result = co_await showAppSheet(
        context, [c, presetReceivable, edited]() -> QWidget* { return new AddDebtScreen(*c, presetReceivable, edited); },
        options);
    // No result, as well as an empty value, counts as not saved.
    co_return result && result->toBool();
}

} // namespace kivora
