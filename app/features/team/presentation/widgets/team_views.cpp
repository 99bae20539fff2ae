/*
 * Builds the small widgets of the team screens: the status badge, tappable cards, the role button,
 * the permission editor and summary, and the own-records switch. They hold display state only and
 * report user actions through the onTap and onChanged callbacks, which may be unset. In the
 * permission editor, a click works out the next set and hands it to the owner, and the drawing
 * follows once the owner passes a set back through setPermissions. Editor and summary redraw by
 * emptying their layout and filling it again. Texts are chosen for the current language when they
 * are built, so a language change shows only after a rebuild.
 */
#include "features/team/presentation/widgets/team_views.h"

#include "core/services/localization_service.h"
#include "features/team/data/team_member_removal.h"
#include "features/team/presentation/widgets/team_views_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kivora {

namespace {

const QColor kNavy = QColor::fromRgba(AppColors::navy);
const QColor kGrey = QColor::fromRgba(AppColors::muted);

QLabel* iconLabel(const QString& icon, int size, QColor colour, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(MaterialIcons::pixmap(icon, size, colour));
    return l;
}

// Small labels that wrap onto further lines, 6 apart.
class ChipWrap : public QWidget {
public:
    ChipWrap(QStringList chips, QWidget* parent)
        : QWidget(parent)
        , chips_(std::move(chips))
    {
        // The layout asks for a height that depends on the width only if the size policy says so;
        // without this flag wrapped rows could be cut off.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and painting share layoutFor, so the height reserved matches the rows drawn. A
    // null painter means measure only.
    int heightForWidth(int width) const override { return layoutFor(width, nullptr); }
    // 300 is just a nominal width for the hint; the real height comes from heightForWidth once the
    // width is known.
    QSize sizeHint() const override { return { 300, heightForWidth(300) }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        layoutFor(width(), &p);
    }

private:
    // Places chips left to right, 22 high and 6 apart, and returns the total height. At width 100,
    // chips 60 and 50 wide do not share a row: after the first, x is 66, and 66 + 50 exceeds 100,
    // so the second goes to y = 28 and the result is 50.
    int layoutFor(int width, QPainter* p) const
    {
        QFont f;
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        const QFontMetrics fm(f);
        int x = 0, y = 0;
        for (const QString& chip : chips_) {
            // The text gets 8 of padding on each side. A chip is never wider than the row, though
            // the row counts as at least 20 so that a tiny or zero width still gives a usable box.
            const int w = std::min(fm.horizontalAdvance(chip) + 16, std::max(width, 20));
            // Testing x > 0 keeps the first chip of a row where it is; a chip as wide as the row
            // would otherwise leave an empty row above it.
            if (x > 0 && x + w > width) {
                x = 0;
                y += 22 + 6;
            }
            if (p) {
                p->setPen(Qt::NoPen);
                p->setBrush(QColor(0xE8, 0xF3, 0xF6));
                p->drawRoundedRect(QRectF(x, y, w, 22), 6, 6);
                p->setPen(QColor(0x1A, 0x6E, 0x8A));
                p->setFont(f);
                // Only a chip capped to the row width is shortened here, since an uncapped one has
                // 16 to spare and this takes away 8.
                p->drawText(QRect(x, y, w, 22), Qt::AlignCenter, fm.elidedText(chip, Qt::ElideRight, w - 8));
            }
            x += w + 6;
        }
        // y is the top of the last row, so its height is added. With no chips there is no row, and
        // the widget asks for no height.
        return chips_.isEmpty() ? 0 : y + 22;
    }
    QStringList chips_;
};

} // namespace

MemberStatusBadge::MemberStatusBadge(const QString& status, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("memberStatusBadge"));
    const MemberStatusView view = memberStatusView(status);
    const QColor c = QColor::fromRgba(view.color);
    colour_ = c;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(5);
    auto* dot = new QLabel(this);
    QPixmap pm(6, 6);
    // A new pixmap has undefined contents, so it is cleared first; otherwise the corners around
    // the dot could show stray pixels.
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is given to the label, as a pixmap
        // should not be used elsewhere while it is being painted on.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(0, 0, 6, 6);
    }
    dot->setPixmap(pm);
    row->addWidget(dot);
    row->addWidget(makeTextLabel(view.label, 11, QFont::DemiBold, c, this));
}

void MemberStatusBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour_;
    fill.setAlphaF(0.10);
    QColor edge = colour_;
    edge.setAlphaF(0.30);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // Insetting by half a pixel keeps the 1-wide outline wholly inside the widget. Half the height
    // as radius then gives round ends: a badge 21 high leaves 20, so the radius is 10.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

