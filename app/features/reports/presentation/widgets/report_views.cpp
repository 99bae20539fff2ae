/*
 * Builds the common frame and parts of the report pages: a title bar over a scrolling body, the
 * period chips, cards, lines and export buttons. The chosen period lives in a provider, not in the
 * widgets: a chip click writes to it, and the bar redraws its chips when the provider reports a
 * change. Cards paint their own rounded box from stored colours, while labels are coloured through
 * style sheets. The custom picker and the two export helpers are coroutines, so they check that
 * their widget still exists once the wait is over.
 */
#include "features/reports/presentation/widgets/report_views.h"

#include "core/routing/router.h"
#include "core/services/pdf_export_service.h"
#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/reports/data/reports_providers.h"
#include "features/reports/presentation/export/report_export_service.h"
#include "shared/widgets/kit/pdf_hand_over.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/date_range_picker_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/toast/app_notification.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

QString css(QRgb rgb)
{
    return AppColors::css(rgb);
}

} // namespace

QColor reportToneColor(ReportTone tone)
{
    // Neutral leaves the switch and shares the navy return below with values outside the
    // enumeration.
    switch (tone) {
    case ReportTone::positive:
        return QColor::fromRgba(AppColors::success);
    case ReportTone::negative:
        return QColor::fromRgba(AppColors::error);
    case ReportTone::neutral:
        break;
    }
    return QColor::fromRgba(AppColors::navy);
}

QColor reportSignColor(double value)
{
    return reportToneColor(ReportViewLogic::signTone(value));
}

// ---- ReportPage

