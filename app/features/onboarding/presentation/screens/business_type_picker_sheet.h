#pragma once

#include "features/onboarding/presentation/screens/business_type_table.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

namespace kivora {

class PickerSheetFrame;

// The business types now shown by the type sheet.
class BizTypeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { valueRole = Qt::UserRole + 1, iconRole, selectedRole };

    BizTypeListModel(std::optional<QString> selected, bool swahili, QObject* parent = nullptr);
    void setTypes(QList<BizType> types);
    const QList<BizType>& types() const { return types_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<BizType> types_;
    std::optional<QString> selected_;
    bool swahili_;
};

// One tile: the rounded icon box, the label and, for the chosen type, a check mark.
class BizTypeTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int rowHeight = 56;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The searchable sheet of business types. Closes its overlay with the tapped type's value;
// dismissing it gives nothing. Each opening starts with an empty search.
class BizTypePickerSheet : public QWidget {
    Q_OBJECT
public:
    BizTypePickerSheet(QList<BizType> types, std::optional<QString> selected, bool swahili,
        QWidget* parent = nullptr);
    BizTypeListModel* model() const { return model_; }
    // Called on every edit of the search text.
    void onSearch(const QString& text);
    // Closes with the value of a row now shown.
    void pick(int row);

private:
    QList<BizType> all_;
    PickerSheetFrame* frame_;
    BizTypeListModel* model_;
};

} // namespace kivora