TeamActionCard::TeamActionCard(const QString& icon, quint32 colour, const QString& title,
    const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    // Lets the card take focus by Tab as well as by click, which keyPressEvent and the focus
    // border in the style depend on.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    // The style selects on this property, so the border and background apply to the card and not
    // to the labels inside it. It is set before the style sheet so that the selector matches when
    // the style is applied.
    setProperty("teamCard", true);
    setStyleSheet(QStringLiteral("[teamCard=\"true\"] { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px; }"
                                 "[teamCard=\"true\"]:focus { border: 2px solid #1A6E8A; }"));
    const QColor c = QColor::fromRgba(colour);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(tintedIconTile(icon, c, this, 0.10));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeTextLabel(title, 14, QFont::Bold, kNavy, this));
    subtitle_ = makeTextLabel(subtitle, 12, QFont::Normal, kGrey, this);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    trailing_ = iconLabel(QStringLiteral("chevron_right"), 20, QColor(0x94, 0xA3, 0xB8), this);
    trailing_->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    row->addWidget(trailing_);
}

void TeamActionCard::setTrailingIcon(const QString& icon)
{
    trailing_->setPixmap(MaterialIcons::pixmap(icon, 20, QColor(0x94, 0xA3, 0xB8)));
}

void TeamActionCard::setSubtitle(const QString& subtitle)
{
    subtitle_->setText(subtitle);
}

void TeamActionCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the card, so pressing and then dragging off cancels the tap.
    if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

void TeamActionCard::keyPressEvent(QKeyEvent* event)
{
    // Without a handler these keys go on to the base class like any other, which leaves them for
    // the parent widget.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap) {
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

QLabel* teamSectionLabel(const QString& text, QWidget* parent)
{
    return makeTextLabel(text, 13, QFont::DemiBold, kGrey, parent);
}

// Restyles an existing label, so the same tile can change its icon and colour later, as
// RolePickerButton does for each role. The icon is drawn in the full colour and the background in
// the same colour at the opacity given by tint.
void setTintedIcon(QLabel* tile, const QString& icon, QColor colour, int iconSize, double tint, int radius)
{
    tile->setPixmap(MaterialIcons::pixmap(icon, iconSize, colour));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; border: none;")
                            .arg(AppColors::cssOpacity(colour.rgba(), tint))
                            .arg(radius));
}

QLabel* tintedIconTile(const QString& icon, QColor colour, QWidget* parent, double tint)
{
    auto* tile = new QLabel(parent);
    tile->setFixedSize(38, 38);
    tile->setAlignment(Qt::AlignCenter);
    setTintedIcon(tile, icon, colour, 20, tint, 10);
    return tile;
}

ToastOptions toastOf(AppNotificationType type)
{
    ToastOptions options;
    options.type = type;
    return options;
}

PermissionEditor::PermissionEditor(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("permissionEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Draws the groups with the initial set, so the editor has content before the owner's first
    // setPermissions call. The layout must already be installed, as rebuild fetches it through
    // layout().
    rebuild();
}

void PermissionEditor::setPermissions(const PermissionSet& set)
{
    // An equal set leaves the existing cards in place; only a different set, or an empty layout,
    // leads to a rebuild.
    if (set == set_ && layout()->count() > 0)
        return;
    set_ = set;
    rebuild();
}

void PermissionEditor::rebuild()
{
    QLayout* column = layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        // Deletion is deferred because a rebuild can start inside a click on one of these
        // switches: the click calls onChanged, and the owner may answer at once with
        // setPermissions. Deleting the switch there would destroy it while it is still emitting
        // its signal.
        if (item->widget())
            item->widget()->deleteLater();
        // takeAt hands over ownership of the layout item, and deleting the item does not delete
        // its widget, so the two are released separately.
        delete item;
    }
    const bool sw = LocalizationService::isSwahili();
    for (const PermissionGroups::Group& group : PermissionGroups::all()) {
        auto* card = new QWidget(this);
        card->setObjectName(QStringLiteral("permissionGroup") + group.title);
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }")
                                .arg(card->objectName()));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(12, 8, 12, 8);
        inner->setSpacing(4);
        auto* head = new QHBoxLayout;
        head->addWidget(makeTextLabel(group.title, 14, QFont::Bold, kNavy, card), 1);
        head->addWidget(makeTextLabel(PermissionGroups::countText(group, set_, sw), 12, QFont::Medium, kGrey, card));
        auto* all = new ToggleSwitch(card);
        all->setObjectName(QStringLiteral("permissionGroupSwitch") + group.title);
        all->setAccessibleName(group.title);
        all->setChecked(PermissionGroups::allOn(group, set_));
        // The lambda outlives this loop, so it keeps its own copy of the group rather than the
        // loop's reference.
        const PermissionGroups::Group g = group;
        // The decision rests on what is drawn, not on the switch's own new position.
        connect(all, &QAbstractButton::clicked, this, [this, g] {
            // set_ is not changed here. It keeps the set last passed in, and the owner decides
            // whether the proposed one is adopted.
            const PermissionSet next = PermissionGroups::toggledGroup(set_, g);
            if (onChanged)
                onChanged(next);
        });
        head->addWidget(all);
        inner->addLayout(head);
        auto* line = new QFrame(card);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
        inner->addWidget(line);
        for (AppPermission p : group.permissions) {
            const bool on = set_.contains(p);
            auto* row = new QHBoxLayout;
            row->addWidget(makeTextLabel(PermissionGroups::label(p), 13, QFont::Normal, on ? kNavy : kGrey, card), 1);
            auto* sw1 = new ToggleSwitch(card);
            sw1->setObjectName(QStringLiteral("permissionSwitch_") + AppPermissionX::name(p));
            sw1->setAccessibleName(PermissionGroups::label(p));
            sw1->setChecked(on);
            // Listens to clicked, which setChecked does not emit, so filling in the switches
            // during a rebuild never reports a change.
            connect(sw1, &QAbstractButton::clicked, this, [this, p] {
                const PermissionSet next = PermissionGroups::toggled(set_, p);
                if (onChanged)
                    onChanged(next);
            });
            row->addWidget(sw1);
            inner->addLayout(row);
        }
        static_cast<QVBoxLayout*>(column)->addWidget(card);
    }
}

