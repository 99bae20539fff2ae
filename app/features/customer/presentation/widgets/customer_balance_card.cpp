/*
 * Shows a customer's balance, the used part of the credit limit, and the actions that go with
 * them. The constructor builds every part once, and refresh() then fills, colours and shows or
 * hides them from the balance, the limit, the right to edit and the editing flag. setState() and
 * setEditing() change those values and end in refresh(), so the parts cannot disagree. The texts
 * and decisions come from CustomerBalanceLogic, and what the user does goes out through the
 * callbacks in Actions.
 */
#include "features/customer/presentation/widgets/customer_balance_card.h"

#include "core/services/localization_service.h"
#include "features/customer/presentation/widgets/customer_detail_logic.h"
#include "features/customer/presentation/widgets/edit_customer_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kivora {

namespace {

constexpr quint32 kRed = 0xFFDC2626, kGreen = 0xFF059669, kAmber = 0xFFD97706;

// The used share of the limit.
class UsageBar : public QWidget {
public:
    explicit UsageBar(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(8);
    }
    // Takes a fraction of the bar's width: 0.25 on a bar 200 wide fills 50. Nothing here limits
    // it, so the caller has to keep it between 0 and 1.
    void set(double share, quint32 colour)
    {
        share_ = share;
        colour_ = colour;
        update();
    }
    double share() const { return share_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF1, 0xF5, 0xF9));
        // The track is drawn over the full width first and the used part on top of it.
        p.drawRoundedRect(rect(), 4, 4);
        QRectF filled = rect();
        filled.setWidth(filled.width() * share_);
        p.setBrush(QColor::fromRgba(colour_));
        // With nothing used, the bare track remains.
        if (filled.width() > 0)
            p.drawRoundedRect(filled, 4, 4);
    }

private:
    double share_ = 0;
    quint32 colour_ = kAmber;
};

// Makes the label without text, as refresh() writes the number later. The fixed-width family is
// set on a copy of the label's font, so size and weight stay as made.
QLabel* statValue(QWidget* parent, const QString& objectName)
{
    QLabel* l = makeTextLabel({}, 11, QFont::Bold, QColor::fromRgba(AppColors::navy), parent);
    QFont mono = l->font();
    mono.setFamily(AppTheme::monoFontFamily);
    l->setFont(mono);
    l->setObjectName(objectName);
    l->setMinimumWidth(20);
    return l;
}

QWidget* stat(const QString& caption, QLabel* value, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(makeTextLabel(caption, 10, QFont::Normal, QColor::fromRgba(AppColors::muted), box));
    // The label was created under another parent; from here on it belongs to the box with its
    // caption and is shown, hidden and deleted with it.
    value->setParent(box);
    col->addWidget(value);
    return box;
}

QString tint(quint32 colour, double alpha)
{
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(alpha);
    // The #AARRGGBB form keeps the alpha, which the plain name() would drop, and style sheets read
    // it.
    return c.name(QColor::HexArgb);
}

} // namespace

