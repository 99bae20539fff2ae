#pragma once

#include "features/business/domain/business_form.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace kivora {

class FormTapSelector;
class LogoPickerButton;
class ProgressRing;
class ProviderContainer;

// What the business form asks of the screen that opens it.
struct BusinessFormHooks {
    // Reads the screen's business profile again.
    std::function<QCoro::Task<void>()> reload;
    // False (its refusal shown) when the business may not be deleted.
    std::function<bool()> ensureCanDelete;
    // The screen's own deletion, with its confirmation.
    std::function<QCoro::Task<void>(QString id)> deleteBusiness;
};

// The form's state, kept by the opening call so that picks survive the sheet's updates.
struct BusinessFormState {
    BusinessFormValues values;
    std::optional<QString> pickedLogo; // a picture file chosen on the device
    std::optional<QImage> pickedPreview; // that picture decoded, when it decodes
    std::optional<QString> makeActiveId; // a saved business to make the active one
    bool logoUploadFailed = false;
    bool deleteRequested = false;
};

// The sheet of the business form: create or edit one business. Closes with true after a
// save, false on "Cancel" or the way into deletion, nothing when dismissed.
class BusinessFormSheet : public QWidget {
    Q_OBJECT
public:
    BusinessFormSheet(ProviderContainer& container, std::shared_ptr<BusinessFormState> state,
        BusinessLookups lookups, std::optional<ManagedBusiness> editing,
        std::optional<QVariantMap> profile, QWidget* parent = nullptr);

    bool isEditing() const { return editing_.has_value(); }
    bool isSaving() const { return saving_; }
    const BusinessFormState& state() const { return *state_; }

    QLineEdit* nameField() const { return name_; }
    QLineEdit* websiteField() const { return website_; }
    FormTapSelector* typeSelector() const { return type_; }
    FormTapSelector* citySelector() const { return city_; }
    FormTapSelector* districtSelector() const { return district_; }
    QCheckBox* websiteInterestBox() const { return interest_; }
    LogoPickerButton* logoButton() const { return logo_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* deleteButton() const { return delete_; }

    QCoro::Task<void> save();
    QCoro::Task<void> pickType();
    QCoro::Task<void> pickCity();
    QCoro::Task<void> pickDistrict();
    QCoro::Task<void> pickLogo();
    QCoro::Task<void> requestDelete();

    QSize sizeHint() const override;

    // Asked before the type-the-name dialog of the way into deletion.
    std::function<bool()> ensureCanDelete;

    static QString deleteConfirmTitle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void setSaving(bool saving);
    QLineEdit* textField(const QString& icon, const QString& hint);

    ProviderContainer& container_;
    std::shared_ptr<BusinessFormState> state_;
    BusinessLookups lookups_;
    std::optional<ManagedBusiness> editing_;
    std::optional<QVariantMap> profile_;
    bool saving_ = false;

    QScrollArea* scroll_;
    QWidget* body_;
    LogoPickerButton* logo_;
    QLineEdit* name_;
    QLineEdit* website_;
    FormTapSelector* type_;
    FormTapSelector* city_;
    FormTapSelector* district_;
    QCheckBox* interest_;
    QPushButton* delete_ = nullptr;
    QPushButton* cancel_;
    QPushButton* save_;
    QStackedLayout* saveFace_;
    ProgressRing* ring_;
};

// Opens the business form for a screen and carries out what follows a save: making a new
// business the active one (through the one switch path), reloading the screen and its toast.
// Holds the screen's reference lists: the built-in ones until the fetched ones arrive.
class BusinessFormFlow : public QObject {
    Q_OBJECT
public:
    BusinessFormFlow(ProviderContainer& container, QWidget* screen, BusinessFormHooks hooks);

    // Fetches the three lists in the background; kept when all three arrived.
    void loadLookups();
    const BusinessLookups& lookups() const { return lookups_; }

    // Without `business` the form creates one, with it edits that one. Needs a connection.
    QCoro::Task<void> open(std::optional<QVariantMap> profile,
        std::optional<ManagedBusiness> business = std::nullopt);

    static QString addedText();
    static QString updatedText();

private:
    ProviderContainer& container_;
    QPointer<QWidget> screen_;
    BusinessFormHooks hooks_;
    BusinessLookups lookups_;
};

} // namespace kivora
