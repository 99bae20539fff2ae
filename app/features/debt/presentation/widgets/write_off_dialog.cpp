/*
 * Asks for the reason and an optional note before a debt is written off, and changes no debt
 * itself. ask() shows the dialog as an overlay and waits for its answer. The confirm button closes
 * it with a list of reason and note, which ask() turns into a Choice; cancelling closes it without
 * a value, which becomes nullopt. The order of the two list entries is the contract between the
 * button's handler and ask().
 */
#include "features/debt/presentation/widgets/write_off_dialog.h"

#include "core/services/localization_service.h"
#include "features/debt/presentation/screens/debt_detail_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

WriteOffDialog::WriteOffDialog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"writeOffDialog"_s);
    setFixedWidth(380);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 20);
    col->setSpacing(12);
    col->addWidget(makeTextLabel(tr2("Write Off Debt", "Andika Deni"), 18, QFont::ExtraBold,
        QColor::fromRgba(AppColors::navy), this));

    auto* notice = new QWidget(this);
    notice->setObjectName(u"writeOffNotice"_s);
    notice->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the icon and the text inside do not take on the
    // background and the rounding.
    notice->setStyleSheet(u"#writeOffNotice { background: #FEF3C7; border-radius: 12px; }"_s);
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto* icon = new QLabel(notice);
    icon->setPixmap(MaterialIcons::pixmap(u"warning"_s, 18, QColor::fromRgba(DebtDetailLogic::Colors::amber)));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* text = makeTextLabel(tr2("This marks the debt as uncollectable. The action is permanent.",
                                     "Hii itaashiria deni kama haliwezi kulipwa. Hatua hii haitabadilishwa."),
        13, QFont::Medium, QColor(0x92, 0x40, 0x0E), notice);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    col->addWidget(notice);

    col->addWidget(makeTextLabel(tr2("Reason", "Sababu"), 13, QFont::Bold, QColor::fromRgba(AppColors::muted), this));
    reasons_ = new QComboBox(this);
    reasons_->setObjectName(u"writeOffReasonComboBox"_s);
    reasons_->setPlaceholderText(tr2("Select reason\u2026", "Chagua sababu\u2026"));
    // The entries are texts in the current language and the chosen one is returned as shown, so
    // the reason handed to the caller depends on the language too.
    reasons_->addItems(DebtDetailLogic::writeOffReasons(LocalizationService::isSwahili()));
    // Index -1 means nothing is chosen: the placeholder shows and the user has to pick a reason
    // deliberately.
    reasons_->setCurrentIndex(-1);
    reasons_->setMinimumHeight(40);
    col->addWidget(reasons_);

    note_ = new QPlainTextEdit(this);
    note_->setObjectName(u"writeOffNoteTextEdit"_s);
    note_->setPlaceholderText(tr2("Additional note (optional)", "Maelezo zaidi (hiari)"));
    note_->setFixedHeight(60); // two lines
    col->addWidget(note_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr2("Cancel", "Ghairi"), this);
    cancel->setObjectName(u"writeOffCancelButton"_s);
    cancel->setProperty("variant", u"text"_s);
    cancel->setCursor(Qt::PointingHandCursor);
    confirm_ = new QPushButton(tr2("Write Off", "Andika"), this);
    confirm_->setObjectName(u"confirmWriteOffButton"_s);
    confirm_->setCursor(Qt::PointingHandCursor);
    // Set by hand because the index is already -1 before the signal is connected, so no change
    // arrives to switch the button off.
    confirm_->setEnabled(false);
    confirm_->setFixedHeight(42);
    confirm_->setStyleSheet(u"QPushButton { background: #DC2626; color: white; border: none; border-radius: 12px;"
                            " padding: 0 18px; font-size: 14px; font-weight: 700; }"
                            " QPushButton:disabled { background: #FCA5A5; }"_s);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm_);
    col->addLayout(buttons);

    // Any reason from index 0 on enables the button, and a return to -1 disables it again.
    connect(reasons_, &QComboBox::currentIndexChanged, this, [this](int i) { confirm_->setEnabled(i >= 0); });
    connect(cancel, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    connect(confirm_, &QPushButton::clicked, this, [this] {
        // Keeps an answer without a reason from leaving the dialog, whatever state the button is
        // in.
        if (reasons_->currentIndex() < 0)
            return;
        OverlayEntry::closeOf(this, QVariantList { reasons_->currentText(), note_->toPlainText() });
    });
    // Focus given to the dialog goes to the reason box, the one input that is required.
    setFocusProxy(reasons_);
}

// Paints the card itself, leaving the corners outside the 20 pixel radius untouched so that what
// lies behind stays visible. Without NoPen the shape would get an outline.
void WriteOffDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(rect(), 20, 20);
}

QCoro::Task<std::optional<WriteOffDialog::Choice>> WriteOffDialog::ask(QWidget* context)
{
    const std::optional<QVariantList> answer
        = co_await showOverlay<QVariantList>(context, OverlayKind::dialog, new WriteOffDialog);
    // Both entries have to be there before they are read by position. An empty note still arrives
    // as an empty string, so it does not count as cancelling.
    if (!answer || answer->size() != 2)
        co_return std::nullopt;
    co_return Choice { answer->at(0).toString(), answer->at(1).toString() };
}

} // namespace kivora
