#pragma once

#include "core/session/team_member.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace kivora {

// The shown members in the list's order. A new list changes the rows in place (gone rows
// removed, new ones inserted, changed ones repainted), so the view keeps its place.
class TeamMemberListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TeamMemberListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setMembers(std::vector<TeamMember> members);
    const std::vector<TeamMember>& members() const { return members_; }
    const TeamMember& memberAt(int row) const { return members_[size_t(row)]; }
    // Texts follow the language: repaint every row.
    void languageChanged();

private:
    std::vector<TeamMember> members_;
};

// One member card: the initials in the role colour, the name with its status pill, the role
// and e-mail line, the permission count chip and a chevron.
class MemberCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MemberCardDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int cardHeight = 96;
};

} // namespace kivora
