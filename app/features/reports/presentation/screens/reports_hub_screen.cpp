/*
 * Lays out the scrollable hub page: a heading, the date range bar, then a header and tappable
 * cards for each section supplied by ReportsHubLogic. The widgets are built once in the
 * constructor, in the language current at that time. A click or key press on a card runs its
 * callback, which pushes the card's path on the router. The only later adjustment is the top
 * margin, refreshed whenever the page is shown.
 */
#include "features/reports/presentation/screens/reports_hub_screen.h"

#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "features/reports/presentation/screens/reports_hub_logic.h"
#include "features/reports/presentation/widgets/report_views.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivora {

namespace {

// A label centred between two thin rules, in small upper-case letter-spaced grey type.
class SectionHeader : public QWidget {
public:
    SectionHeader(const QString& label, QWidget* parent)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 10, 0, 2);
        row->setSpacing(10);
        // Called twice, since a layout needs a separate widget for each side.
        auto rule = [this] {
            auto* line = new QFrame(this);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(AppColors::outline)));
            return line;
        };
        // Both rules have stretch 1 and the text has none, so they share the spare width equally
        // and the label stays in the middle.
        row->addWidget(rule(), 1);
        QLabel* text = makeTextLabel(label, 11, QFont::Bold, QColor::fromRgba(AppColors::muted), this);
        // font() hands back a copy, so the letter spacing takes effect only once the font is set
        // again.
        QFont f = text->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        text->setFont(f);
        row->addWidget(text);
        row->addWidget(rule(), 1);
    }
};

// One report: its tinted icon, title over subtitle, a chevron; a tap anywhere opens it.
class ReportCardButton : public QFrame {
public:
    ReportCardButton(const ReportsHubLogic::Card& card, std::function<void()> onTap, QWidget* parent)
        : QFrame(parent)
        , onTap_(std::move(onTap))
    {
        setObjectName(card.objectName);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(card.title);
        // The id selector keeps the border and radius on the card itself; a bare rule would also
        // reach the labels inside it. It also means the object name must be set and match
        // card.objectName. The focus rule gives keyboard users the same cue as hovering.
        setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid %2; border-radius: 14px; }"
                                     "#%1:hover, #%1:focus { border-color: %3; }")
                          .arg(card.objectName, AppColors::css(AppColors::outline),
                              AppColors::css(AppColors::outlineStrong)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 12, 12);
        row->setSpacing(12);
        // fromRgba keeps the alpha byte of the accent, which the plain QRgb constructor would
        // ignore.
        const QColor accent = QColor::fromRgba(card.accent);
        auto* tile = new QLabel(this);
        tile->setFixedSize(44, 44);
        tile->setAlignment(Qt::AlignCenter);
        tile->setPixmap(MaterialIcons::pixmap(card.icon, 24, accent));
        QColor tint = accent;
        tint.setAlphaF(0.12);
        // HexArgb is needed here: the default name() leaves out the alpha, and the tile would come
        // out in the full accent colour and swallow the icon.
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(tint.name(QColor::HexArgb)));
        row->addWidget(tile);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = makeTextLabel(card.title, 15, QFont::Bold, QColor::fromRgba(AppColors::navy), this);
        QLabel* subtitle = makeTextLabel(card.subtitle, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), this);
        subtitle->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        auto* chevron = new QLabel(this);
        chevron->setPixmap(MaterialIcons::pixmap(QStringLiteral("chevron_right"), 22, QColor::fromRgba(AppColors::faint)));
        row->addWidget(chevron);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The release must land inside the card, so a user can cancel by dragging off it before
        // letting go. An empty callback makes the card inert.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && onTap_) {
            onTap_();
            return;
        }
        // Other keys go to the base class, so they can still travel on to the parent widgets.
        QFrame::keyPressEvent(e);
    }

private:
    std::function<void()> onTap_;
};

} // namespace

ReportsHubScreen::ReportsHubScreen(ProviderContainer& container, Router& router, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reportsHubScreen"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the surface colour would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#reportsHubScreen { background: %1; }").arg(AppColors::css(AppColors::surface)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Has no parent yet; the scroll area takes ownership in setWidget below.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reportsHubContent"));
    content->setStyleSheet(QStringLiteral("#reportsHubContent { background: %1; }").arg(AppColors::css(AppColors::surface)));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 20, 16, 100);
    column->setSpacing(10);
    column->addWidget(makeTextLabel(tr2("Financial Reports", "Ripoti za Kifedha"), 24, QFont::ExtraBold,
        QColor::fromRgba(AppColors::navy), content));
    QLabel* sub = makeTextLabel(tr2("Full picture of your business finances", "Picha kamili ya fedha za biashara yako"),
        13, QFont::Normal, QColor::fromRgba(AppColors::muted), content);
    sub->setWordWrap(true);
    column->addWidget(sub);
    column->addWidget(new ReportDateRangeBar(container, content));
    // The callbacks may outlive the router, so they hold a guarded pointer and do nothing once it
    // is gone.
    QPointer<Router> r(&router);
    for (const ReportsHubLogic::Section& section : ReportsHubLogic::sections()) {
        column->addWidget(new SectionHeader(section.label, content));
        for (const ReportsHubLogic::Card& card : section.cards) {
            // Copied because the list from sections() is a temporary that ends with the loop,
            // while the callback runs much later.
            const QString path = card.path;
            column->addWidget(new ReportCardButton(card, [r, path] {
                if (r)
                    r->push(path);
            }, content));
        }
    }
    column->addStretch(1);
    // Set after the layout is in place, as QScrollArea requires for the content to be sized and
    // shown properly.
    scroll->setWidget(content);
    AppScrollBehavior::apply(scroll);
    outer->addWidget(scroll);
}

void ReportsHubScreen::showEvent(QShowEvent* event)
{
    // Inside the shell the hub starts below its top bar.
    const int inset = TopBarInset::of(this);
    // Compared first so that showing the page again with an unchanged inset does not trigger a new
    // layout pass. The other three margins are zero from the constructor, so rewriting them loses
    // nothing.
    if (layout()->contentsMargins().top() != inset)
        layout()->setContentsMargins(0, inset, 0, 0);
    QWidget::showEvent(event);
}

} // namespace kivora
