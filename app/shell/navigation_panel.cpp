/*
 * Builds the slide-in navigation panel as a tree of hand-painted widgets and wraps it in a layer
 * that animates it in and out. NavigationPanel::build turns the content into a header, an optional
 * role tag and a scrolled list, then returns the layer together with the selected entry. Within
 * the list, a selected entry runs its own progress from 0 to 1 and reports each step, on which
 * PanelList moves the rows and repaints the white tab behind that entry. The layer keeps a
 * separate progress for the whole panel, started by its first show and reversed when the overlay
 * entry signals that it is closing. Choosing a row asks the overlay to close first and only then
 * hands the row's path to the caller's callback.
 */
#include "shell/navigation_panel.h"

#include "phone/phone_number_utils.h"

#include "core/services/localization_service.h"
#include "core/services/notification_service.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/app_motion.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shell/shell_widgets.h"
#include "shared/widgets/tour/page_tour.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace kivora {

namespace {


// One entry of the navigation panel: glyph and label blended from white to navy as its
// selection progress t runs to 1 (280 ms, ease-out), the amber count pill at the right. The
// white tab behind it is painted by the list, so its flares can reach over the neighbours.
class PanelEntry : public QAbstractButton {
public:
    // The selection is fixed for the life of the entry: nothing changes selected_ later, and an
    // unselected entry keeps its progress at 0. A selected one either starts at 1 under reduced
    // motion or animates there from 0 as soon as it is built.
    PanelEntry(const ShellLogic::PanelRow& row, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , row_(row)
        , selected_(selected)
    {
        setObjectName(QStringLiteral("panelEntry_") + row.key);
        setText(row.label);
        // Set after the text so that a screen reader gets the row's fuller wording, while the
        // painted label stays short.
        setAccessibleName(row.semanticLabel);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // PanelList adds up and places rows by their current height and never sets one itself, so
        // the height must be settled here, before the entry joins the list.
        setFixedHeight(40);
        pressOnEnter(this);
        if (selected) {
            if (AppMotion::reduceMotion(this)) {
                t_ = 1;
            } else {
                animation_ = new QVariantAnimation(this);
                animation_->setStartValue(0.0);
                animation_->setEndValue(1.0);
                animation_->setDuration(280);
                animation_->setEasingCurve(QEasingCurve::OutCubic);
                connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                    t_ = v.toDouble();
                    // The animation is started in this constructor, before PanelList::add has
                    // filled in the callback, so a value that comes early must find it allowed to
                    // be empty. No update() is needed here, because the list's relayout repaints
                    // the area the entries lie in.
                    if (onProgress)
                        onProgress();
                });
                animation_->start();
            }
        }
    }
    double progress() const { return t_; }
    bool isSelectedEntry() const { return selected_; }
    // A count of 0 clears the badgeText property and leaves the pill unpainted, so a badge is
    // removed by setting it to 0.
    void setBadge(int count)
    {
        badge_ = count;
        setProperty("badgeText", count > 0 ? ShellLogic::badgeText(count) : QString());
        update();
    }
    // Set by PanelList::add. Without it the progress would still run, but the entry would neither
    // move nor get its tab redrawn.
    std::function<void()> onProgress;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto mix = [](QColor a, QColor b, double t) {
            return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                float(a.greenF() + (b.greenF() - a.greenF()) * t),
                float(a.blueF() + (b.blueF() - a.blueF()) * t));
        };
        const QColor color = mix(Qt::white, QColor::fromRgba(AppColors::navy), t_);
        if (isDown() || underMouse() || hasFocus()) {
            // The wash has to contrast with what lies behind it: navy on the white tab of a
            // selected entry, white on the navy panel for the others. With keyboard focus alone
            // its alpha is 0, so just the outline shows.
            QColor wash = selected_ ? QColor::fromRgba(AppColors::navy) : QColor(Qt::white);
            wash.setAlphaF(isDown() ? 0.12f : underMouse() ? 0.06f : 0.0f);
            p.setPen(hasFocus() ? QPen(AppColors::withAlpha(AppColors::primary, 200), 1.5) : Qt::NoPen);
            p.setBrush(wash);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 20, 20);
        }
        MaterialIcons::paint(p, QRectF(14, (height() - 19) / 2.0, 19, 19), row_.icon, color, 19);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(selected_ ? QFont::Bold : QFont::Medium);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.1);
        p.setFont(f);
        p.setPen(color);
        // The right limit of the label, moved left when a pill is drawn. In an entry 276 wide it
        // starts at 264; a pill 26 wide covers 238 to 264 and moves the limit to 230, which leaves
        // the label 230 - 46 = 184 pixels instead of 218.
        int right = width() - 12;
        if (badge_ > 0) {
            QFont b = font();
            b.setPixelSize(10);
            b.setWeight(QFont::ExtraBold);
            const QString text = ShellLogic::badgeText(badge_);
            // At least 20 wide, so that a single narrow digit still gets a pill a little wider
            // than its height of 18: text 6 wide would give 18 and is raised to 20, text 14 wide
            // gives 26.
            const int w = std::max(20, QFontMetrics(b).horizontalAdvance(text) + 12);
            const QRectF pill(right - w, (height() - 18) / 2.0, w, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(AppColors::primary));
            p.drawRoundedRect(pill, 9, 9);
            p.setFont(b);
            p.setPen(QColor::fromRgba(AppColors::navy));
            p.drawText(pill, Qt::AlignCenter, text);
            // The pill changed both font and pen, and the label drawn below needs the entry's own
            // again.
            p.setFont(f);
            p.setPen(color);
            right -= w + 8;
        }
        // 46 is the glyph's left edge 14, its width 19 and a gap of 13. The width is held at 0 or
        // more, so a very narrow entry elides its label instead of passing on a negative width.
        const QRect label(46, 0, std::max(0, right - 46), height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(f).elidedText(row_.label, Qt::ElideRight, label.width()));
    }
    void enterEvent(QEnterEvent* event) override
    {
        // The wash is chosen from underMouse() during painting, so entering and leaving must each
        // ask for a repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    ShellLogic::PanelRow row_;
    bool selected_;
    double t_ = 0;
    int badge_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

// The role under the panel header: a badge glyph and the role's name in an outlined pill.
class HeaderTag : public QLabel {
public:
    HeaderTag(const QString& glyph, const QString& text, QWidget* parent)
        : QLabel(parent)
        , glyph_(glyph)
    {
        setObjectName(QStringLiteral("navigationPanelRoleTag"));
        setTextFormat(Qt::PlainText);
        setText(text);
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        // The width is the sum of left padding 10, glyph 13, gap 5, the measured text and right
        // padding 11. paintEvent starts the text at 28, which is 10 + 13 + 5, so the two must
        // change together. The text is measured once, here: a later setText would not resize the
        // pill.
        setFixedSize(10 + 13 + 5 + QFontMetrics(f).horizontalAdvance(text) + 11, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the middle of the 1-pixel outline inside the widget, so no
        // side of it is cut off.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(AppColors::withAlpha(AppColors::white, 77), 1));
        p.setBrush(AppColors::withAlpha(AppColors::white, 10));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        MaterialIcons::paint(p, QRectF(10, (height() - 13) / 2.0, 13, 13), glyph_, AppColors::withAlpha(AppColors::white, 200), 13);
        p.setPen(AppColors::withAlpha(AppColors::white, 217));
        p.setFont(font());
        p.drawText(QRectF(28, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString glyph_;
};

// A section heading of the panel: the text between two faint lines.
class PanelSectionLabel : public QWidget {
public:
    PanelSectionLabel(const QString& text, QWidget* parent)
        : QWidget(parent)
        , text_(text)
    {
        setObjectName(QStringLiteral("panelSection_") + text);
        setAccessibleName(text);
        // Space above 18, text band 14, space below 8. The painting uses the same 18 and 14, with
        // the lines at 18 + 7 = 25, the middle of the text band.
        setFixedHeight(18 + 14 + 8);
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        // The spacing must be set before the text is measured, since the right line is placed from
        // that width. For a text 60 wide, the left line runs from 8 to 14, the text starts at 22
        // and the right line begins at 22 + 60 + 8 = 90.
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        p.setFont(f);
        const int textWidth = QFontMetrics(f).horizontalAdvance(text_);
        const double y = 18 + 7;
        p.setPen(QPen(AppColors::withAlpha(AppColors::white, 36), 1));
        p.drawLine(QPointF(8, y), QPointF(14, y));
        p.drawLine(QPointF(22 + textWidth + 8, y), QPointF(width() - 8, y));
        p.setPen(AppColors::withAlpha(AppColors::white, 140));
        p.drawText(QRect(22, 18, textWidth + 2, 14), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    QString text_;
};

// The panel's list: places the entries (the selected one moves right by 10·t and reaches the
// panel's edge) and paints the white tab behind each entry whose progress is above 0.
class PanelList : public QWidget {
public:
    using QWidget::QWidget;

    // Rows are shown in the order they are added. An entry also gets its progress callback here,
    // so each step of its animation lays out the whole list again.
    void add(QWidget* row)
    {
        row->setParent(this);
        rows_.push_back(row);
        if (auto* entry = dynamic_cast<PanelEntry*>(row))
            entry->onProgress = [this] { relayout(); };
    }
    QSize sizeHint() const override { return QSize(200, contentHeight()); }
    int contentHeight() const
    {
        int h = 8;
        for (QWidget* row : rows_)
            h += row->height() + 2;
        return h + 8;
    }
    // Places the rows from top to bottom with 2 pixels between them, from their fixed heights and
    // the list's present width. It runs on each resize and on each step of the selected entry's
    // progress.
    void relayout()
    {
        int y = 8;
        for (QWidget* row : rows_) {
            if (auto* entry = dynamic_cast<PanelEntry*>(row)) {
                const double t = entry->progress();
                const int left = 12 + int(std::lround(10 * t));
                // The right margin closes from 12 to 0 while the left one grows from 12 to 22. In
                // a list 300 wide, an entry covers 12 to 288 at t = 0, 17 to 294 at t = 0.5 and 22
                // to 300 at t = 1.
                const int right = width() - int(std::lround(12 * (1 - t)));
                entry->setGeometry(left, y, std::max(0, right - left), entry->height());
            } else {
                row->setGeometry(12, y, std::max(0, width() - 24), row->height());
            }
            y += row->height() + 2;
        }
        // The scroll area resizes its widget to the viewport, and this minimum is what makes a
        // long list scroll instead of being cut to fit. It depends on the row heights and not on
        // the list's own size, so a resize set off here leads to the same value again and settles.
        setMinimumHeight(y + 6);
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (QWidget* row : rows_) {
            auto* entry = dynamic_cast<PanelEntry*>(row);
            const double v = entry ? entry->progress() : 0;
            if (v <= 0.001)
                continue;
            p.save();
            // tabPath gets just the entry's size, so the painter is moved to the entry's corner
            // first. The tab is drawn before the child widgets paint, which puts the glyphs and
            // labels on top of it.
            p.translate(entry->geometry().topLeft());
            const QPainterPath tab = ShellLogic::tabPath(entry->width(), entry->height());
            // A soft shadow of elevation 8·v, then the white tab at opacity v.
            for (int i = 3; i >= 1; --i) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, int(14 * v)));
                // Three faint copies, lowest first, overlap to grow darker towards the tab. At v =
                // 1 they lie 4.5, 3 and 1.5 pixels down with alpha 14 each; at v = 0.5 both the
                // offsets and the alpha are halved.
                p.drawPath(tab.translated(0, 1.5 * i * v));
            }
            p.setOpacity(v);
            p.fillPath(tab, Qt::white);
            p.restore();
        }
    }

private:
    std::vector<QWidget*> rows_;
};

// The navigation panel's layer: a navy panel at the left edge, 72 % of the window up to 300
// wide; a press beside it closes it.
class NavPanelFrame : public QWidget {
public:
    explicit NavPanelFrame(QWidget* panel)
        : panel_(panel)
    {
        setObjectName(QStringLiteral("navigationPanelLayer"));
        // The frame takes ownership of the panel, so deleting the frame deletes everything in it.
        panel_->setParent(this);
        setAccessibleName(LocalizationService::tr(
            QStringLiteral("Close navigation menu"), QStringLiteral("Funga menyu ya urambazaji")));
        opacity_ = new QGraphicsOpacityEffect(panel_);
        panel_->setGraphicsEffect(opacity_);
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(200);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            progress_ = v.toDouble();
            place();
        });
        // This ends in place(), which uses both the panel and the opacity effect, so it has to
        // follow their creation. Starting at 0 keeps the panel transparent until the first show
        // runs the animation.
        setProgressAtOnce(AppMotion::reduceMotion(this) ? 1 : 0);
    }
    // The product is cut to whole pixels before the limit applies: a window 360 wide gives 259,
    // and one of 417 or more gives 300.
    static int panelWidth(int windowWidth) { return std::min(300, int(windowWidth * 0.72)); }

protected:
    void showEvent(QShowEvent*) override
    {
        // Just the first show starts the entrance. Being hidden and shown again must neither
        // replay it nor connect to the closing signal twice.
        if (std::exchange(started_, true))
            return;
        // The overlay's own full-window motion (a rise) is held still: the panel keeps to the
        // window and slides in from the left instead.
        if (parentWidget())
            parentWidget()->installEventFilter(this);
        // The parent and the overlay entry are looked up at show time because the frame is built
        // without a parent and joins the overlay later.
        if (OverlayEntry* entry = OverlayEntry::of(this))
            connect(entry, &OverlayEntry::closing, this, [this] { run(0, QEasingCurve::InCubic); });
        run(1, QEasingCurve::OutCubic);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            place();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent*) override { place(); }
    void mousePressEvent(QMouseEvent* event) override
    {
        // A plain widget lets mouse presses it does not use pass to its parent, so presses on bare
        // parts of the panel arrive here too and must not close it. The panel's geometry is in the
        // frame's coordinates and includes the current slide.
        if (!panel_->geometry().contains(event->position().toPoint()))
            OverlayEntry::closeOf(this);
    }

private:
    // 200 ms: the panel fades in and slides from 12 % of its width to the left; none under
    // reduced motion.
    void run(double to, QEasingCurve::Type curve)
    {
        animation_->stop();
        if (AppMotion::reduceMotion(this)) {
            setProgressAtOnce(to);
            return;
        }
        animation_->setEasingCurve(curve);
        // Starts from wherever the panel is now, so closing during the entrance does not jump: at
        // progress 0.4 it runs from 0.4 back to 0.
        animation_->setStartValue(progress_);
        animation_->setEndValue(to);
        animation_->start();
    }
    void setProgressAtOnce(double t)
    {
        progress_ = t;
        place();
    }
    // Derives position and opacity from progress_ and the present sizes alone, so it can be called
    // at any time: from the animation, a resize or a move of the parent.
    void place()
    {
        const int w = panelWidth(width());
        const int lift = parentWidget() ? parentWidget()->y() : 0;
        // With a panel 300 wide, x runs from -36 at progress 0 through -18 at 0.5 to 0 at 1. The y
        // offset cancels the parent's: while the parent stands 40 pixels down, the panel is put at
        // -40 and appears not to move.
        panel_->setGeometry(int(std::lround(-0.12 * w * (1 - progress_))), -lift, w, height());
        opacity_->setOpacity(progress_);
        // At full progress the effect is switched off, so the resting panel paints directly
        // instead of through an off-screen picture on each repaint.
        opacity_->setEnabled(progress_ < 1);
    }

    QWidget* panel_;
    QGraphicsOpacityEffect* opacity_;
    QVariantAnimation* animation_;
    double progress_ = 0;
    bool started_ = false;
};

} // namespace

int NavigationPanel::panelWidth(int windowWidth)
{
    return NavPanelFrame::panelWidth(windowWidth);
}

// The returned frame has no parent, so the caller must give it one or delete it. The selected
// entry in the result belongs to the frame and is null when no row matches the location. An empty
// callback is accepted: a click then just closes the panel.
NavigationPanel::Built NavigationPanel::build(const Content& content, std::function<void(const QString& path)> choose)
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("navigationPanel"));
    PageTour::setKeepOut(panel);
    panel->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background and the rounded corners to the panel itself; a bare
    // rule would be applied to its children as well.
    panel->setStyleSheet(QStringLiteral("#navigationPanel { background: %1;"
                                        " border-top-right-radius: 24px;"
                                        " border-bottom-right-radius: 24px; }")
                             .arg(QColor::fromRgba(AppColors::navy).name()));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the initial in a faint circle, name and contact line, and the close button.
    auto* head = new QWidget(panel);
    head->setObjectName(QStringLiteral("navigationPanelHeader"));
    auto* headLine = new QHBoxLayout(head);
    headLine->setContentsMargins(20, 18, 16, 18);
    headLine->setSpacing(13);
    auto* initial = new QLabel(head);
    initial->setObjectName(QStringLiteral("navigationPanelInitial"));
    initial->setTextFormat(Qt::PlainText);
    initial->setFixedSize(44, 44);
    initial->setAlignment(Qt::AlignCenter);
    // Spaces in front are dropped before the first character is taken, so "  shop" gives "S". An
    // empty name leaves the circle empty.
    initial->setText(content.header.name.trimmed().left(1).toUpper());
    initial->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,255,255,0.08); color: white;"
                                          " border: 1px solid rgba(255,255,255,0.16); border-radius: 22px;"
                                          " font-size: 17px; font-weight: bold; }"));
    headLine->addWidget(initial);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel* name = shellTextLabel(content.header.name, 15, AppColors::white, false, head);
    name->setObjectName(QStringLiteral("navigationPanelName"));
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    // A phone reads as people write it; an e-mail address stays as it is.
    QLabel* contact = shellTextLabel(PhoneNumberUtils::display(content.header.contact), 12, 0x8FFFFFFF, false, head);
    contact->setObjectName(QStringLiteral("navigationPanelContact"));
    for (QLabel* l : { name, contact }) {
        // The labels' text must not decide the panel's width. Ignoring their size hint lets the
        // layout give them just what is left between the circle and the close button, however long
        // the name is.
        l->setMinimumWidth(1);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    names->addWidget(name);
    names->addWidget(contact);
    headLine->addLayout(names, 1);
    auto* close = new QToolButton(head);
    close->setObjectName(QStringLiteral("navigationPanelClose"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::StrongFocus);
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 20, AppColors::withAlpha(AppColors::white, 128)));
    close->setIconSize(QSize(20, 20));
    close->setAccessibleName(tr2("Close navigation menu", "Funga menyu ya urambazaji"));
    close->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 16px; }"
                                        " QToolButton:hover, QToolButton:focus { background: rgba(255,255,255,0.08); }"));
    pressOnEnter(close);
    QObject::connect(close, &QToolButton::clicked, close, [close] { OverlayEntry::closeOf(close); });
    headLine->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(head);
    if (content.roleTag) {
        auto* tagLine = new QHBoxLayout;
        tagLine->setContentsMargins(20, 0, 16, 0);
        auto* pill = new HeaderTag(QStringLiteral("badge"), *content.roleTag, panel);
        tagLine->addWidget(pill);
        tagLine->addStretch(1);
        column->addLayout(tagLine);
        column->addSpacing(14);
    }

    // The entries: the white tab marks the current section.
    auto* list = new PanelList;
    list->setObjectName(QStringLiteral("navigationPanelList"));
    PanelEntry* notifications = nullptr;
    PanelEntry* selectedEntry = nullptr;
    for (const ShellLogic::PanelRow& row : content.rows) {
        if (row.isSection()) {
            list->add(new PanelSectionLabel(row.label, list));
            continue;
        }
        // The location is reduced to its path before it is compared with the row's path.
        const bool selected = ShellLogic::isSelected(ShellLogic::pathOf(content.location), row.path);
        auto* entry = new PanelEntry(row, selected, list);
        if (selected)
            selectedEntry = entry;
        if (row.key == QLatin1String("cashflow"))
            PageTour::setTarget(entry, ShellLogic::tourCashflowMenuItem);
        if (row.key == QLatin1String("notifications"))
            notifications = entry;
        // The path and the callback are copied into the handler, since the click comes long after
        // this call has returned and its references to the content may be gone.
        QObject::connect(entry, &QAbstractButton::clicked, entry, [entry, choose, path = row.path] {
            OverlayEntry::closeOf(entry);
            if (choose)
                choose(path);
        });
        list->add(entry);
    }
    if (notifications) {
        // The unread count follows live while the panel is open.
        auto follow = [notifications] {
            const int unread = NotificationService::unreadCountNotifier().value();
            notifications->setBadge(unread);
            notifications->setAccessibleName(ShellLogic::notificationsSemantic(unread));
        };
        // The signal reports just later changes, so the count at opening is applied by hand once.
        // The connection has the entry as its context and ends when the entry is destroyed.
        follow();
        QObject::connect(&NotificationService::unreadCountNotifier(), &ValueNotifierBase::changed, notifications, follow);
    }
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("navigationPanelScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No bar: it would take the width the selected tab reaches into. The wheel and Tab
    // still scroll, and an entry cut at the bottom shows there is more.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The last selector reaches the list inside the viewport. Both stay transparent so that the
    // panel's navy shows behind the white labels.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    // The stretch gives the list all height left below the header, which itself stays in place
    // while the list scrolls.
    column->addWidget(scroll, 1);
    // Tab order follows the panel from top to bottom.
    QWidget* previous = close;
    // The entries are direct children of the list in row order, so the chain goes from the close
    // button to the first entry and on down. Section headings are not entries and are left out.
    for (PanelEntry* e : list->findChildren<PanelEntry*>(Qt::FindDirectChildrenOnly)) {
        QWidget::setTabOrder(previous, e);
        previous = e;
    }

    return { new NavPanelFrame(panel), selectedEntry };
}

} // namespace kivora
