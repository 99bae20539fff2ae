/*
 * Shows the audit log as a scrolling list that follows its provider. Each change of
 * auditLogsProvider runs render(), which reads the current value, hands the events to the model
 * and picks one of three stacked pages: placeholder, empty state or list. The view then asks the
 * delegate for the height and drawing of its rows, and the delegate takes the events straight from
 * the model by row. Label, icon and colour come from AuditLogLogic while painting, so the model
 * stores nothing but the events.
 */
#include "features/settings/presentation/screens/audit_log_screen.h"

#include "core/services/localization_service.h"
#include "features/settings/data/audit_log_providers.h"
#include "core/state/provider_container.h"
#include "features/settings/presentation/screens/audit_log_logic.h"
#include "features/settings/presentation/widgets/settings_widgets.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/skeleton/skeletons.h"

#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kivora {

namespace {

class AuditLogDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast holds only while the view shows an AuditLogModel directly; a proxy model in
        // between would make it invalid.
        const auto* model = static_cast<const AuditLogModel*>(index.model());
        // The height must fit the lines drawn by paint(): the time ends at 33 + 18 = 51 of 64, the
        // description at 52 + 18 = 70 of 82.
        return { option.rect.width(), model->eventAt(index.row()).description ? 82 : 64 };
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = static_cast<const AuditLogModel*>(index.model());
        const AuditLogEvent& e = model->eventAt(index.row());
        const auto look = AuditLogLogic::look(e.action, LocalizationService::isSwahili());
        const QColor color = QColor::fromRgb(look.color);
        // The view's painter serves other rows too, so font, pen and brush are put back by
        // restore() at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect box = option.rect;
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(box, AppColors::withAlpha(AppColors::navy, 8));
        QColor tint = color;
        tint.setAlphaF(0.15);
        const QRectF circle(box.left() + 20, box.top() + 14, 36, 36);
        p->setPen(Qt::NoPen);
        p->setBrush(tint);
        p->drawEllipse(circle);
        MaterialIcons::paint(*p, circle, look.icon, color, 18);
        // Text starts after the 20 margin, the 36 circle and a 16 gap.
        const int x = box.left() + 72;
        // In a row 400 wide at left 0, right() is 399 and w is 399 - 20 - 72 = 307. The title
        // gives up 24 of that for the 18 wide check mark and a 6 gap.
        const int w = box.right() - 20 - x;
        QFont f = option.font;
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        p->setFont(f);
        p->setPen(QColor::fromRgba(AppColors::navy));
        // The painter's metrics follow the font set just before, so the elision has to come after
        // setFont().
        p->drawText(QRect(x, box.top() + 12, w - 24, 20), Qt::AlignVCenter | Qt::TextSingleLine,
            p->fontMetrics().elidedText(look.label, Qt::ElideRight, w - 24));
        MaterialIcons::paint(*p, QRectF(box.right() - 20 - 18, box.top() + 13, 18, 18), QStringLiteral("check_circle"),
            QColor::fromRgba(AppColors::success), 16);
        f.setPixelSize(12);
        f.setWeight(QFont::Normal);
        p->setFont(f);
        p->setPen(QColor::fromRgba(AppColors::muted));
        // The age is worked out on each paint, so it moves on when the row is next repainted.
        p->drawText(QRect(x, box.top() + 33, w, 18), Qt::AlignVCenter | Qt::TextSingleLine,
            AuditLogLogic::formatTimestamp(e.timestamp, QDateTime::currentDateTime()));
        if (e.description) {
            p->setPen(QColor::fromRgba(AppColors::body));
            p->drawText(QRect(x, box.top() + 52, w, 18), Qt::AlignVCenter | Qt::TextSingleLine,
                p->fontMetrics().elidedText(*e.description, Qt::ElideRight, w));
        }
        // The last row gets no divider.
        if (index.row() < model->rowCount() - 1)
            p->fillRect(QRect(x, box.bottom(), box.right() - x, 1), QColor::fromRgba(AppColors::outline));
        p->restore();
    }
};

} // namespace

int AuditLogModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has to answer 0.
    return parent.isValid() ? 0 : int(events_.size());
}

QVariant AuditLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= events_.size())
        return {};
    const AuditLogEvent& e = events_[index.row()];
    // The delegate paints from eventAt(), not from this text; it serves accessibility and other
    // readers of the model.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return AuditLogLogic::look(e.action, LocalizationService::isSwahili()).label + u' ' + e.description.value_or(QString());
    return {};
}

void AuditLogModel::setEvents(QList<AuditLogEvent> events)
{
    // The whole list is swapped inside a reset, which makes the view drop its old indexes.
    // References from eventAt() end here as well.
    beginResetModel();
    events_ = std::move(events);
    endResetModel();
}

AuditLogScreen::AuditLogScreen(ProviderContainer& container, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("auditLogScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#auditLogScreen { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SettingsTopBar(tr2("Audit Log", "Kumbukumbu ya Matukio"), std::move(onBack), this));
    // The order of the addWidget() calls fixes the page numbers that render() and shownState()
    // use: 0, 1, 2.
    stack_ = new QStackedWidget(this);
    stack_->addWidget(FlatRowsSkeleton(8, true, true));
    stack_->addWidget(new EmptyState(QStringLiteral("history"), tr2("Nothing to see yet", "Hakuna matukio"),
        tr2("Your account activity will appear here", "Shughuli za akaunti zitaonekana hapa")));
    model_ = new AuditLogModel(this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("auditLogListView"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(true);
    list_->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    list_->setModel(model_);
    // A view does not own its delegate, so the list is passed as parent to free it.
    list_->setItemDelegate(new AuditLogDelegate(list_));
    AppScrollBehavior::apply(list_);
    stack_->addWidget(list_);
    column->addWidget(stack_, 1);
    container_.listen(auditLogsProvider, this, [this](const auto&, const auto&) { render(); });
    // Draws the state the provider has now; the listener handles later changes. Stack and model
    // must exist by this point.
    render();
}

int AuditLogScreen::shownState() const
{
    return stack_->currentIndex();
}

void AuditLogScreen::render()
{
    const AsyncValue<QList<AuditLogEvent>> logs = container_.read(auditLogsProvider);
    // A value is tested before an error, so events at hand win over a failure. An error without a
    // value shares page 1 with an empty list.
    if (logs.hasValue()) {
        model_->setEvents(*logs.value());
        stack_->setCurrentIndex(logs.value()->isEmpty() ? 1 : 2);
    } else if (logs.hasError()) {
        stack_->setCurrentIndex(1);
    } else {
        stack_->setCurrentIndex(0);
    }
}

} // namespace kivora