CustomerBalanceCard::CustomerBalanceCard(Actions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
{
    // refresh() writes its rule for #balanceCard, so the border and background apply to the card
    // alone and not to its children. The name and that rule must change together.
    setObjectName(QStringLiteral("balanceCard"));
    // A plain QWidget subclass does not draw a style sheet's background or border without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    iconTile_ = new QLabel(this);
    iconTile_->setFixedSize(44, 44);
    iconTile_->setAlignment(Qt::AlignCenter);
    header->addWidget(iconTile_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    caption_ = makeTextLabel({}, 12, QFont::Medium, QColor::fromRgba(AppColors::muted), this);
    caption_->setObjectName(QStringLiteral("balanceCaptionLabel"));
    texts->addWidget(caption_);
    amount_ = makeTextLabel({}, 22, QFont::Bold, QColor::fromRgba(kRed), this);
    amount_->setObjectName(QStringLiteral("balanceAmountLabel"));
    QFont mono = amount_->font();
    mono.setFamily(AppTheme::monoFontFamily);
    amount_->setFont(mono);
    texts->addWidget(amount_);
    header->addLayout(texts, 1);
    overBadge_ = makeTextLabel(tr2("OVER LIMIT", "IMEZIDI"), 10, QFont::Bold, Qt::white, this);
    overBadge_->setObjectName(QStringLiteral("overLimitBadgeLabel"));
    overBadge_->setStyleSheet(QStringLiteral("background: #DC2626; border-radius: 6px; padding: 3px 8px;"));
    header->addWidget(overBadge_, 0, Qt::AlignTop);
    column->addLayout(header);

    // The bar and its three figures share one box, so a customer without a limit needs only one
    // call to hide them.
    limitBox_ = new QWidget(this);
    auto* limitColumn = new QVBoxLayout(limitBox_);
    limitColumn->setContentsMargins(0, 0, 0, 0);
    limitColumn->setSpacing(10);
    bar_ = new UsageBar(limitBox_);
    bar_->setObjectName(QStringLiteral("creditUsageBar"));
    limitColumn->addWidget(bar_);
    auto* stats = new QHBoxLayout;
    usedValue_ = statValue(limitBox_, QStringLiteral("creditUsedLabel"));
    availableValue_ = statValue(limitBox_, QStringLiteral("creditAvailableLabel"));
    limitValue_ = statValue(limitBox_, QStringLiteral("creditLimitLabel"));
    stats->addWidget(stat(tr2("Used", "Imetumika"), usedValue_, limitBox_), 1);
    stats->addWidget(stat(tr2("Available", "Inabaki"), availableValue_, limitBox_), 1);
    stats->addWidget(stat(tr2("Limit", "Kikomo"), limitValue_, limitBox_), 1);
    limitColumn->addLayout(stats);
    column->addWidget(limitBox_);

    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
    column->addWidget(line);

    // The whole row is one button with labels laid out inside it, which gives it keyboard focus
    // and a click area across its full width.
    editRow_ = new QPushButton(this);
    editRow_->setObjectName(QStringLiteral("editCreditLimitButton"));
    editRow_->setCursor(Qt::PointingHandCursor);
    editRow_->setFixedHeight(42);
    editRow_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; min-height: 40px;"
                                           " padding: 0; }"
                                           "QPushButton:focus { background: #F1F5F9; }"));
    auto* editLine = new QHBoxLayout(editRow_);
    editLine->setContentsMargins(0, 0, 0, 0);
    auto* creditIcon = new QLabel(editRow_);
    creditIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("credit_score"), 18, QColor::fromRgba(AppColors::tertiary)));
    // The labels let the mouse through, so a press on the icon or the text reaches the button
    // under it.
    creditIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    editLine->addWidget(creditIcon);
    QLabel* editText = makeTextLabel({}, 14, QFont::DemiBold, QColor::fromRgba(AppColors::navy), editRow_);
    // refresh() looks this label up by its name and uses the result without a test, so a new name
    // has to be set in both places.
    editText->setObjectName(QStringLiteral("editCreditLimitLabel"));
    editText->setAttribute(Qt::WA_TransparentForMouseEvents);
    editLine->addWidget(editText, 1);
    auto* chevron = new QLabel(editRow_);
    chevron->setPixmap(MaterialIcons::pixmap(QStringLiteral("chevron_right"), 18, QColor::fromRgba(AppColors::muted)));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    editLine->addWidget(chevron);
    connect(editRow_, &QPushButton::clicked, this, [this] { setEditing(true); });
    column->addWidget(editRow_);

    editor_ = new QWidget(this);
    auto* editorRow = new QHBoxLayout(editor_);
    editorRow->setContentsMargins(0, 0, 0, 0);
    editorRow->setSpacing(8);
    auto* prefix = makeTextLabel(QStringLiteral("TZS "), 14, QFont::DemiBold, QColor::fromRgba(AppColors::muted), editor_);
    editorRow->addWidget(prefix);
    field_ = new QLineEdit(editor_);
    field_->setObjectName(QStringLiteral("creditLimitLineEdit"));
    field_->setPlaceholderText(tr2("0 = no limit", "0 = bila kikomo"));
    // Only digits can be typed, with no sign or decimal point. The pattern also accepts an empty
    // field, which matters because returnPressed is not emitted while the validator finds the text
    // incomplete.
    field_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field_));
    field_->setMinimumHeight(40);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 10px;"
                                         " padding: 6px 10px; font-size: 14px; color: #0D1B3E; }"
                                         "QLineEdit:focus { border: 2px solid #0D1B3E; }"));
    // Return and the Save button take the same path, so both also close the editor.
    connect(field_, &QLineEdit::returnPressed, this, [this] { saveLimit(); });
    editorRow->addWidget(field_, 1);
    auto* save = new QPushButton(tr2("Save", "Hifadhi"), editor_);
    save->setObjectName(QStringLiteral("saveCreditLimitButton"));
    save->setMinimumHeight(40);
    connect(save, &QPushButton::clicked, this, [this] { saveLimit(); });
    editorRow->addWidget(save);
    auto* close = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 18, QColor::fromRgba(AppColors::muted)), {}, editor_);
    close->setObjectName(QStringLiteral("closeCreditLimitButton"));
    close->setAccessibleName(tr2("Close", "Funga"));
    close->setFixedSize(36, 36);
    close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; min-height: 0; padding: 0; }"));
    connect(close, &QPushButton::clicked, this, [this] { setEditing(false); });
    editorRow->addWidget(close);
    column->addWidget(editor_);

    readOnly_ = makeTextLabel({}, 13, QFont::Normal, QColor::fromRgba(AppColors::muted), this);
    readOnly_->setObjectName(QStringLiteral("creditLimitReadOnlyLabel"));
    column->addWidget(readOnly_);

    payDebt_ = new QPushButton(MaterialIcons::icon(QStringLiteral("payments"), 18, QColor::fromRgba(AppColors::navy)),
        tr2("Pay Debt", "Lipa Deni"), this);
    payDebt_->setObjectName(QStringLiteral("detailPayDebtButton"));
    payDebt_->setMinimumHeight(48);
    // Calling an empty std::function throws, hence the test, though refresh() also hides the
    // button when there is no callback.
    connect(payDebt_, &QPushButton::clicked, this, [this] {
        if (actions_.payDebt)
            actions_.payDebt();
    });
    column->addWidget(payDebt_);

    // The row gets its three callbacks once, here, so actions_ must already be set; the
    // initializer list sees to that.
    reminders_ = new ReminderShareRow(actions_.whatsApp, actions_.sms, actions_.pdf, this);
    reminders_->setObjectName(QStringLiteral("detailReminderRow"));
    column->addWidget(reminders_);
    // Must stay last, because refresh() uses nearly every widget made above. It puts the card in a
    // valid state before the first setState(): balance 0, no limit and no right to edit.
    refresh();
}

