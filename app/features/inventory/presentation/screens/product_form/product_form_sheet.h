#pragma once

#include "features/inventory/data/product_save.h"
#include "features/inventory/presentation/screens/product_form/product_form_logic.h"
#include "ledger/payment_method_spec.h"

#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QComboBox;
class QCheckBox;
class QPushButton;
class QVBoxLayout;
class QGridLayout;
class QStringListModel;

namespace kivora {

class AssignedToField;
class CustomerPickerField;
class PaymentAccountChips;
class ProviderContainer;
class SortChip;

// How the product form is opened: empty for a new product; `item` and `itemId` to edit;
// `restockFrom` to buy more of a product. `onDone` runs after a successful save; without it
// the form closes its sheet.
struct ProductFormArgs {
    std::optional<QVariantMap> item {};
    QString itemId {};
    std::function<void()> onDone {};
    std::optional<QVariantMap> restockFrom {};
};

// Adds, edits or restocks a product, a service, a made good or a return. Its elements are
// built once and shown, hidden and re-texted as the form changes, so a field keeps its focus,
// cursor and undo. Every write goes through the one save of the open form.
class ProductFormSheet : public QWidget {
    Q_OBJECT
public:
    ProductFormSheet(ProviderContainer& container, ProductFormArgs args, QWidget* parent = nullptr);
    static void open(QWidget* context, ProviderContainer& container, ProductFormArgs args = {});
    const ProductFormArgs& args() const { return args_; }
    const ProductFormState& state() const { return state_; }

    QCoro::Task<void> save();
    QCoro::Task<void> pickExpiry();
    QCoro::Task<void> pickCategory();
    QCoro::Task<void> pickAssignee();
    QCoro::Task<void> scanSku();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refresh();
    void fillFields();
    void finish();
    QString businessType() const;
    QCoro::Task<void> activate(PaymentMethodSpec spec);

    ProviderContainer& container_;
    ProductFormArgs args_;
    ProductFormState state_;
    std::unique_ptr<ProductSave> saver_;
    bool saving_ = false;
    bool pickingCategory_ = false;
    bool tourAsked_ = false;
    bool mayPay_ = false;
    bool mayCredit_ = false;

    QLabel* title_ = nullptr;
    QWidget* typeChips_ = nullptr;
    QList<QPushButton*> typeButtons_;
    QLabel* nameLabel_ = nullptr;
    QLineEdit* name_ = nullptr;
    // Suggestions under the name: existing items to restock, then catalog products.
    QWidget* existingBox_ = nullptr;
    QWidget* catalogBox_ = nullptr;
    QList<QPushButton*> existingRows_;
    QList<QPushButton*> catalogRows_;
    std::vector<InventoryItem> existingShown_;
    // The stock list the suggestions search, read at the first keystroke after each delivery.
    std::optional<ItemNames> itemNames_;
    const ItemNames& itemNames();
    QList<MasterProduct> catalogShown_;
    int highlight_ = -1;
    void pickSuggestion(int index);
    // The bill of a made good: one card per ingredient and per other cost.
    QWidget* bomBox_ = nullptr;
    QVBoxLayout* ingredientCards_ = nullptr;
    QVBoxLayout* overheadCards_ = nullptr;
    QLineEdit* batchYield_ = nullptr;
    QComboBox* batchUnit_ = nullptr;
    QLineEdit* batchReorder_ = nullptr;
    QLabel* bomStrip_ = nullptr;
    void rebuildBomCards();
    struct IngredientViews {
        QWidget* card;
        QGridLayout* grid;
        QLineEdit* name;
        QLineEdit* qty;
        QLineEdit* cost;
        QComboBox* unit;
        QLabel* total;
    };
    std::vector<IngredientViews> ingredientViews_;
    QStringListModel* unitsModel_ = nullptr; // shared by every card's unit list
    // Stock items to draw an ingredient from: one box, moved under the focused card's name.
    QWidget* ingredientSuggest_ = nullptr;
    QList<QPushButton*> ingredientRows_;
    std::vector<InventoryItem> ingredientShown_;
    int ingredientFocus_ = -1;
    int ingredientHighlight_ = -1;
    void addIngredientCard(int index);
    void addIngredientCardsFrom(quint64 generation);
    quint64 cardGeneration_ = 0;
    void refreshIngredientSuggestions();
    void refreshIngredientTotal(int index);
    void pickIngredient(int row);
    QWidget* unitsBox_ = nullptr;
    QVBoxLayout* unitCards_ = nullptr;
    void rebuildUnitCards();
    QWidget* restockBanner_ = nullptr;
    QLabel* restockText_ = nullptr;
    QWidget* assigneeBox_ = nullptr;
    AssignedToField* assigneeField_ = nullptr;
    QWidget* billingBox_ = nullptr;
    QList<QPushButton*> billingButtons_;
    QLabel* billingNote_ = nullptr;
    QPushButton* category_ = nullptr;
    QWidget* unitBox_ = nullptr;
    QLabel* unitLabel_ = nullptr;
    QComboBox* unit_ = nullptr;
    QWidget* skuBox_ = nullptr;
    QLineEdit* sku_ = nullptr;
    QCheckBox* perishable_ = nullptr;
    QWidget* expiryBox_ = nullptr;
    QLabel* expiryLabel_ = nullptr;
    QPushButton* expiry_ = nullptr;
    QPushButton* expiryClear_ = nullptr;
    QWidget* batchBox_ = nullptr;
    QLineEdit* batch_ = nullptr;
    QWidget* brandBox_ = nullptr;
    QLineEdit* brand_ = nullptr;
    QWidget* warrantyBox_ = nullptr;
    QLineEdit* warranty_ = nullptr;
    QWidget* reasonBox_ = nullptr;
    QLineEdit* reason_ = nullptr;
    QLabel* pricingLabel_ = nullptr;
    QWidget* buyBox_ = nullptr;
    QLineEdit* buy_ = nullptr;
    QLabel* sellLabel_ = nullptr;
    QLineEdit* sell_ = nullptr;
    QLabel* serviceNote_ = nullptr;
    QLabel* profit_ = nullptr;
    QWidget* stockBox_ = nullptr;
    QLabel* stockSection_ = nullptr;
    QLabel* quantityLabel_ = nullptr;
    QLineEdit* quantity_ = nullptr;
    QLineEdit* reorder_ = nullptr;
    QWidget* originBox_ = nullptr;
    QPushButton* opening_ = nullptr;
    QPushButton* purchase_ = nullptr;
    QWidget* payBox_ = nullptr;
    QPushButton* paidInFull_ = nullptr;
    QPushButton* onCredit_ = nullptr;
    QWidget* chipsBox_ = nullptr;
    PaymentAccountChips* chips_ = nullptr;
    QWidget* creditBox_ = nullptr;
    CustomerPickerField* supplier_ = nullptr;
    QLineEdit* paidNow_ = nullptr;
    QLabel* preview_ = nullptr;
    QWidget* returnBox_ = nullptr;
    QLineEdit* returned_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

// Records one production run of a made product and completes with the batch yield produced,
// none when nothing was recorded.
class ProductionRecorder {
public:
    ProductionRecorder() = delete;
    static QCoro::Task<std::optional<double>> record(QWidget* context, ProviderContainer& container, QVariantMap product);
};

// What the detail shows after a production run.
class ProductionSuccessView : public QWidget {
    Q_OBJECT
public:
    ProductionSuccessView(const QString& productName, double quantity, const QString& unit, QWidget* parent = nullptr);
};

} // namespace kivora
