/*
 * Shows the sentences that CustomerInsights derives from one customer's invoices as rows of an
 * icon and a text. The constructor makes the title and an empty rows_ layout, subscribes to that
 * customer's invoices and calls reload(), which runs again on each change. reload() works out
 * sentences_ first, then replaces the rows, and last shows or hides the whole card.
 */
#include "features/customer/presentation/widgets/customer_insights_card.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_clock.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/invoice/data/invoice_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kivora {

CustomerInsightsCard::CustomerInsightsCard(ProviderContainer& container, QString customerId, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , customerId_(std::move(customerId))
{
    setObjectName(QStringLiteral("insightsCard"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#insightsCard { background: white; border: 1px solid #E2E8F0; border-radius: 16px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    column->addWidget(makeTextLabel(tr2("Customer Insights", "Uchambuzi wa Mteja"), 15, QFont::Bold,
        QColor::fromRgba(AppColors::navy), this));
    // The rows have a layout of their own below the title, so clearing them leaves the title
    // alone.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    column->addLayout(rows_);
    // The member is used here because the parameter of nearly the same name has already been moved
    // from.
    container_.listen(customerInvoicesProvider(customerId_), this, [this](const auto&, const auto&) { reload(); });
    reload();
}

void CustomerInsightsCard::reload()
{
    const auto invoices = container_.read(customerInvoicesProvider(customerId_));
    // Cleared before the checks, so that no sentence from earlier data stays when the invoices are
    // loading again, have failed or are empty.
    sentences_.clear();
    if (invoices.isData() && !invoices.isLoading()) {
        const QList<QVariantMap> maps = invoices.valueOr({});
        if (!maps.isEmpty()) {
            const QDateTime now = QDateTime::fromMSecsSinceEpoch(microsToMillis(container_.read(syncClockProvider)()));
            sentences_ = CustomerInsights::fromInvoices(maps, now).sentences(LocalizationService::isSwahili());
        }
    }
    // Taking an item out of a layout does not delete its widget, so each old row is released
    // separately.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const CustomerInsights::Sentence& s : std::as_const(sentences_)) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* tile = new QLabel(row);
        tile->setFixedSize(30, 30);
        tile->setAlignment(Qt::AlignCenter);
        QColor tint = QColor::fromRgba(s.color);
        tint.setAlphaF(0.12);
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(tint.name(QColor::HexArgb)));
        tile->setPixmap(MaterialIcons::pixmap(s.icon, 16, QColor::fromRgba(s.color)));
        line->addWidget(tile);
        QLabel* text = makeTextLabel(s.text, 13, QFont::Medium, QColor::fromRgba(AppColors::body), row);
        text->setObjectName(QStringLiteral("insightLabel"));
        text->setWordWrap(true);
        line->addWidget(text, 1);
        rows_->addWidget(row);
    }
    // A hidden widget gets no space from its parent's layout, so the card leaves no gap when there
    // is nothing to say.
    setVisible(!sentences_.isEmpty());
}

} // namespace kivora
