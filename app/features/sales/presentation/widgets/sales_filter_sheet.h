#pragma once

#include "features/sales/domain/sales_history.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QPushButton;

namespace kivora {

// The status filter of the history: one chip per filter, applied by "Apply" only.
class SalesFilterSheet : public QWidget {
    Q_OBJECT
public:
    explicit SalesFilterSheet(SalesFilter current, QWidget* parent = nullptr);
    SalesFilter selected() const { return selected_; }

    // The filter chosen with "Apply"; none when the sheet was closed any other way.
    static QCoro::Task<std::optional<SalesFilter>> pick(QWidget* context, SalesFilter current);

private:
    void select(SalesFilter filter);
    SalesFilter selected_;
    QList<QPushButton*> chips_;
};

} // namespace kivora
