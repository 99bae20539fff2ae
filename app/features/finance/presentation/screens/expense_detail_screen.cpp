/*
 * Shows one expense as a sheet and lets the user open its receipt, delete it or edit it. The
 * constructor lays everything out once from the stored expense_, taking labels, colours and rows
 * from ExpenseDetailLogic, so later changes to the record do not reach the screen. A receipt
 * picture is fetched in the background and takes the place of a placeholder icon. deleteExpense()
 * and openEdit() are coroutines: they wait for a dialog or another sheet, check that this screen
 * still exists, and on success close it through OverlayEntry with a result map for its opener.
 */
#include "features/finance/presentation/screens/expense_detail_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/session/session_providers.h"
#include "features/finance/data/expense_money.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/screens/add_expense_screen.h"
#include "features/finance/presentation/screens/expense_detail_logic.h"
#include "features/finance/presentation/screens/expense_list_logic.h"
#include "features/finance/presentation/widgets/receipt_viewer.h"
#include "features/team/data/creator_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/sheet_scroll_area.h"
#include "shared/widgets/kit/remote_image_loader.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The creator's label, read through the team's providers.
const Family<QString, Provider<std::optional<QString>>> expenseIssuedByProvider(
    QStringLiteral("expenseIssuedByProvider"), [](const QString& uid) {
        // The uid is captured by value because this inner function runs after the outer one has
        // returned. Each uid gets a provider of its own.
        return [uid](Ref ref) { return issuedByLabel(ref, uid); };
    });

// The colour is a 0xAARRGGBB value. QColor::fromRgba keeps its alpha byte, which the plain
// QColor(QRgb) constructor would ignore.
QLabel* text(const QString& value, int size, int weight, QRgb colour, QWidget* parent)
{
    return makeTextLabel(value, size, weight, QColor::fromRgba(colour), parent);
}

// The label is a fixed square 4 px larger than the glyph, so a 14 px icon sits centred in 18 by 18
// and the text beside it cannot squeeze it.
QLabel* iconLabel(const QString& icon, int size, QRgb colour, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(MaterialIcons::pixmap(icon, size, QColor::fromRgba(colour)));
    l->setFixedSize(size + 4, size + 4);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The spacing is set on a copy of the label's own font, so the size and weight chosen by text()
// are kept. The 1.2 is absolute, in pixels, not a percentage.
QLabel* sectionLabel(const QString& caption, QWidget* parent)
{
    QLabel* l = text(caption.toUpper(), 11, QFont::Bold, AppColors::muted, parent);
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    l->setFont(f);
    return l;
}

} // namespace

