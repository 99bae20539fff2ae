/*
 * Holds the team members as a flat list model and paints them as cards. setMembers() compares the
 * new list with the current one by id and reports removals, inserts and changes row by row,
 * falling back to a reset when kept members have changed places. The delegate reads the member
 * straight from the model, while data() offers the name, the key and a tile description. Texts are
 * worked out when asked for, so a language change needs a change signal and no new data.
 */
#include "features/team/presentation/widgets/member_card_delegate.h"

#include "core/services/localization_service.h"
#include "features/team/data/team_member_removal.h"
#include "features/team/presentation/screens/team_screen_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QHash>
#include <QPainter>

#include <algorithm>

namespace kivora {

namespace {

QFont font(int pixelSize, int weight)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QColor tinted(QColor colour, double alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

} // namespace

TeamMemberListModel::TeamMemberListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int TeamMemberListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(members_.size());
}

QVariant TeamMemberListModel::data(const QModelIndex& index, int role) const
{
    // Turns away an invalid index, one from another model or a row out of range, so the element
    // access below stays within the vector.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TeamMember& m = members_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m.name();
    case ListRoles::key:
        return m.id();
    // The tile is built anew for each request, in the language set at that moment. An empty e-mail
    // leaves the subtitle at its default.
    case ListRoles::tileSpec: {
        const bool sw = LocalizationService::isSwahili();
        PosTile::Spec spec;
        spec.name = m.name();
        if (!m.email().isEmpty())
            spec.subtitle = m.email();
        spec.amount = m.roleLabel(sw);
        spec.amountColor = QColor::fromRgba(TeamRoles::color(m.role()));
        spec.footer = TeamScreenLogic::tileFooter(m, sw);
        spec.footerColor = QColor::fromRgba(memberStatusView(m.status()).color);
        return QVariant::fromValue(spec);
    }
    default:
        return {};
    }
}

