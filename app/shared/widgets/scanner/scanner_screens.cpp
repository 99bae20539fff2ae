/*
 * Two full-window screens take codes typed into a shared entry panel: one closes with its first
 * code, the other collects looked-up items in a basket. The panel trims the text and hands it to
 * the onCode function its screen has set. The single-code screen then closes its overlay with the
 * code, while the point-of-sale screen awaits the caller's lookup, merges the entry and redraws
 * from its basket and banner text. Results reach the coroutine waiting in show() through
 * OverlayEntry::closeOf, and both screens report to one shared set of hooks.
 */
#include "shared/widgets/scanner/scanner_screens.h"

#include "core/services/localization_service.h"
#include "core/services/sentry_metrics_service.h"
#include "core/utils/money.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kivora {

namespace {

// A plain child widget leaves its background unpainted, so the palette's Window colour appears
// only because auto-fill is switched on as well.
void paintBlack(QWidget* w)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::black);
    w->setPalette(p);
}

// The button is created without a parent and gets one through the layout it is added to.
QPushButton* iconButton(const QString& icon, const QString& name, const QString& accessible)
{
    auto* b = new QPushButton;
    b->setObjectName(name);
    b->setIcon(MaterialIcons::icon(icon, 24, Qt::white));
    b->setIconSize(QSize(24, 24));
    b->setAccessibleName(accessible);
    // Qt guesses whether a tooltip is rich text, so escaping keeps a "<" in the name from being
    // read as a tag.
    b->setToolTip(accessible.toHtmlEscaped());
    b->setProperty("variant", QStringLiteral("text"));
    b->setStyleSheet(QStringLiteral("QPushButton { min-height: 40px; min-width: 40px; padding: 0;"
                                    " background: transparent; }"));
    return b;
}

} // namespace

ScannerHooks& ScannerHooks::instance()
{
    // Created on the first call and returned by mutable reference, so replacing a function changes
    // it for both screens. Neither may be left empty: the screens call them unchecked, and an
    // empty std::function throws.
    static ScannerHooks hooks { [](bool found) { SentryMetricsService::scannerAttempt(found); },
        [] { QApplication::beep(); } };
    return hooks;
}

// ---- ScannerDeviceInput

ScannerDeviceInput::ScannerDeviceInput(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scannerDeviceInput"));
    setMaximumWidth(420);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 0, 24, 0);
    col->setSpacing(12);
    auto* circle = new QLabel;
    // Drawn at 168 real pixels with a ratio of 2, so the painting code below works in 84 logical
    // units and the circle stays sharp on high-density displays.
    QPixmap pm(84 * 2, 84 * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withAlpha(AppColors::white, 26));
        p.drawEllipse(QRectF(0, 0, 84, 84));
        MaterialIcons::paint(p, QRectF(0, 0, 84, 84), QStringLiteral("qr_code_scanner"),
            QColor::fromRgba(AppColors::primary), 40);
    }
    circle->setPixmap(pm);
    circle->setFixedSize(84, 84);
    col->addWidget(circle, 0, Qt::AlignHCenter);
    auto* line1 = makeTextLabel(
        tr2("Scan with your barcode scanner", "Skani kwa kifaa chako cha barcode"), 16, 700, Qt::white);
    line1->setAlignment(Qt::AlignCenter);
    line1->setWordWrap(true);
    col->addWidget(line1);
    auto* line2 = makeTextLabel(
        tr2("Or type the code and press Enter", "Au andika nambari kisha bonyeza Enter"), 13, 400,
        AppColors::withAlpha(AppColors::white, 179));
    line2->setAlignment(Qt::AlignCenter);
    line2->setWordWrap(true);
    col->addWidget(line2);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("barcodeLineEdit"));
    field_->setPlaceholderText(tr2("Barcode", "Nambari ya barcode"));
    // Gives assistive tools a name for the field that remains once typed text hides the
    // placeholder.
    field_->setAccessibleName(field_->placeholderText());
    QFont f = AppTheme::font(TextStyle::bodyLarge);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    field_->setFont(f);
    field_->addAction(MaterialIcons::icon(QStringLiteral("keyboard"), 20, QColor::fromRgba(AppColors::body)),
        QLineEdit::LeadingPosition);
    QAction* add = field_->addAction(
        MaterialIcons::icon(QStringLiteral("keyboard_return"), 20, QColor::fromRgba(AppColors::navy)),
        QLineEdit::TrailingPosition);
    add->setObjectName(QStringLiteral("barcodeAddAction"));
    add->setToolTip(tr2("Add", "Ongeza"));
    add->setText(tr2("Add", "Ongeza"));
    col->addSpacing(8);
    col->addWidget(field_);
    connect(field_, &QLineEdit::returnPressed, this, &ScannerDeviceInput::submit);
    connect(add, &QAction::triggered, this, &ScannerDeviceInput::submit);
    // Both screens name this panel as their own focus proxy, so focus given to a screen travels
    // through the panel to the field.
    setFocusProxy(field_);
}

