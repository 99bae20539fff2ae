#include "features/inventory/presentation/screens/product_form/product_form_sheet.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/app_sheet.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivora {

ProductFormSheet::ProductFormSheet(ProviderContainer&, ProductFormArgs args, QWidget* parent)
    : QWidget(parent)
    , args_(std::move(args))
{
    setObjectName(QStringLiteral("productFormSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#productFormSheet { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 24);
    column->addWidget(new SheetHandle(this));
    const QString title = args_.item ? tr2("Edit Product", "Hariri Bidhaa")
        : args_.restockFrom         ? tr2("Restock", "Ongeza Stoo")
                                    : tr2("New Product", "Bidhaa Mpya");
    column->addWidget(makeTextLabel(title, 20, QFont::Bold, QColor::fromRgba(AppColors::navy), this));
    column->addSpacing(12);
    column->addWidget(makeTextLabel(tr2("The product form is not available yet.", "Fomu ya bidhaa bado haipatikani."),
        14, QFont::Normal, QColor::fromRgba(AppColors::muted), this));
    column->addStretch(1);
}

void ProductFormSheet::open(QWidget* context, ProviderContainer& container, ProductFormArgs args)
{
    ProviderContainer* c = &container;
    openAppSheet(context, [c, args]() -> QWidget* { return new ProductFormSheet(*c, args); });
}

QCoro::Task<std::optional<double>> ProductionRecorder::record(QWidget*, ProviderContainer&, QVariantMap)
{
    co_return std::nullopt;
}

ProductionSuccessView::ProductionSuccessView(const QString& productName, double quantity, const QString& unit, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("productionSuccessView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 24, 20, 24);
    column->addWidget(makeTextLabel(productName + QStringLiteral(" +") + QString::number(quantity) + QLatin1Char(' ') + unit,
        18, QFont::Bold, QColor::fromRgba(AppColors::navy), this));
    column->addStretch(1);
}

} // namespace kivora