void CustomerBalanceCard::setState(double balance, double creditLimit, bool mayEditLimit)
{
    balance_ = balance;
    mayEdit_ = mayEditLimit;
    // limit_ starts at -1, so a first limit of 0 still counts as a change and fills the field.
    // Later calls with the same limit leave the field alone, so a new balance does not wipe out
    // what the user is typing.
    if (creditLimit != limit_) {
        limit_ = creditLimit;
        field_->setText(EditCustomerLogic::limitText(creditLimit));
    }
    refresh();
}

void CustomerBalanceCard::setEditing(bool editing)
{
    // A request to edit without the right to do so is turned into leaving the editor.
    editing_ = editing && mayEdit_;
    refresh();
    // Focus comes after refresh(), which is what makes the editor visible.
    if (editing_)
        field_->setFocus();
}

void CustomerBalanceCard::saveLimit()
{
    // limit_ is not changed here: the card goes on showing the old limit until the owner passes
    // the new one to setState().
    const double value = CustomerBalanceLogic::parseLimitField(field_->text());
    if (actions_.saveLimit)
        actions_.saveLimit(value);
    setEditing(false);
}

void CustomerBalanceCard::refresh()
{
    const CustomerBalanceLogic::Card c
        = CustomerBalanceLogic::card(balance_, std::max(limit_, 0.0), LocalizationService::isSwahili());
    const quint32 tone = c.tone == CustomerBalanceLogic::Tone::owes ? kRed : kGreen;
    const QString sheet = QStringLiteral("#balanceCard { background: white; border: 1px solid %1; border-radius: 16px; }")
                              .arg(c.overLimit ? QStringLiteral("#DC2626") : QStringLiteral("#E2E8F0"));
    // Setting a style sheet styles the card and its children again, so it is done only when the
    // border colour has changed.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    iconTile_->setPixmap(MaterialIcons::pixmap(c.icon, 22, QColor::fromRgba(tone)));
    iconTile_->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(tint(tone, 0.12)));
    caption_->setText(c.caption);
    amount_->setText(c.amount);
    // Colours by style sheet: the card's own sheet would put back a palette set here.
    amount_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(tone).name()));
    overBadge_->setVisible(c.overLimit);
    limitBox_->setVisible(c.hasLimit);
    // Without a limit the box is hidden, so its old figures can stay as they are.
    if (c.hasLimit) {
        // The header holds the bar as a plain QWidget because UsageBar is local to this file. The
        // cast is valid as long as the constructor creates bar_ as a UsageBar.
        static_cast<UsageBar*>(bar_)->set(c.usedShare, c.overLimit ? kRed : kAmber);
        const auto colour = [](QLabel* l, quint32 argb) {
            l->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(argb).name()));
        };
        usedValue_->setText(c.usedText);
        colour(usedValue_, c.overLimit ? kRed : kAmber);
        availableValue_->setText(c.availableText);
        colour(availableValue_, c.overLimit ? kRed : kGreen);
        limitValue_->setText(c.limitText);
        colour(limitValue_, AppColors::navy);
    }
    // Just one of three parts shows: the edit row, the editor or the read-only line. mayEdit_ is
    // tested again for the editor, so losing the right during editing hides it at the next
    // setState().
    editRow_->setVisible(mayEdit_ && !editing_);
    editRow_->findChild<QLabel*>(QStringLiteral("editCreditLimitLabel"))->setText(c.editRowText);
    editor_->setVisible(mayEdit_ && editing_);
    readOnly_->setVisible(!mayEdit_);
    readOnly_->setText(c.readOnlyText);
    // Needs both a state that calls for payment and an owner that supplied the callback.
    payDebt_->setVisible(c.showPayDebt && bool(actions_.payDebt));
    reminders_->setVisible(c.showReminders);
}

} // namespace kivora