ReportPage::ReportPage(const QString& objectName, const QString& title, QWidget* rangeBar,
    Router* router, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    // A plain QWidget subclass does not draw a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The object name doubles as the selector, which keeps the background from spreading to child
    // widgets. It therefore has to be a name that is valid after the # sign.
    setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(objectName, css(AppColors::surface)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("reportTitleBarWidget"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#reportTitleBarWidget { background: white; border-bottom: 1px solid %1; }")
                           .arg(css(AppColors::outline)));
    auto* barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(4, 6, 14, rangeBar ? 8 : 6);
    barColumn->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"), 24, QColor::fromRgba(AppColors::navy)));
    back->setIconSize({ 24, 24 });
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setAccessibleName(tr2("Back", "Rudi"));
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 8px; border-radius: 20px; }"
                                       "QToolButton:hover { background: %1; }")
                            .arg(css(AppColors::paleSurface)));
    // The click handler may run after the router is gone, or the page may have been given none.
    // The guarded pointer is null in both cases and the click then does nothing.
    QPointer<Router> r(router);
    connect(back, &QToolButton::clicked, this, [r] {
        if (r && r->canPop())
            r->pop();
    });
    row->addWidget(back);
    QLabel* titleLabel = makeTextLabel(title, 19, QFont::Bold, QColor::fromRgba(AppColors::navy), bar);
    titleLabel->setObjectName(QStringLiteral("reportTitleLabel"));
    row->addWidget(titleLabel, 1);
    trailing_ = makeTextLabel({}, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), bar);
    trailing_->setObjectName(QStringLiteral("reportTrailingLabel"));
    trailing_->hide();
    row->addWidget(trailing_);
    barColumn->addLayout(row);
    // The range bar is optional. Adding its strip to the title bar's layout makes it a child of
    // the title bar, so it is destroyed together with the page.
    if (rangeBar) {
        auto* strip = new QHBoxLayout;
        strip->setContentsMargins(12, 0, 2, 0);
        strip->addWidget(rangeBar);
        barColumn->addLayout(strip);
    }
    column->addWidget(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("reportScrollArea"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which fits with the horizontal scroll bar
    // being switched off.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reportContentWidget"));
    content->setStyleSheet(QStringLiteral("#reportContentWidget { background: %1; }").arg(css(AppColors::surface)));
    auto* outer = new QVBoxLayout(content);
    // The large bottom margin leaves 100 pixels free under the last widget when the page is
    // scrolled to its end.
    outer->setContentsMargins(16, 16, 16, 100);
    outer->setSpacing(12);
    // Callers fill this inner layout, while the stretch sits in the outer one. Positions in body()
    // thus count real content only, and a short report stays at the top instead of being spread
    // over the height.
    body_ = new QVBoxLayout;
    body_->setSpacing(12);
    outer->addLayout(body_);
    outer->addStretch(1);
    scroll_->setWidget(content);
    AppScrollBehavior::apply(scroll_);
    column->addWidget(scroll_, 1);
}

void ReportPage::showEvent(QShowEvent* event)
{
    // Inside the shell the page starts below its top bar.
    const int inset = TopBarInset::of(this);
    // Worked out on each show, so a page that is shown again in another place takes on the inset
    // of that place. Only the top margin moves; the other three stay at the zero set by the
    // constructor.
    if (layout()->contentsMargins().top() != inset)
        layout()->setContentsMargins(0, inset, 0, 0);
    QWidget::showEvent(event);
}

void ReportPage::setTrailingText(const QString& text)
{
    trailing_->setText(text);
    // Hiding the empty label also removes its share of the row, so the title can use the full
    // width.
    trailing_->setVisible(!text.isEmpty());
}

// ---- ReportDateRangeBar

ReportDateRangeBar::ReportDateRangeBar(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("reportDateRangeBar"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("periodChipStrip"));
    strip->setStyleSheet(QStringLiteral("#periodChipStrip { background: transparent; }"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QDateTime now = reportNowIn(container_);
    // Only the period and the object name of each chip are used here. The text and the selected
    // state are filled in by render(), which is why a default range and a fixed language are
    // enough.
    for (const ReportViewLogic::Chip& chip : ReportViewLogic::chips({}, now, false)) {
        auto* b = new QPushButton(strip);
        b->setObjectName(chip.objectName);
        b->setFixedHeight(34);
        b->setCursor(Qt::PointingHandCursor);
        // Copied for the handler, since the chip it comes from does not outlive the loop.
        const ReportPeriod period = chip.period;
        connect(b, &QPushButton::clicked, this, [this, period] {
            if (period == ReportPeriod::custom) {
                // The task is dropped on purpose of flow: QCoro starts it at once and lets it run
                // to its end without an owner.
                pickCustomRange();
                return;
            }
            // The handler does not restyle the button. It changes the provider, whose listener
            // then calls render() for the whole strip.
            reportDateRangeProvider.notifier(container_).setPeriod(period);
        });
        row->addWidget(b);
        // chips_ and periods_ grow in step, so one index means the same chip in both; chipFor()
        // and render() depend on that.
        chips_ << b;
        periods_ << period;
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    AppScrollBehavior::apply(scroll);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll);
    setFixedHeight(40);
    container_.listen(reportDateRangeProvider, this, [this](const auto&, const auto&) { render(); });
    // The buttons have no text until this first call; later calls come from the listener.
    render();
}

QPushButton* ReportDateRangeBar::chipFor(ReportPeriod period) const
{
    // A period without a chip gives index -1 and so a null pointer, which the caller has to
    // expect.
    const qsizetype i = periods_.indexOf(period);
    return i >= 0 ? chips_.at(i) : nullptr;
}

void ReportDateRangeBar::render()
{
    // The labels are worked out again from the current time on each call, so after a month has
    // turned they move on with the next render, not by themselves.
    const ReportDateRange selected = container_.read(reportDateRangeProvider);
    const QList<ReportViewLogic::Chip> chips
        = ReportViewLogic::chips(selected, reportNowIn(container_), LocalizationService::isSwahili());
    for (qsizetype i = 0; i < chips.size() && i < chips_.size(); ++i) {
        QPushButton* b = chips_.at(i);
        b->setText(chips.at(i).text);
        b->setProperty("selected", chips.at(i).selected);
        // The look is chosen here in code; the property is not used as a selector. In both sheets
        // 32 pixels of height and two 1 pixel borders make the fixed height of 34, and the radius
        // of 17 is half of it. A change to one of these numbers needs the others to follow.
        b->setStyleSheet(chips.at(i).selected
                ? QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1;"
                                 " border-radius: 17px; padding: 0 14px; min-height: 32px; max-height: 32px; font-size: 13px; font-weight: 700; }")
                      .arg(css(AppColors::navy))
                : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                                 " border-radius: 17px; padding: 0 14px; min-height: 32px; max-height: 32px; font-size: 13px; font-weight: 500; }"
                                 "QPushButton:hover { background: %3; }")
                      .arg(css(AppColors::body), css(AppColors::outline), css(AppColors::paleSurface)));
    }
}

QCoro::Task<> ReportDateRangeBar::pickCustomRange()
{
    // The bar can be destroyed while the dialog is open, so this pointer is taken before the wait
    // and tested before any member is used again.
    QPointer<ReportDateRangeBar> self(this);
    const ReportViewLogic::PickerBounds b = ReportViewLogic::customPickerBounds(reportNowIn(container_));
    const auto days = co_await DateRangePickerDialog::pick(this, b.start, b.end, b.first, b.last);
    // The order counts: first whether the bar still exists, then whether days were picked at all.
    // Without a choice the provider keeps its range.
    if (!self || !days)
        co_return;
    // Turns the two picked days into the start of each day before they reach the provider. The
    // chips then change through the listener, as after a normal click.
    const ReportDateRange range = ReportViewLogic::customRange(days->first, days->second);
    reportDateRangeProvider.notifier(container_).setCustomRange(range.start(), range.end());
}

// ---- ReportStatCard

ReportStatCard::ReportStatCard(const QString& label, const QString& icon, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("reportStatCard"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 12));
    // The widget takes ownership of the effect. Its colour has an alpha of 12 out of 255, so the
    // shadow is barely visible.
    setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* glyph = new QLabel(this);
    glyph->setPixmap(MaterialIcons::pixmap(icon, 16, QColor::fromRgba(AppColors::muted)));
    head->addWidget(glyph);
    QLabel* caption = makeTextLabel(label, 12, QFont::Medium, QColor::fromRgba(AppColors::muted), this);
    caption->setObjectName(QStringLiteral("statCaptionLabel"));
    head->addWidget(caption, 1);
    column->addLayout(head);
    value_ = makeTextLabel({}, 18, QFont::ExtraBold, QColor::fromRgba(AppColors::navy), this);
    value_->setObjectName(QStringLiteral("statValueLabel"));
    column->addWidget(value_);
}