PermissionSummary::PermissionSummary(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("permissionSummary"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#permissionSummary { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
}

void PermissionSummary::clear()
{
    while (QLayoutItem* item = layout()->takeAt(0)) {
        // The old widgets leave the layout now but are destroyed only when control returns to the
        // event loop.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
}

void PermissionSummary::setPermissions(TeamRole role, const std::optional<PermissionSet>& given)
{
    clear();
    // A missing set and an empty one differ: with none given the role's defaults are shown, while
    // an empty set is taken as it is and yields no chips.
    const PermissionSet set = given ? *given : TeamRoles::defaultPermissionsFor(role);
    auto* column = static_cast<QVBoxLayout*>(layout());
    for (const PermissionGroups::Group& group : PermissionGroups::all()) {
        QStringList chips;
        for (AppPermission p : group.permissions)
            if (set.contains(p))
                chips.append(PermissionGroups::label(p));
        // A group with nothing granted gets no heading either, so the summary lists only what the
        // member can do.
        if (chips.isEmpty())
            continue;
        column->addWidget(makeTextLabel(group.title, 11, QFont::DemiBold, kGrey, this));
        column->addWidget(new ChipWrap(chips, this));
    }
}

OwnRecordsToggle::OwnRecordsToggle(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownRecordsToggle"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ownRecordsToggle { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // Aligned to the top so the icon stays level with the title when the explanation wraps onto
    // more lines.
    row->addWidget(iconLabel(QStringLiteral("visibility"), 20, QColor(0x1A, 0x6E, 0x8A), this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeTextLabel(tr2("Own records only", "Rekodi zake tu"), 14, QFont::Bold, kNavy, this));
    QLabel* line = makeTextLabel(tr2("Sees only sales/expenses they created and inventory assigned to them — not the rest of the business.",
                                     "Ataona mauzo/matumizi aliyoingiza na bidhaa alizopangiwa tu — si biashara nzima."),
        12, QFont::Normal, kGrey, this);
    line->setWordWrap(true);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    switch_ = new ToggleSwitch(this);
    switch_->setObjectName(QStringLiteral("ownRecordsSwitch"));
    switch_->setAccessibleName(tr2("Own records only", "Rekodi zake tu"));
    switch_->setOnThumbColor(QColor::fromRgba(AppColors::primary));
    // Passes on the switch's own new position, unlike the permission editor, which works from its
    // stored set.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
        if (onChanged)
            onChanged(on);
    });
    row->addWidget(switch_);
}

// Changing the switch from code does not emit clicked, so onChanged stays silent and an owner can
// call this from its handler without a loop.
void OwnRecordsToggle::setOn(bool on)
{
    switch_->setChecked(on);
}

RolePickerButton::RolePickerButton(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rolePickerButton"));
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("#rolePickerButton { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // The icon and text stay blank until setRole is called, so the owner has to call it before the
    // button shows a role.
    icon_ = new QLabel(this);
    icon_->setFixedSize(34, 34);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);
    text_ = makeTextLabel({}, 14, QFont::Bold, kNavy, this);
    row->addWidget(text_, 1);
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), 20, QColor(0x94, 0xA3, 0xB8), this));
}

void RolePickerButton::setRole(TeamRole role, const std::optional<QString>& customName)
{
    const QColor c = QColor::fromRgba(RolePresentation::accent(role));
    setTintedIcon(icon_, RolePresentation::icon(role), c, 18, 0.12, 9);
    text_->setText(RolePresentation::buttonText(role, customName, LocalizationService::isSwahili()));
    // The label's palette is read-only through palette(), so a copy is edited and set back. The
    // text then takes the same accent colour as the icon tile.
    QPalette p = text_->palette();
    p.setColor(QPalette::WindowText, c);
    text_->setPalette(p);
}

void RolePickerButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (isEnabled() && event->button() == Qt::LeftButton && onTap)
        onTap();
}

void RolePickerButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Keeps the hand cursor only while a tap would have an effect, as mouseReleaseEvent ignores a
    // disabled button.
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace kivora
