#pragma once

#include "features/inventory/presentation/screens/inventory_screen_logic.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kivora {

// A pill that is selected or not, with an optional count badge in an accent colour.
class SortChip : public QAbstractButton {
    Q_OBJECT
public:
    SortChip(const QString& label, bool selected, int count = 0,
        InventoryStatus::Argb accent = InventoryStatus::Colors::red, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool isSelected() const { return selected_; }
    int count() const { return count_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_;
    int count_;
    InventoryStatus::Argb accent_;
};

// The sort and filter sheet of the stock page: its own copy of the four values, the alert
// counts of the whole list, and Apply handing the values back (any other close discards them).
class FilterSortSheet : public QWidget {
    Q_OBJECT
public:
    FilterSortSheet(FilterSortDraft start, InventoryScreenLogic::Counts counts, QWidget* parent = nullptr);
    // Completes with the applied values, none when the sheet was closed another way.
    static QCoro::Task<std::optional<FilterSortDraft>> open(
        QWidget* context, FilterSortDraft start, InventoryScreenLogic::Counts counts);
    const FilterSortDraft& draft() const { return draft_; }

private:
    void build();
    void change(const std::function<void()>& edit);

    FilterSortDraft draft_;
    InventoryScreenLogic::Counts counts_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
};

} // namespace kivora

Q_DECLARE_METATYPE(kivora::FilterSortDraft)