void ReportStatCard::setValue(const QString& value, std::optional<QColor> color)
{
    // A call without a colour goes back to navy; it does not keep the colour of the previous
    // value. The result is stored so that valueColor() can return it without reading the style
    // sheet.
    color_ = color.value_or(QColor::fromRgba(AppColors::navy));
    value_->setText(value);
    value_->setStyleSheet(QStringLiteral("color: %1;").arg(color_.name()));
}

QString ReportStatCard::value() const
{
    return value_->text();
}

QColor ReportStatCard::valueColor() const
{
    return color_;
}

// ---- ReportSectionTitle, ReportCard, ReportLine

ReportSectionTitle::ReportSectionTitle(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->addWidget(makeTextLabel(title, 15, QFont::Bold, QColor::fromRgba(AppColors::navy), this));
}

ReportCard::ReportCard(QWidget* parent, std::optional<QColor> border, std::optional<QColor> fill)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("reportCard"));
    setColors(border, fill);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 14, 16, 14);
    column_->setSpacing(8);
}

// Sets all three values together. A colour left out returns to its default, outline or white, even
// if the card had another one before, so a caller changing only the fill must pass the border
// again.
void ReportCard::setColors(std::optional<QColor> border, std::optional<QColor> fill, double borderWidth)
{
    border_ = border.value_or(QColor::fromRgba(AppColors::outline));
    fill_ = fill.value_or(QColor(Qt::white));
    borderWidth_ = borderWidth;
    update();
}

