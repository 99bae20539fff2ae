/*
 * Shows one production batch for confirmation and turns the user's answer into an optional account
 * id, without recording anything itself. confirm() opens the sheet, waits for it to close and
 * converts its result. The constructor builds every element once from the stored plan. Picking an
 * account chip fills accountId_, which the Confirm button reads before closing, and
 * setAccountError() shows or clears the message between those steps.
 */
#include "features/inventory/presentation/screens/production/record_production_confirm_sheet.h"

#include "core/services/localization_service.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "features/inventory/presentation/screens/inventory_status_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

using S = InventoryStatus;

// The plan is moved into plan_, so the body and the click handlers read plan_ and not the emptied
// parameter.
RecordProductionConfirmSheet::RecordProductionConfirmSheet(ProviderContainer& container, ProductionPlan plan, QWidget* parent)
    : QWidget(parent)
    , plan_(std::move(plan))
{
    setObjectName(QStringLiteral("recordProductionConfirmSheet"));
    // A QWidget subclass paints its style sheet background only with this attribute. The id
    // selector below keeps the white from spreading to child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#recordProductionConfirmSheet { background: white; }"));
    const bool sw = LocalizationService::isSwahili();
    auto* c = new QVBoxLayout(this);
    c->setContentsMargins(20, 0, 20, 24);
    c->setSpacing(10);
    c->addWidget(new SheetHandle(this));
    c->addWidget(makeTextLabel(tr2("Record Production", "Rekodi Uzalishaji"), 20, QFont::Bold, QColor::fromRgba(AppColors::navy), this));
    const QString yield = S::quantityText(plan_.batchYield);
    // The three-argument arg() replaces all places in one pass, so a product name that itself
    // contains "%1" is shown as typed.
    QLabel* adds = makeTextLabel(sw ? QStringLiteral("Hii itaongeza %1 %2 ya %3 kwenye stoo yako.").arg(yield, plan_.unit, plan_.name)
                                    : QStringLiteral("This will add %1 %2 of %3 to your stock.").arg(yield, plan_.unit, plan_.name),
        14, QFont::Normal, QColor::fromRgba(AppColors::body), this);
    adds->setObjectName(QStringLiteral("productionAddsLabel"));
    adds->setWordWrap(true);
    c->addWidget(adds);

    if (!plan_.ingredients.isEmpty()) {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("productionIngredientsBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#productionIngredientsBox { background: #F8F9FC; border-radius: 12px; }"));
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(12, 10, 12, 10);
        lines->addWidget(makeTextLabel(plan_.anyLinked() ? tr2("Ingredients to deduct:", "Malighafi yatakayokatwa:")
                                                         : tr2("Ingredients (for reference):", "Malighafi (kwa kumbukumbu):"),
            13, QFont::DemiBold, QColor::fromRgba(AppColors::navy), box));
        // Rows are numbered from 0 in plan order to give each label its own object name: the third
        // ingredient is productionIngredient2Label.
        int n = 0;
        for (const ProductionPlan::Ingredient& i : plan_.ingredients) {
            const bool shortOf = plan_.isShort(i);
            const bool linked = !i.matId.isEmpty();
            // Shortage is tested first, so it wins over the linked look. A short ingredient is
            // amber with a warning icon, a linked one with enough stock has body text and a red
            // minus, and one with an empty matId is muted with an open circle.
            const QRgb colour = shortOf ? S::Colors::amber : linked ? AppColors::body : AppColors::muted;
            auto* row = new QHBoxLayout;
            auto* mark = new QLabel(box);
            mark->setPixmap(MaterialIcons::pixmap(shortOf ? QStringLiteral("warning_amber")
                    : linked                      ? QStringLiteral("remove_circle_outline")
                                                  : QStringLiteral("radio_button_unchecked"),
                16, QColor::fromRgba(shortOf ? S::Colors::amber : linked ? S::Colors::red : AppColors::muted), devicePixelRatioF()));
            row->addWidget(mark);
            QLabel* text = makeTextLabel(i.name + QStringLiteral("  −  ") + S::quantityText(i.qty) + QLatin1Char(' ') + i.unit, 13,
                QFont::Normal, QColor::fromRgba(colour), box);
            text->setObjectName(QStringLiteral("productionIngredient%1Label").arg(n));
            row->addWidget(text, 1);
            // Only exceptions get a note at the end of the row: the stock on hand when short,
            // "manual" when no stock item is linked. A linked ingredient with enough stock gets
            // none.
            if (shortOf)
                row->addWidget(makeTextLabel(tr2("have ", "zipo ") + S::quantityText(plan_.stockByMaterial.value(i.matId)), 12,
                    QFont::DemiBold, QColor::fromRgba(S::Colors::amber), box));
            else if (!linked)
                row->addWidget(makeTextLabel(tr2("manual", "mwongozo"), 12, QFont::Normal, QColor::fromRgba(AppColors::muted), box));
            lines->addLayout(row);
            ++n;
        }
        c->addWidget(box);
    }

    // chips_ and error_ exist only when the batch costs something and stay null otherwise. Confirm
    // repeats this same test, so keep the two in step: a batch without cost must not wait for an
    // account nobody can pick.
    if (plan_.productionCost() > 0) {
        auto* costRow = new QHBoxLayout;
        costRow->addWidget(makeTextLabel(tr2("Production cost:", "Gharama ya uzalishaji:"), 14, QFont::DemiBold,
                               QColor::fromRgba(AppColors::navy), this),
            1);
        QLabel* cost = makeTextLabel(S::fmtAmount(plan_.productionCost()), 14, QFont::Bold, QColor::fromRgba(AppColors::navy), this);
        cost->setObjectName(QStringLiteral("productionCostLabel"));
        costRow->addWidget(cost);
        c->addLayout(costRow);
        PaymentAccountChips::Options o;
        // error_ is still null at this point. A message arriving before the label is created is
        // dropped by the null check in setAccountError().
        o.onActivationRequired = [this](const QString& message) { setAccountError(message); };
        chips_ = new PaymentAccountChips(container, std::nullopt,
            [this](const CashAccount& a) {
                // Stores the choice for Confirm, marks it on the chips, then clears any earlier
                // message, since an empty text hides the label.
                accountId_ = a.id();
                chips_->setSelection(a.id());
                setAccountError({});
            },
            o, this);
        c->addWidget(chips_);
        error_ = makeTextLabel({}, 12, QFont::Normal, QColor::fromRgba(AppColors::error), this);
        error_->setObjectName(QStringLiteral("productionAccountErrorLabel"));
        error_->setWordWrap(true);
        error_->hide();
        c->addWidget(error_);
    }

    // This only informs: the Confirm handler does not look at shortages, so the batch can still go
    // ahead.
    if (plan_.anyShort()) {
        QLabel* warn = makeTextLabel(tr2("Not enough raw materials — confirming will take their stock below zero.",
                                         "Malighafi hazitoshi — ukithibitisha, stoo yake itashuka chini ya sifuri."),
            13, QFont::DemiBold, QColor::fromRgba(AppColors::onWarningContainer), this);
        warn->setObjectName(QStringLiteral("productionShortWarningLabel"));
        warn->setWordWrap(true);
        warn->setStyleSheet(QStringLiteral("background: #FEF3C7; border-radius: 10px; padding: 10px;"));
        c->addWidget(warn);
    }

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tr2("Cancel", "Ghairi"), this);
    cancel->setObjectName(QStringLiteral("cancelProductionButton"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    cancel->setMinimumHeight(48);
    auto* confirm = new QPushButton(MaterialIcons::icon(QStringLiteral("factory"), 18, QColor::fromRgba(AppColors::navy)),
        tr2("Confirm", "Thibitisha"), this);
    confirm->setObjectName(QStringLiteral("confirmProductionButton"));
    confirm->setMinimumHeight(48);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 2);
    c->addLayout(buttons);
    c->addStretch(1);
    // Closing without a value is what confirm() later reads as cancelled.
    connect(cancel, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    connect(confirm, &QPushButton::clicked, this, [this] {
        // With a cost of 500 and no account picked, the message appears and the sheet stays open.
        // With a cost of 0 the test is skipped and the sheet closes.
        if (plan_.productionCost() > 0 && !accountId_) {
            setAccountError(tr2("Select where this cost is paid from", "Chagua gharama hii inatoka wapi"));
            return;
        }
        // A batch without cost closes with an empty string, not with no value, which keeps it
        // distinct from a cancel.
        OverlayEntry::closeOf(this, accountId_.value_or(QString()));
    });
}

void RecordProductionConfirmSheet::setAccountError(const QString& message)
{
    if (!error_)
        return;
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
}

// Callers must test for a value before looking at the text, because an empty string still means
// confirmed. The plan is taken by value so it stays alive while the coroutine is suspended; the
// container is only referenced and must outlive the sheet.
QCoro::Task<std::optional<QString>> RecordProductionConfirmSheet::confirm(
    QWidget* context, ProviderContainer& container, ProductionPlan plan)
{
    ProviderContainer* c = &container;
    const std::optional<QVariant> result
        = co_await showAppSheet(context, [c, plan]() -> QWidget* { return new RecordProductionConfirmSheet(*c, plan); });
    if (!result)
        co_return std::nullopt;
    co_return result->toString();
}

} // namespace kivora
