#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace kivora {

class EmptyState;

// A customer as the picker shows it; the forms map their own records to it.
struct PickerCustomer {
    QString id;
    QString name;
    QString phone;
    QString subtitle;
    friend bool operator==(const PickerCustomer&, const PickerCustomer&) = default;
};

// Where the picker gets its customers and how it creates one; the customer screens provide it.
struct CustomerPickerServices {
    // The business's customers now; empty while they load or after a failure.
    std::function<std::vector<PickerCustomer>()> customers;
    // Opens the add-customer sheet with the name; the created customer, or none.
    std::function<QCoro::Task<std::optional<PickerCustomer>>(QWidget* context, QString initialName)> addNew;
};

// The customers of the picker, filtered by the search as typed: name ignoring case, phone as
// stored.
class CustomerPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1, subtitleRole, selectedRole };
    CustomerPickerModel(std::vector<PickerCustomer> customers, QString selectedId, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setSearch(const QString& search);
    const PickerCustomer& at(int row) const { return all_[size_t(shown_[size_t(row)])]; }


private:
    std::vector<PickerCustomer> all_;
    std::vector<QString> lowerNames_;
    std::vector<int> shown_;
    QString selectedId_;
    // The last searches' answers over this list.
    struct Answer {
        QString search;
        std::vector<int> shown;
    };
    static constexpr size_t kRecentAnswers = 8;
    std::vector<Answer> recent_;
};

// The searchable list the field opens; closes with the chosen or newly created customer.
class CustomerPickerSheet : public QWidget {
    Q_OBJECT
public:
    CustomerPickerSheet(CustomerPickerServices services, std::vector<PickerCustomer> customers,
        std::optional<PickerCustomer> selected, QWidget* parent = nullptr);

    CustomerPickerModel* model() const { return model_; }
    // "Add "x"" for a search, else "Add New Customer".
    static QString addLabel(const QString& search);
    QCoro::Task<void> addNew();

private:
    void render();

    CustomerPickerServices services_;
    CustomerPickerModel* model_;
    QLineEdit* search_;
    QListView* list_;
    QStackedWidget* body_;
    QWidget* emptySlot_;
    QPointer<EmptyState> empty_;
    QPushButton* add_;
    bool adding_ = false;
};

// The form control that attaches an optional customer: shows the chosen one (with a clear mark)
// or an invitation, and opens the picker sheet. It holds no choice of its own: the form passes
// the customer in and hears the user's choice through `onChanged`.
class CustomerPickerField : public QWidget {
    Q_OBJECT
public:
    CustomerPickerField(CustomerPickerServices services, QWidget* parent = nullptr);

    void setCustomer(std::optional<PickerCustomer> customer);
    const std::optional<PickerCustomer>& customer() const { return customer_; }
    void setLabel(const QString& english, const QString& swahili = {});
    // A form that needs a customer invites without "(optional)".
    void setRequired(bool required);
    std::function<void(const std::optional<PickerCustomer>&)> onChanged;

    QCoro::Task<void> open();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    CustomerPickerServices services_;
    std::optional<PickerCustomer> customer_;
    QLabel* label_;
    QWidget* box_;
    QLabel* icon_;
    QLabel* name_;
    QLabel* phone_;
    QLabel* chevron_;
    QPushButton* clear_;
    bool opening_ = false;
    bool required_ = false;
};

} // namespace kivora
