#pragma once

#include "features/onboarding/presentation/widgets/country_picker_logic.h"

#include <QAbstractListModel>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <variant>

class QLabel;
class QLineEdit;
class QListView;

namespace kivora {

// The rows of a country picker: phone countries (flag, name, calling code) or business
// countries (flag, name, the current one bold with a check mark).
class CountryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { isoCodeRole = Qt::UserRole + 1, trailingRole, currentRole };

    explicit CountryListModel(QObject* parent = nullptr);
    void setPhoneCountries(QList<PhoneCountry> rows);
    void setBusinessCountries(QList<Country> rows, QString currentCode);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    std::optional<PhoneCountry> phoneAt(int row) const;
    std::optional<Country> businessAt(int row) const;

private:
    QList<PhoneCountry> phone_;
    QList<Country> business_;
    QString current_;
    bool isPhone_ = true;
};

// The searchable country list that opens as a bottom sheet (or a side panel on a wide
// window): the phone configuration offers the 80 calling codes, the business one the 199
// countries with the current choice marked. Its search field takes the focus; Down moves into
// the list, Enter picks the row. Nothing is stored: the chosen row is the sheet's result.
class CountryPickerSheet : public QWidget {
    Q_OBJECT
public:
    struct PhoneConfig {
        QList<PhoneCountry> countries;
        bool swahili = false;
    };
    struct BusinessConfig {
        QString currentCode;
        bool swahili = false;
    };
    using Config = std::variant<PhoneConfig, BusinessConfig>;

    explicit CountryPickerSheet(Config config, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<PhoneCountry>> pickPhoneCountry(
        QWidget* context, QList<PhoneCountry> countries, bool swahili);
    static QCoro::Task<std::optional<Country>> pickBusinessCountry(
        QWidget* context, QString currentCode, bool swahili);

    QLineEdit* searchField() const { return search_; }
    QListView* listView() const { return list_; }
    CountryListModel* model() const { return model_; }
    // Closes the sheet with the row (its index in the filtered list).
    void pick(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onSearch(const QString& text);

    Config config_;
    QLabel* title_;
    QLineEdit* search_;
    QListView* list_;
    CountryListModel* model_;
};

} // namespace kivora