// Draws the rounded box shared by both card classes. It opens a painter on the widget, so it may
// be called only from that widget's paint event.
void paintReportBox(QWidget* w, const QColor& fill, const QColor& border, double borderWidth)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the box is drawn in by half the pen width to keep the whole
    // stroke inside. With a border of 1 on a widget 100 wide, the path runs from 0.5 to 99.5.
    const double half = borderWidth / 2;
    p.setPen(QPen(border, borderWidth));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(w->rect()).adjusted(half, half, -half, -half), 14, 14);
}

void ReportCard::paintEvent(QPaintEvent*)
{
    paintReportBox(this, fill_, border_, borderWidth_);
}

void ReportStatCard::paintEvent(QPaintEvent*)
{
    paintReportBox(this, Qt::white, QColor::fromRgba(AppColors::outline), 1);
}

// Keeps the first entries of the column and removes the rest from the end. With 4 entries and keep
// at 1, positions 3, 2 and 1 go; with fewer entries than keep, nothing happens.
void ReportCard::truncate(int keep)
{
    while (column_->count() > keep) {
        QLayoutItem* item = column_->takeAt(column_->count() - 1);
        // Deleting a layout item does not delete its widget, so the widget is released separately.
        // deleteLater() waits for the event loop, which matters when the call comes from a signal
        // of that very widget.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

ReportLine::ReportLine(const QString& label, const QString& value, Style style, QWidget* parent)
    : QWidget(parent)
    , style_(style)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    // A bold line has a navy label whatever label colour the style gives. The label wraps and
    // takes the spare width, while the value beside it keeps its own size.
    label_ = makeTextLabel(label, style.pixelSize, style.bold ? QFont::Bold : QFont::Normal,
        style.bold ? QColor::fromRgba(AppColors::navy) : style.labelColor, this);
    label_->setObjectName(QStringLiteral("lineLabel"));
    label_->setWordWrap(true);
    row->addWidget(label_, 1);
    value_ = makeTextLabel({}, style.pixelSize, style.bold ? QFont::Bold : QFont::DemiBold,
        QColor::fromRgba(AppColors::navy), this);
    value_->setObjectName(QStringLiteral("lineValueLabel"));
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value_);
    // The first value takes the same path as later ones, so its colour follows the same rules.
    setValue(value, style.valueColor);
}

void ReportLine::setValue(const QString& value, std::optional<QColor> color)
{
    value_->setText(value);
    // The colour passed in wins, then the one from the style, then navy. A colour passed once is
    // not remembered: the next call without one returns to the style.
    const QColor c = color ? *color : style_.valueColor.value_or(QColor::fromRgba(AppColors::navy));
    value_->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
}

QString ReportLine::label() const
{
    return label_->text();
}

QString ReportLine::value() const
{
    return value_->text();
}

// ---- ReportExportRow

ReportExportRow::ReportExportRow(std::function<void()> pdf, std::function<void()> csv, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reportExportRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(10);
    // Builds both buttons, so they differ only in text, icon, colour and name. The first colour
    // placeholder occurs twice in the sheet, and one argument fills both the text and the border.
    auto make = [this](const QString& text, const QString& icon, QRgb color, const QString& name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setIcon(MaterialIcons::icon(icon, 18, QColor::fromRgba(color)));
        b->setIconSize({ 18, 18 });
        b->setMinimumHeight(44);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1.5px solid %1;"
                                        " border-radius: 12px; font-size: 14px; font-weight: 700; }"
                                        "QPushButton:hover { background: %2; }")
                             .arg(css(color), css(AppColors::paleSurface)));
        return b;
    };
    QPushButton* pdfButton = make(QStringLiteral("PDF"), QStringLiteral("picture_as_pdf"), AppColors::error,
        QStringLiteral("pdfExportButton"));
    QPushButton* csvButton = make(QStringLiteral("CSV"), QStringLiteral("table_chart"), AppColors::success,
        QStringLiteral("csvExportButton"));
    // The handler keeps its own copy of the callback. The check is needed because calling an empty
    // std::function throws.
    connect(pdfButton, &QPushButton::clicked, this, [pdf] {
        if (pdf)
            pdf();
    });
    connect(csvButton, &QPushButton::clicked, this, [csv] {
        if (csv)
            csv();
    });
    // Equal stretch factors split the row evenly between the buttons.
    row->addWidget(pdfButton, 1);
    row->addWidget(csvButton, 1);
}

