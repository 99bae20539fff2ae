#pragma once

#include "features/onboarding/presentation/screens/business_location_state.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace kivora {

class PickerSheetFrame;

// One tappable location row: icon, a small upper label over the value (with the country's
// flag) or the placeholder, and a spinner, check or down arrow at the end.
class LocationRow : public QAbstractButton {
    Q_OBJECT
public:
    LocationRow(const QString& icon, QWidget* parent = nullptr);
    void setView(const QString& label, const QString& value, const QString& placeholder,
        bool loading, const QString& flagCode = {});
    QString value() const { return value_; }
    QString placeholder() const { return placeholder_; }
    bool isLoading() const { return loading_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
    QString label_;
    QString value_;
    QString placeholder_;
    QString flag_;
    bool loading_ = false;
    QTimer spin_;
    int angle_ = 0;
};

// The names of the region and district sheets now shown.
class NameListModel : public QAbstractListModel {
    Q_OBJECT
public:
    NameListModel(std::optional<QString> current, QObject* parent = nullptr);
    void setNames(QStringList names);
    const QStringList& names() const { return names_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList names_;
    std::optional<QString> current_;
};

// The searchable pick-a-name sheet of regions and districts; closes with the tapped name.
class SearchPickerSheet : public QWidget {
    Q_OBJECT
public:
    SearchPickerSheet(const QString& title, QStringList names, std::optional<QString> current,
        QWidget* parent = nullptr);
    NameListModel* model() const { return model_; }

private:
    QStringList all_;
    PickerSheetFrame* frame_;
    NameListModel* model_;
};

// The "Business location" rows of the business details screen: country, region, district,
// each a picker row or, where no list could be had, a typed field.
class BusinessLocationSection : public QWidget {
    Q_OBJECT
public:
    // Opens the business copy of the country sheet; gives the picked code.
    using CountryPicker = std::function<QCoro::Task<std::optional<QString>>(
        QWidget* context, QString current, bool swahili)>;

    BusinessLocationSection(BusinessLocationState::Fetchers fetchers, CountryPicker countryPicker,
        QWidget* parent = nullptr);

    BusinessLocationState& state() const { return *state_; }
    void setSwahili(bool swahili);

    QCoro::Task<void> pickCountry();
    QCoro::Task<void> pickRegion();
    QCoro::Task<void> pickDistrict();

private:
    void refresh();
    static QCoro::Task<std::optional<QString>> pickName(
        QWidget* context, QString title, QStringList names, QString current);

    BusinessLocationState* state_;
    CountryPicker countryPicker_;
    bool swahili_ = false;
    LocationRow* country_;
    LocationRow* region_;
    QWidget* regionField_;
    QLabel* regionLabel_;
    QLineEdit* regionEdit_;
    QWidget* hint_;
    QLabel* hintText_;
    LocationRow* district_;
    QWidget* districtField_;
    QLabel* districtLabel_;
    QLineEdit* districtEdit_;
};

} // namespace kivora