// The field takes the focus the moment it is shown, so a reader's first code lands there.
void ScannerDeviceInput::showEvent(QShowEvent*)
{
    field_->setFocus(Qt::OtherFocusReason);
}

// Runs for Enter and for the trailing icon. The text is copied before the field is cleared, and
// the field is made ready for the next code before the callback, since that may close the screen.
// Blank input is cleared and goes no further.
void ScannerDeviceInput::submit()
{
    const QString code = field_->text().trimmed();
    field_->clear();
    field_->setFocus(Qt::OtherFocusReason);
    if (!code.isEmpty() && onCode)
        onCode(code);
}

// ---- BarcodeScannerScreen

BarcodeScannerScreen::BarcodeScannerScreen(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("barcodeScannerScreen"));
    paintBlack(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    auto* back = iconButton(QStringLiteral("arrow_back"), QStringLiteral("scannerBackButton"),
        tr2("Back", "Rudi"));
    // Closes without a value, unlike accept(), which passes the code along.
    connect(back, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    bar->addWidget(back);
    bar->addWidget(makeTextLabel(title, 20, 700, Qt::white), 1);
    col->addLayout(bar);
    // Equal stretches above and below keep the panel vertically centred in the space under the
    // bar.
    col->addStretch(1);
    input_ = new ScannerDeviceInput;
    // The panel becomes a child of this screen and is destroyed with it, so the captured pointer
    // does not outlive the screen.
    input_->onCode = [this](const QString& code) { accept(code); };
    // No alignment: the panel takes the width up to its 420, centred.
    col->addWidget(input_);
    col->addStretch(1);
    setFocusProxy(input_);
}

void BarcodeScannerScreen::accept(const QString& code)
{
    // The flag is raised before closing and never lowered, so a second code arriving while the
    // overlay goes away is neither counted nor returned.
    if (accepted_ || code.isEmpty())
        return;
    accepted_ = true;
    // Counted as found without a lookup, because this screen accepts whatever non-empty code it
    // gets.
    ScannerHooks::instance().scanAttempt(true);
    OverlayEntry::closeOf(this, code);
}

QCoro::Task<std::optional<QString>> BarcodeScannerScreen::show(QWidget* context, const QString& title)
{
    // The type asked for here has to match what accept() gives to closeOf, a QString.
    co_return co_await showOverlay<QString>(context, OverlayKind::fullWindow,
        new BarcodeScannerScreen(title));
}

// ---- PosScannerScreen

PosScannerScreen::PosScannerScreen(Lookup lookup, const QString& title, QWidget* parent)
    : QWidget(parent)
    , lookup_(std::move(lookup))
{
    setObjectName(QStringLiteral("posScannerScreen"));
    paintBlack(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(0);
    auto* pill = new QPushButton;
    pill->setObjectName(QStringLiteral("scannerTitlePillButton"));
    pill->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"), 20, Qt::white));
    // A button reads a single ampersand as a shortcut marker, so "Tea & Milk" is stored as "Tea &&
    // Milk" and displays with one. The replacement works on a copy because it edits in place.
    pill->setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
    pill->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 20px;"
                       " min-height: 40px; padding: 0 16px; font-size: 15px; font-weight: 600; }")
            .arg(AppColors::css(AppColors::white, 36)));
    // Does the same as the "Done" button below: onDone runs first, while the screen is still open,
    // then the basket is copied into the result. Keep the two handlers alike.
    connect(pill, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone();
        OverlayEntry::closeOf(this, QVariant::fromValue(basket_));
    });
    col->addWidget(pill, 0, Qt::AlignLeft);
    // Shares the spare height 13 to 27 with the stretch under the panel, so 400 spare pixels put
    // 130 above and 270 below, which holds the panel above the middle.
    col->addStretch(13);
    bannerCard_ = new QWidget;
    bannerCard_->setObjectName(QStringLiteral("scannerBannerCard"));
    // The id selector limits the background to the card itself; a bare rule would also reach the
    // labels inside.
    bannerCard_->setStyleSheet(
        QStringLiteral("#scannerBannerCard { background: %1; border-radius: 14px; }")
            .arg(AppColors::css(AppColors::success)));
    auto* bannerRow = new QHBoxLayout(bannerCard_);
    bannerRow->setContentsMargins(14, 10, 14, 10);
    auto* check = new QLabel;
    check->setPixmap(MaterialIcons::pixmap(QStringLiteral("check_circle"), 20, Qt::white, 2));
    bannerRow->addWidget(check);
    bannerLabel_ = makeTextLabel(QString(), 15, 700, Qt::white);
    bannerLabel_->setObjectName(QStringLiteral("scannerBannerLabel"));
    bannerRow->addWidget(bannerLabel_, 1);
    bannerCard_->setMaximumWidth(420);
    // A hidden widget takes no room in the layout, so the card and the mini basket claim space
    // only when refresh() shows them.
    bannerCard_->hide();
    col->addWidget(bannerCard_, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    input_ = new ScannerDeviceInput;
    // The returned task is not awaited, so the panel goes on taking input while a lookup is
    // pending.
    input_->onCode = [this](const QString& code) { handleCode(code); };
    // No alignment: the panel takes the width up to its 420, centred.
    col->addWidget(input_);
    col->addStretch(27);
    miniBasket_ = new QWidget;
    miniBasket_->setObjectName(QStringLiteral("scannerMiniBasket"));
    miniBasket_->setStyleSheet(QStringLiteral("#scannerMiniBasket { background: white; border-radius: 18px; }"));
    auto* basketRow = new QHBoxLayout(miniBasket_);
    basketRow->setContentsMargins(14, 12, 14, 12);
    basketRow->setSpacing(12);
    countBadge_ = makeTextLabel(QString(), 15, 800, QColor::fromRgba(AppColors::navy));
    countBadge_->setObjectName(QStringLiteral("scannerCountLabel"));
    countBadge_->setAlignment(Qt::AlignCenter);
    countBadge_->setFixedSize(40, 40);
    // A radius of 20 on the fixed 40 by 40 label makes it a circle.
    countBadge_->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;")
                                   .arg(AppColors::css(AppColors::primary)));
    basketRow->addWidget(countBadge_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    countLabel_ = makeTextLabel(QString(), 14, 600, QColor::fromRgba(AppColors::navy));
    subtotalLabel_ = makeTextLabel(QString(), 13, 700, QColor::fromRgba(AppColors::muted));
    subtotalLabel_->setObjectName(QStringLiteral("scannerSubtotalLabel"));
    texts->addWidget(countLabel_);
    texts->addWidget(subtotalLabel_);
    basketRow->addLayout(texts, 1);
    auto* done = new QPushButton(tr2("Done", "Maliza"));
    done->setObjectName(QStringLiteral("scannerDoneButton"));
    done->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; padding: 0 22px; }"));
    connect(done, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone();
        OverlayEntry::closeOf(this, QVariant::fromValue(basket_));
    });
    basketRow->addWidget(done);
    miniBasket_->hide();
    col->addWidget(miniBasket_);
    bannerTimer_.setSingleShot(true);
    bannerTimer_.setInterval(bannerMs);
    // The text is cleared before refresh(), which hides the card when banner_ is empty.
    connect(&bannerTimer_, &QTimer::timeout, this, [this] {
        banner_.clear();
        refresh();
    });
    setFocusProxy(input_);
}

