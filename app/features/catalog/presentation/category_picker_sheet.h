/*
 * Declares a category sheet and the list model behind it. The sheet keeps the full list and the
 * query, while the model holds only the rows that pass the filter, plus the id to mark as
 * selected. Callers normally use pick(), which gives nullopt when nothing was chosen.
 */
#pragma once

#include "features/catalog/domain/master_category.h"

#include <QAbstractListModel>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace kivora {

class ProviderContainer;

class CategoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { selectedRole = Qt::UserRole + 1 };
    CategoryListModel(QString selectedId, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void setCategories(QList<MasterCategory> categories);
    // The row is not checked: it must be from 0 to rowCount() - 1. The reference holds until the
    // next setCategories().
    const MasterCategory& at(int row) const { return shown_[row]; }

private:
    QList<MasterCategory> shown_;
    QString selectedId_;
};

// Picks the product's category from the catalog's list, or adds one of the user's own.
class CategoryPickerSheet : public QWidget {
    Q_OBJECT
public:
    CategoryPickerSheet(ProviderContainer& container, QList<MasterCategory> categories, QString selectedId,
        QWidget* parent = nullptr);
    static QCoro::Task<std::optional<MasterCategory>> pick(
        QWidget* context, ProviderContainer& container, QList<MasterCategory> categories, QString selectedId);

    CategoryListModel* model() const { return model_; }
    void setQuery(const QString& query);
    void setAdding(bool adding);
    QCoro::Task<void> addCategory();

private:
    void render();

    // Kept by reference, so the container must outlive the sheet.
    ProviderContainer& container_;
    // The unfiltered list, unchanged after construction.
    QList<MasterCategory> categories_;
    QString query_;
    bool adding_ = false;
    bool saving_ = false;
    QPushButton* toggle_;
    QWidget* addRow_;
    QLineEdit* newName_;
    QPushButton* save_;
    QLabel* error_;
    QLineEdit* search_;
    QStackedWidget* area_;
    QListView* list_;
    CategoryListModel* model_;
};

} // namespace kivora

// Placed outside the namespace, as the macro requires, so that a category can travel in a
// QVariant.
Q_DECLARE_METATYPE(kivora::MasterCategory)