// The expense is taken by value and moved into the const member, so the sheet owns its data and
// does not depend on the list row it came from. From here on the code must read expense_, since
// the parameter has been moved from.
ExpenseDetailScreen::ExpenseDetailScreen(ProviderContainer& container, Expense expense, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , expense_(std::move(expense))
{
    setObjectName(QStringLiteral("expenseDetailScreen"));
    // A QWidget subclass paints a style sheet background only with this attribute. The id selector
    // below keeps the white from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#expenseDetailScreen { background: white; }"));
    const bool sw = LocalizationService::isSwahili();
    const ExpenseDetailLogic::CategoryLook look = ExpenseDetailLogic::categoryOf(expense_.category());
    const QString categoryLabel = sw ? look.swahili : look.english;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new SheetHandle(this));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("expenseDetailContent"));
    content->setStyleSheet(QStringLiteral("#expenseDetailContent { background: white; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 4, 20, 16);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* tile = new QLabel(content);
    // The tile uses the category's colour at 10 % opacity behind the same colour in full. HexArgb
    // writes the alpha into the name as #AARRGGBB; the default name() drops it and would give a
    // solid tile that hides the icon.
    QColor tint = QColor::fromRgba(look.color);
    tint.setAlphaF(0.10);
    tile->setFixedSize(42, 42);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(MaterialIcons::pixmap(look.icon, 22, QColor::fromRgba(look.color)));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(tint.name(QColor::HexArgb)));
    header->addWidget(tile, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = text(ExpenseDetailLogic::title(expense_, sw), 20, QFont::Bold, AppColors::navy, content);
    title->setObjectName(QStringLiteral("expenseDetailTitleLabel"));
    title->setWordWrap(true);
    // Limits the title to two wrapped lines, with 2 px to spare: a line spacing of 24 gives 50 px.
    // The metrics are read after text() has set the font, otherwise they would measure the default
    // one.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    titles->addWidget(title);
    titles->addWidget(text(categoryLabel, 12, QFont::Normal, AppColors::muted, content));
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addSpacing(12);

    auto* dateLine = new QHBoxLayout;
    dateLine->setSpacing(4);
    dateLine->addWidget(iconLabel(QStringLiteral("calendar_today"), 14, AppColors::muted, content));
    dateLine->addWidget(text(ExpenseListLogic::fmtDate(expense_.date()), 13, QFont::Normal, AppColors::muted, content));
    if (!expense_.recipient().isEmpty()) {
        dateLine->addWidget(text(QStringLiteral("\u00B7"), 13, QFont::Normal, AppColors::muted, content));
        dateLine->addWidget(iconLabel(QStringLiteral("person"), 14, AppColors::muted, content));
        QLabel* who = text(expense_.recipient(), 13, QFont::Normal, AppColors::muted, content);
        // With no minimum width and an ignored size hint, a long recipient name takes the room
        // that is left instead of forcing the sheet wider.
        who->setMinimumWidth(0);
        who->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        dateLine->addWidget(who, 1);
    } else {
        // Without a recipient nothing else on this line stretches, so the spacer keeps the icon
        // and date together at the left.
        dateLine->addStretch(1);
    }
    column->addLayout(dateLine);
    column->addSpacing(10);
    QLabel* amount = text(ExpenseDetailLogic::amountText(expense_), 28, QFont::ExtraBold, AppColors::navy, content);
    amount->setObjectName(QStringLiteral("expenseDetailAmountLabel"));
    column->addWidget(amount);
    column->addSpacing(16);
    auto* rule = new QWidget(content);
    rule->setFixedHeight(1);
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
    column->addWidget(rule);
    column->addSpacing(14);
    column->addWidget(sectionLabel(tr2("Expense details", "Maelezo ya gharama"), content));
    column->addSpacing(8);

    auto* card = new QWidget(content);
    card->setObjectName(QStringLiteral("expenseDetailsCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#expenseDetailsCard { background: #F8F9FC;"
                                       " border: 1px solid #E2E8F0; border-radius: 14px; }"));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(14, 4, 14, 4);
    rows->setSpacing(0);
    // Read once and not listened to: a creator's label that changes while the sheet is open is not
    // picked up.
    const std::optional<QString> issuedBy
        = container_.read(expenseIssuedByProvider(expense_.createdBy()));
    // Hairlines go between rows only, so the flag skips the one before the first row: four rows
    // get three lines, and a single row gets none.
    bool first = true;
    for (const ExpenseDetailLogic::Row& row : ExpenseDetailLogic::rows(expense_, issuedBy, sw)) {
        if (!first) {
            auto* hairline = new QWidget(card);
            hairline->setFixedHeight(1);
            hairline->setAttribute(Qt::WA_StyledBackground);
            hairline->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
            rows->addWidget(hairline);
        }
        first = false;
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 10, 0, 10);
        line->setSpacing(10);
        line->addWidget(iconLabel(row.icon, 18, AppColors::muted, card));
        line->addWidget(text(row.caption, 13, QFont::Normal, AppColors::muted, card));
        line->addStretch(1);
        QLabel* value = text(row.value, 13, QFont::DemiBold, row.color, card);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setWordWrap(true);
        // Spare width is shared 1 to 2 between the spacer and the value, so a long value gets most
        // of it and wraps there while the caption stays on the left.
        line->addWidget(value, 2);
        rows->addLayout(line);
    }
    column->addWidget(card);

    if (!expense_.receiptUrl().isEmpty()) {
        column->addSpacing(16);
        column->addWidget(sectionLabel(tr2("Receipt", "Risiti"), content));
        column->addSpacing(8);
        auto* preview = new QPushButton(content);
        preview->setObjectName(QStringLiteral("receiptPreviewButton"));
        preview->setCursor(Qt::PointingHandCursor);
        preview->setFlat(true);
        // This agrees with the style below: 88 px of content plus a 1 px border above and below
        // makes 90. Change both together.
        preview->setFixedHeight(90);
        // The height goes in the style too: the style sheet would size the button by its text.
        preview->setStyleSheet(QStringLiteral("QPushButton { background: #F8F9FC; border: 1px solid #E2E8F0;"
                                              " border-radius: 14px; text-align: left; min-height: 88px; max-height: 88px; }"));
        auto* h = new QHBoxLayout(preview);
        h->setContentsMargins(12, 12, 12, 12);
        h->setSpacing(12);
        auto* thumbnail = new QLabel(preview);
        thumbnail->setObjectName(QStringLiteral("receiptThumbnailLabel"));
        thumbnail->setFixedSize(64, 64);
        thumbnail->setAlignment(Qt::AlignCenter);
        thumbnail->setStyleSheet(QStringLiteral("background: #E2E8F0; border-radius: 10px;"));
        thumbnail->setPixmap(MaterialIcons::pixmap(QStringLiteral("image"), 24, QColor::fromRgba(AppColors::navy)));
        h->addWidget(thumbnail);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(text(tr2("Receipt attached", "Risiti imeambatishwa"), 14, QFont::DemiBold, AppColors::navy, preview));
        texts->addWidget(text(tr2("Tap to view full receipt", "Gusa kuona risiti kamili"), 12, QFont::Normal, AppColors::muted, preview));
        h->addLayout(texts, 1);
        h->addWidget(iconLabel(QStringLiteral("chevron_right"), 20, AppColors::muted, preview));
        // The labels cover most of the button and would take the clicks themselves; made
        // transparent, they let the button beneath receive them. The loop finds only labels that
        // already exist, so it has to come after the last one is added.
        for (QLabel* l : preview->findChildren<QLabel*>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(preview, &QPushButton::clicked, this, [this] { ReceiptViewer::open(this, QUrl(expense_.receiptUrl())); });
        column->addWidget(preview);
        // Started without waiting, so the sheet appears at once with the icon and the picture
        // follows when it has loaded.
        loadThumbnail(thumbnail);
    }
    column->addStretch(1);
    // Asks for the whole content's height, so the sheet opens tall enough before it scrolls.
    outer->addWidget(new SheetScrollArea(content, this), 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 10, 20, 16);
    bar->setSpacing(12);
    auto* remove = new QPushButton(this);
    remove->setObjectName(QStringLiteral("deleteExpenseButton"));
    remove->setAccessibleName(tr2("Delete", "Futa"));
    remove->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), 22, QColor::fromRgba(AppColors::error)));
    remove->setIconSize(QSize(22, 22));
    remove->setFixedSize(48, 48);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    connect(remove, &QPushButton::clicked, this, [this] { deleteExpense(); });
    bar->addWidget(remove);
    auto* edit = new QPushButton(MaterialIcons::icon(QStringLiteral("edit"), 20, Qt::white), tr2("Edit Expense", "Hariri Gharama"), this);
    edit->setObjectName(QStringLiteral("editExpenseButton"));
    edit->setFixedHeight(48);
    edit->setCursor(Qt::PointingHandCursor);
    edit->setStyleSheet(QStringLiteral("QPushButton { background: #0D1B3E; color: white; border: none; border-radius: 12px;"
                                       " font-size: 15px; font-weight: 700; }"));
    connect(edit, &QPushButton::clicked, this, [this] { openEdit(); });
    bar->addWidget(edit, 1);
    outer->addLayout(bar);
}