// Picks the unit from the unrounded amount, largest first: 1500000 becomes "TSh 1.5M", 12400
// becomes "TSh 12K" and 999 stays "TSh 999".
QString PosScannerScreen::compactMoney(double amount)
{
    if (amount >= 1000000)
        return QStringLiteral("TSh ") + Money::fixed(amount / 1000000.0, 1) + QStringLiteral("M");
    if (amount >= 1000)
        return QStringLiteral("TSh ") + Money::fixed(amount / 1000.0, 0) + QStringLiteral("K");
    return QStringLiteral("TSh ") + Money::fixed(amount, 0);
}

QString PosScannerScreen::countLine(int count)
{
    if (LocalizationService::isSwahili())
        return QString::number(count) + QStringLiteral(" bidhaa zimeongezwa");
    // Only exactly 1 takes the singular, so 0 reads "0 items added". The Swahili line uses one
    // wording for every count.
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"))
        + QStringLiteral(" added");
}

// Takes the code by value because the coroutine can outlive the caller's string while it waits for
// the lookup. Each way out after busy_ is raised must lower it again, unless the screen itself is
// gone.
QCoro::Task<> PosScannerScreen::handleCode(QString code)
{
    if (code.isEmpty())
        co_return;
    // One lookup runs at a time. This test comes before the repeat window, so the same code read
    // twice during a slow lookup beeps too. The dropped code is not recorded in lastTaken_, so
    // this attempt does not delay scanning it again.
    if (busy_) {
        // Dropped as before, but the cashier hears it, so the item is scanned again.
        ScannerHooks::instance().alert();
        co_return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto last = lastTaken_.constFind(code);
    // Silently ignores a reader that fires twice on one item. A code taken at 10000 ms is ignored
    // at 10599 and accepted at 10600, and ignored repeats do not extend the window. Other codes
    // have their own times.
    if (last != lastTaken_.cend() && now - *last < repeatWindowMs)
        co_return;
    busy_ = true;
    // Noted before the lookup, so a code that turns out to be unknown is held back for the window
    // as well.
    lastTaken_.insert(code, now);
    // The screen may be destroyed while the lookup is pending. The pointer then becomes null, and
    // it is tested before any member is touched after the wait.
    QPointer<PosScannerScreen> self(this);
    std::optional<PosCartEntry> entry;
    try {
        entry = co_await lookup_(code);
    } catch (...) {
        // Without this reset a failed lookup would leave the screen busy and every later code
        // would be dropped.
        if (self)
            self->busy_ = false;
        throw;
    }
    if (!self)
        co_return;
    // An unknown code beeps and counts as a failed scan, leaving the basket and any banner still
    // showing as they were.
    if (!entry) {
        ScannerHooks::instance().alert();
        ScannerHooks::instance().scanAttempt(false);
        busy_ = false;
        co_return;
    }
    bool merged = false;
    for (PosCartEntry& e : basket_) {
        // Compares the code the lookup returned, not the one typed. A match adds only the
        // quantity, so a line of 2 plus an entry of 1 becomes 3, and the line keeps its earlier
        // name and price.
        if (e.code == entry->code) {
            e.quantity += entry->quantity;
            merged = true;
            break;
        }
    }
    if (!merged)
        basket_.append(*entry);
    banner_ = entry->name;
    ScannerHooks::instance().scanAttempt(true);
    // Starting a running timer restarts it, so the newest name gets the full 1400 ms.
    bannerTimer_.start();
    busy_ = false;
    refresh();
}

// Rebuilds the banner and totals from banner_ and basket_ rather than adjusting them, so it has to
// be called after either changes.
void PosScannerScreen::refresh()
{
    // The 360 pixel limit fits the card: 420 less two margins of 14 and the 20 pixel icon leaves
    // 372, before the row's spacing.
    bannerLabel_->setText(bannerLabel_->fontMetrics().elidedText(banner_, Qt::ElideRight, 360));
    bannerCard_->setVisible(!banner_.isEmpty());
    int count = 0;
    double subtotal = 0;
    // The const view keeps the loop from detaching, and so copying, a list that shares its data.
    for (const PosCartEntry& e : std::as_const(basket_)) {
        // Counts units, not lines: two lines with quantities 2 and 3 show 5.
        count += e.quantity;
        subtotal += e.unitPrice * e.quantity;
    }
    miniBasket_->setVisible(!basket_.isEmpty());
    countBadge_->setText(QString::number(count));
    countLabel_->setText(countLine(count));
    subtotalLabel_->setText(compactMoney(subtotal));
}

QCoro::Task<QList<PosCartEntry>> PosScannerScreen::show(
    QWidget* context, Lookup lookup, const QString& title)
{
    const std::optional<QList<PosCartEntry>> basket = co_await showOverlay<QList<PosCartEntry>>(
        context, OverlayKind::fullWindow, new PosScannerScreen(std::move(lookup), title));
    // Closing without a value becomes an empty list, so the caller cannot tell it from finishing
    // with nothing scanned.
    co_return basket.value_or(QList<PosCartEntry> {});
}

} // namespace kivora