void TeamMemberListModel::setMembers(std::vector<TeamMember> next)
{
    // Maps an id to its place in the new list. The steps below rely on ids being unique within a
    // list.
    QHash<QString, int> nextAt;
    for (size_t i = 0; i < next.size(); ++i)
        nextAt.insert(next[i].id(), int(i));
    // Kept rows must keep their order for removals and inserts alone to get there; a member
    // whose place changed (rare: a new invitation time) resets the list.
    int lastKept = -1;
    // Walks the current rows and checks that the places of the kept ones rise. For A, B becoming
    // B, A the places are 1 and then 0, so the list is reset; for A, B, C becoming A, C, D they
    // are 0 and 1, and the row steps follow.
    for (const TeamMember& m : members_) {
        const int at = nextAt.value(m.id(), -1);
        if (at < 0)
            continue;
        if (at < lastKept) {
            beginResetModel();
            members_ = std::move(next);
            endResetModel();
            return;
        }
        lastKept = at;
    }
    // Runs from the end so that a removal does not shift the rows still to be looked at. Each
    // change sits between its begin and end calls, as views need to keep their own indexes right.
    for (int i = int(members_.size()) - 1; i >= 0; --i) {
        if (!nextAt.contains(members_[size_t(i)].id())) {
            beginRemoveRows({}, i, i);
            members_.erase(members_.begin() + i);
            endRemoveRows();
        }
    }
    // After the removals the current list is the new one with gaps, in the same order. Up to row i
    // both lists now agree, so a different id at i can only be a new member. From A, C towards A,
    // C, D the first two rows match and D is inserted at 2.
    for (size_t i = 0; i < next.size(); ++i) {
        if (i < members_.size() && members_[i].id() == next[i].id()) {
            // Unchanged members send no signal, which spares the view a needless repaint.
            if (!(members_[i] == next[i])) {
                members_[i] = next[i];
                emit dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        beginInsertRows({}, int(i), int(i));
        members_.insert(members_.begin() + qsizetype(i), next[i]);
        endInsertRows();
    }
}

void TeamMemberListModel::languageChanged()
{
    // An empty list has no first or last index to report, hence the test.
    if (!members_.empty())
        emit dataChanged(index(0), index(int(members_.size()) - 1));
}

MemberCardDelegate::MemberCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize MemberCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return { option.rect.width(), cardHeight };
}

void MemberCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The member is taken through the concrete model class, so an index from a proxy model draws
    // nothing.
    const auto* model = qobject_cast<const TeamMemberListModel*>(index.model());
    if (!model)
        return;
    const TeamMember& m = model->memberAt(index.row());
    const bool sw = LocalizationService::isSwahili();
    const bool inGrid = ResponsiveCardList::isInGrid(option);
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    if (!inGrid)
        p->fillRect(r, QColor::fromRgba(AppColors::white));
    // Focus gives the stronger tint, alpha 20 against 10 for hover, and wins when both apply. It
    // is laid down before the content so that the texts stay untinted.
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillRect(r, QColor(0x0D, 0x1B, 0x3E, option.state & QStyle::State_HasFocus ? 20 : 10));

    const QColor roleColour = QColor::fromRgba(TeamRoles::color(m.role()));
    const QRectF avatar(r.left() + 16, r.top() + 16, 42, 42);
    p->setPen(Qt::NoPen);
    p->setBrush(tinted(roleColour, 0.12));
    p->drawEllipse(avatar);
    p->setPen(roleColour);
    p->setFont(font(15, QFont::Bold));
    p->drawText(avatar, Qt::AlignCenter, m.initials());

    // Status pill at the right of the name line.
    const MemberStatusView status = memberStatusView(m.status());
    const QColor statusColour = QColor::fromRgba(status.color);
    const QFont pillFont = font(11, QFont::DemiBold);
    // The dot covers 6 to 12 from the pill's left edge and the text area starts at 15. The 24
    // added to the text width pays for that, for 4 on the right and for 5 to spare. The right
    // margin of 40 keeps the pill clear of the chevron.
    const int pillW = QFontMetrics(pillFont).horizontalAdvance(status.label) + 24;
    const QRectF pill(r.right() - 40 - pillW, r.top() + 14, pillW, 20);
    p->setPen(Qt::NoPen);
    p->setBrush(tinted(statusColour, 0.10));
    p->drawRoundedRect(pill, 10, 10);
    p->setBrush(statusColour);
    p->drawEllipse(QPointF(pill.left() + 9, pill.center().y()), 3, 3);
    p->setPen(statusColour);
    p->setFont(pillFont);
    p->drawText(pill.adjusted(15, 0, -4, 0), Qt::AlignCenter, status.label);

    const int left = r.left() + 70;
    // The name gives way to the pill. In a row 400 wide starting at 0, with a pill of 60, the pill
    // begins at 399 - 40 - 60 = 299, which leaves 299 - 8 - 70 = 221 for the name. The floor of 20
    // holds when a long status leaves less.
    const int textW = std::max(int(pill.left()) - 8 - left, 20);
    p->setFont(font(15, QFont::DemiBold));
    p->setPen(QColor::fromRgba(AppColors::navy));
    p->drawText(QRect(left, r.top() + 14, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(p->font()).elidedText(m.name(), Qt::ElideRight, textW));

    // Role, then the e-mail.
    const int lineW = r.right() - 40 - left;
    // This line lies below the pill, so it may run to the pill's right edge: 399 - 40 - 70 = 289
    // in the same row. The icon takes 14 and the role text starts 18 in.
    p->drawPixmap(left, r.top() + 40, MaterialIcons::pixmap(TeamRoles::icon(m.role()), 14, roleColour));
    p->setFont(font(12, QFont::DemiBold));
    const QString role = m.roleLabel(sw);
    const int roleW = QFontMetrics(p->font()).horizontalAdvance(role);
    p->drawText(QRect(left + 18, r.top() + 38, std::min(roleW, lineW - 18), 18),
        Qt::AlignLeft | Qt::AlignVCenter, role);
    if (!m.email().isEmpty()) {
        // The e-mail starts where the role ends and is elided to what remains: a role 50 wide puts
        // it at 138 and leaves 70 + 289 - 138 = 221. A role that fills the line leaves 0 instead
        // of a negative width.
        const int x = left + 18 + roleW;
        p->setFont(font(12, QFont::Normal));
        p->setPen(QColor(0x64, 0x74, 0x8B));
        p->drawText(QRect(x, r.top() + 38, std::max(left + lineW - x, 0), 18), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(p->font()).elidedText(QStringLiteral("  ·  ") + m.email(), Qt::ElideRight,
                std::max(left + lineW - x, 0)));
    }

    // Permission count chip.
    const QString count = TeamScreenLogic::permissionsText(TeamScreenLogic::permissionCount(m), sw);
    const QFont chipFont = font(11, QFont::DemiBold);
    // The 16 gives the centred text 8 on each side, so the chip grows with the count and the
    // language.
    const int chipW = QFontMetrics(chipFont).horizontalAdvance(count) + 16;
    const QRectF chip(left, r.top() + 62, chipW, 20);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0xF1, 0xF5, 0xF9));
    p->drawRoundedRect(chip, 6, 6);
    p->setPen(QColor(0x47, 0x55, 0x69));
    p->setFont(chipFont);
    p->drawText(chip, Qt::AlignCenter, count);

    p->drawPixmap(r.right() - 30, r.center().y() - 9,
        MaterialIcons::pixmap(QStringLiteral("chevron_right"), 18, QColor(0x94, 0xA3, 0xB8)));

    // The divider separates rows of the plain list, so the last row and grid cells go without. It
    // starts at the text column, and the 0.5 centres the one-pixel line on the row's last pixel.
    const bool lastRow = index.row() == index.model()->rowCount() - 1;
    if (!inGrid && !lastRow) {
        p->setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
        p->drawLine(QPointF(left, r.bottom() + 0.5), QPointF(r.right() - 16, r.bottom() + 0.5));
    }
    // Hands the painter back as it came, so the next row does not inherit this one's pen, brush or
    // font.
    p->restore();
}

} // namespace kivora
