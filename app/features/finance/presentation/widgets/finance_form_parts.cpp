/*
 * Supplies the building blocks of the finance forms: styled fields and labels, a button with a
 * progress ring, and texts that follow the app's language. The plain functions create a widget and
 * leave it to the given parent. LanguageTexts stores a closure for each text and replays them when
 * the language notifier fires, then runs the redraws that depend on them. BusyButton swaps its
 * label for a ring driven by a timer.
 */
#include "features/finance/presentation/widgets/finance_form_parts.h"

#include "core/routing/router.h"
#include "shared/routing/router_view.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace kivora {

namespace financeform {

QLineEdit* field(const QString& objectName, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMinimumHeight(44);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px;"
                                       " padding: 10px 12px; font-size: 14px; color: #0D1B3E; }"
                                       "QLineEdit:focus { border: 2px solid #0D1B3E; }"
                                       "QLineEdit:read-only { color: #374151; }"));
    return edit;
}

QWidget* amountField(const QString& objectName, QLineEdit*& edit, QWidget* parent)
{
    auto* frame = new QWidget(parent);
    // The frame's name is built from the field's and used as the selector below, so objectName
    // must be usable as a style sheet id. Selecting by id keeps the border off the label and the
    // field inside.
    frame->setObjectName(objectName + QStringLiteral("Frame"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setMinimumHeight(46);
    frame->setStyleSheet(QStringLiteral("#%1Frame { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px; }")
                             .arg(objectName));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 0, 4, 0);
    row->setSpacing(0);
    QLabel* prefix = makeTextLabel(QStringLiteral("TZS "), 14, QFont::DemiBold, QColor::fromRgba(AppColors::muted), frame);
    row->addWidget(prefix);
    edit = new QLineEdit(frame);
    edit->setObjectName(objectName);
    // Only a hint to on-screen keyboards; other characters can still be typed, so the caller has
    // to check the text.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 10px 4px;"
                                       " font-size: 15px; color: #0D1B3E; }"));
    row->addWidget(edit, 1);
    return frame;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* l = makeTextLabel(text, 13, QFont::DemiBold, QColor::fromRgba(AppColors::navy), parent);
    l->setContentsMargins(0, 12, 0, 6);
    return l;
}

QLabel* errorLabel(const QString& objectName, QWidget* parent)
{
    QLabel* l = makeTextLabel({}, 12, QFont::Medium, QColor::fromRgba(AppColors::error), parent);
    l->setObjectName(objectName);
    l->setContentsMargins(4, 4, 0, 0);
    l->hide();
    return l;
}

// Sets or clears the line in one call: an empty text hides the label, so it takes no room in the
// layout.
void showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QPushButton* outlinedButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setProperty("variant", QStringLiteral("outlined"));
    b->setMinimumHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Walks from the widget to its overlay host and from there to the page, which must be a
// RouterView. The returned function holds the router weakly, so it may be kept and called after
// the window is gone.
OnboardingJourney::Go journeyGo(QWidget* context)
{
    OverlayHost* host = OverlayHost::of(context);
    auto* view = host ? qobject_cast<RouterView*>(host->page()) : nullptr;
    QPointer<Router> router(view ? &view->router() : nullptr);
    return [router](const QString& path) {
        if (router)
            router->go(path);
    };
}

} // namespace financeform

BusyButton::BusyButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , label_(text)
    , spin_(new QTimer(this))
{
    setMinimumHeight(48);
    setCursor(Qt::PointingHandCursor);
    spin_->setInterval(40);
    connect(spin_, &QTimer::timeout, this, [this] {
        // A step of 24 degrees each 40 ms makes 15 steps, or 600 ms, for a turn.
        angle_ = (angle_ + 24) % 360;
        update();
    });
}

void BusyButton::setLabel(const QString& text)
{
    label_ = text;
    // While busy the text must stay empty under the ring; setBusy(false) shows the stored label.
    if (!busy_)
        setText(text);
}

void BusyButton::setBusy(bool busy)
{
    busy_ = busy;
    setEnabled(!busy);
    if (busy) {
        // Taken before the text is cleared, so that the label can come back afterwards.
        label_ = text();
        setText(QString());
        spin_->start();
    } else {
        spin_->stop();
        setText(label_);
    }
    update();
}

void BusyButton::paintEvent(QPaintEvent* event)
{
    // Draws the button itself first, its label being empty while busy, and the ring goes on top.
    QPushButton::paintEvent(event);
    if (!busy_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().buttonText().color(), 2.2);
    // setBusy also disables the button, so this is the usual colour of the ring.
    if (!isEnabled())
        pen.setColor(QColor::fromRgba(AppColors::muted));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF ring(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
    // Angles count in sixteenths of a degree and grow counterclockwise; the minus sign makes the
    // ring turn clockwise. The arc covers 270 degrees, leaving a quarter open.
    p.drawArc(ring, -angle_ * 16, 270 * 16);
}

LanguageTexts::LanguageTexts(QObject* owner)
    : QObject(owner)
{
    connect(&LocalizationService::languageNotifier(), &ValueNotifierBase::changed, this, [this] { changed(); });
}

// The closure usually holds a bare pointer to its widget, so `target` must be that widget or
// something that dies no later than it does.
void LanguageTexts::keep(QObject* target, std::function<void()> apply)
{
    apply();
    texts_.emplace_back(target, std::move(apply));
}

// Finds the two labels by object name on each run and skips one that is absent. The text pointers
// are kept, not copied, so pass string literals.
EmptyState* LanguageTexts::emptyState(
    EmptyState* w, const char* titleEn, const char* titleSw, const char* subtitleEn, const char* subtitleSw)
{
    keep(w, [w, titleEn, titleSw, subtitleEn, subtitleSw] {
        if (auto* title = w->findChild<QLabel*>(QStringLiteral("emptyStateTitleLabel")))
            title->setText(tr2(titleEn, titleSw));
        if (auto* subtitle = w->findChild<QLabel*>(QStringLiteral("emptyStateSubtitleLabel")))
            subtitle->setText(tr2(subtitleEn, subtitleSw));
    });
    return w;
}

void LanguageTexts::model(QAbstractItemModel* m)
{
    // Entries in after_ are not dropped when their object dies, so the closure has to check for
    // itself that the model still lives.
    QPointer<QAbstractItemModel> guard(m);
    after_.push_back([guard] {
        if (guard && guard->rowCount() > 0)
            emit guard->dataChanged(guard->index(0, 0), guard->index(guard->rowCount() - 1, 0));
    });
}

void LanguageTexts::changed()
{
    // Forgets texts whose widget is gone, so the list does not grow with each widget ever shown.
    std::erase_if(texts_, [](const auto& t) { return t.first.isNull(); });
    // A copy: a redraw may add texts of its own.
    const auto texts = texts_;
    for (const auto& t : texts)
        if (t.first)
            t.second();
    // Redraws come after all the texts and may rely on them being in the new language.
    const auto after = after_;
    for (const auto& f : after)
        f();
}

} // namespace kivora