// Only the label is touched after the wait, never the screen. The QPointer turns null if the label
// is destroyed with the sheet while the image is still loading.
QCoro::Task<void> ExpenseDetailScreen::loadThumbnail(QLabel* thumbnail)
{
    QPointer<QLabel> target(thumbnail);
    const std::optional<QImage> image = co_await RemoteImageLoader::load(QUrl(expense_.receiptUrl()));
    if (!target || !image || image->isNull())
        co_return; // the placeholder stays
    // Scales until the shorter side is 64 and crops the middle of the longer one, so the square is
    // filled without distortion. A 640 by 480 picture becomes 85 by 64, and the crop starts at x =
    // (85 - 64) / 2 = 10, y = 0.
    const QImage filled = image->scaled(64, 64, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    target->setPixmap(QPixmap::fromImage(filled.copy((filled.width() - 64) / 2, (filled.height() - 64) / 2, 64, 64)));
}

// Asks first, then removes the expense through the repository and closes the sheet. The sheet can
// be destroyed during either wait, so self is checked after each one before a member is used.
QCoro::Task<void> ExpenseDetailScreen::deleteExpense()
{
    // Set before the first wait, the flag makes further clicks do nothing while the question or
    // the removal is pending. It is cleared when the user declines and after the attempt, so a
    // failed delete can be tried again.
    if (deleting_)
        co_return;
    QPointer<ExpenseDetailScreen> self(this);
    deleting_ = true;
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Delete Expense?", "Futa Gharama?"),
        tr2("This cannot be undone.", "Hii haiwezi kutenduliwa."), tr2("Cancel", "Ghairi"),
        tr2("Delete", "Futa"), true);
    if (!self)
        co_return;
    if (!yes) {
        deleting_ = false;
        co_return;
    }
    bool done = false;
    QString refused;
    try {
        const auto repo = container_.read(expenseRepositoryProvider);
        if (repo) {
            co_await repo->remove(expense_.id(), container_.read(currentUserIdProvider).value_or(QString()));
            // Reached only when remove() has finished without throwing. A missing repository also
            // leaves done false and so ends in the same error message as a failure.
            done = true;
        }
    } catch (const ExpenseMoneyRefused& e) {
        // A refusal carries its own reason, which is shown to the user in place of the general
        // text. Other exceptions leave refused empty.
        refused = QString::fromStdString(e.what());
    } catch (const std::exception&) {
        done = false;
    }
    if (!self)
        co_return;
    deleting_ = false;
    if (!done) {
        // Nothing changed; say so rather than leave a button that seems dead.
        AppNotification::error(this,
            refused.isEmpty() ? tr2("Could not delete. Try again.", "Imeshindikana kufuta. Jaribu tena.") : refused);
        co_return;
    }
    // The list's openDetail() reacts only to a map that contains "saved", so this result closes
    // the sheet without a further message there.
    OverlayEntry::closeOf(this, QVariantMap { { QStringLiteral("deleted"), true } });
}

QCoro::Task<void> ExpenseDetailScreen::openEdit()
{
    QPointer<ExpenseDetailScreen> self(this);
    // The map from the add screen is passed on unchanged. Through the list's openDetail() it
    // reaches afterSave(), which reads "saved" and "creditRecorded" from it.
    const std::optional<QVariantMap> result = co_await AddExpenseScreen::open(this, container_, expense_);
    // Saved: this sheet closes and hands the result on; dismissed: it stays as it was.
    if (self && result)
        OverlayEntry::closeOf(self, *result);
}

} // namespace kivora
