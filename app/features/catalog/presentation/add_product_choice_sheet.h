#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

namespace kivora {

// Asks whether the user adds a new product or takes one back from a customer; the sheet closes
// before the chosen action runs, so only one sheet is shown at a time.
class AddProductChoiceSheet : public QWidget {
    Q_OBJECT
public:
    enum Choice { newProduct = 1, productReturn = 2 };
    explicit AddProductChoiceSheet(QWidget* parent = nullptr);
    static QCoro::Task<void> open(
        QWidget* context, std::function<void()> onNewProduct, std::function<void()> onProductReturn);
};

} // namespace kivora