// ---- Small shared pieces

QColor reportAlpha(const QColor& color, double alpha)
{
    QColor c = color;
    // Replaces the alpha instead of multiplying it, so a colour that was already translucent ends
    // up with exactly the given value, from 0 to 1.
    c.setAlphaF(alpha);
    return c;
}

QWidget* reportAccentHeader(const QString& title, const QColor& accent, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(8);
    auto* bar = new QFrame(w);
    bar->setFixedSize(4, 18);
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(accent.name()));
    row->addWidget(bar);
    QLabel* text = makeTextLabel(title, 14, QFont::ExtraBold, accent, w);
    // The label's font is read back and altered, so its size and weight stay and just the letter
    // spacing of 0.8 pixels is added.
    QFont f = text->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    text->setFont(f);
    row->addWidget(text, 1);
    return w;
}

QWidget* reportNoteBox(const QString& text, const QColor& fill, const QColor& border, const QColor& ink, QWidget* parent)
{
    // The box paints itself through ReportCard; the smaller margins set next replace the card's
    // own.
    auto* box = new ReportCard(parent, border, fill);
    box->column()->setContentsMargins(14, 10, 14, 10);
    QLabel* label = makeTextLabel(text, 12, QFont::Normal, ink, box);
    label->setWordWrap(true);
    box->column()->addWidget(label);
    return box;
}

// Swaps the main content of a page. The caller's pointer is taken by reference and moved on to the
// new widget, so it can be passed again next time; a null pointer on the first call is fine. The
// new widget must not be the old one, which is about to be deleted.
void replaceReportContent(ReportPage* page, QWidget*& old, QWidget* fresh)
{
    if (old) {
        page->body()->removeWidget(old);
        // Deferred, so that a swap started from a button inside the old content does not destroy
        // that button during its own signal.
        old->deleteLater();
    }
    old = fresh;
    // Position 0 keeps the new content above whatever else the body holds.
    page->body()->insertWidget(0, fresh);
}

// ---- Exports

QCoro::Task<> exportReportPdf(QPointer<QWidget> context, std::function<QCoro::Task<>()> action)
{
    // The arguments are taken by value and live in the coroutine until it ends. For the action
    // this matters most: if it is a coroutine lambda, its captures stay alive during the wait.
    bool failed = false;
    QString notShown;
    try {
        co_await action();
    } catch (const PdfNotShown& e) {
        // The specific handler has to stand before the general one. This case leads to an offer
        // for the file at the given path instead of the error message.
        notShown = e.path();
    } catch (...) {
        failed = true;
    }
    // The context may have been destroyed during the wait, in which case nothing is shown. A PDF
    // that went through without an exception gets no message here either.
    if (!notShown.isEmpty() && context)
        PdfHandOver::offer(context, notShown);
    if (failed && context) {
        AppNotification::error(context, tr2("Could not generate PDF. Please try again.",
                                            "Imeshindwa kutengeneza PDF. Jaribu tena."));
    }
}

QCoro::Task<> copyReportCsv(QPointer<QWidget> context, QString text, QString confirmation)
{
    bool copied = false;
    try {
        co_await ReportExportService::copyToClipboard(std::move(text));
        // Reached only if the copy did not throw, so the flag stands for a finished copy.
        copied = true;
    } catch (...) {
        // No clipboard: nothing was copied, so nothing is confirmed.
    }
    // The confirmation also needs a living widget; without one the copied text stays, just
    // unannounced.
    if (copied && context)
        AppNotification::success(context, confirmation);
}

} // namespace kivora
