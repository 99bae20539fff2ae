#include "features/business/presentation/manage_businesses_screen.h"

#include "core/providers/client_providers.h"
#include "core/providers/session_providers.h"
#include "core/services/localization_service.h"
#include "core/services/online_guard.h"
#include "core/sync/sync_providers.h"
#include "features/business/data/business_profile_repository.h"
#include "features/business/data/business_switch_providers.h"
#include "features/business/domain/manage_businesses_logic.h"
#include "features/business/presentation/widgets/business_logo_view.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/shell/double_tap_button.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivora {

namespace {

constexpr QRgb kNavy = 0xFF0D1B3E;
constexpr QRgb kOrange = 0xFFD97706;
constexpr QRgb kRed = 0xFFDC2626;

QString tr2(const char* english, const char* swahili)
{
    return LocalizationService::tr(QString::fromUtf8(english), QString::fromUtf8(swahili));
}

// The kit's plain-text label; the colour also as a style rule, which the application's style
// sheet would otherwise override.
QLabel* textLabel(
    const QString& text, int pixelSize, const QString& color, bool bold, QWidget* parent)
{
    QLabel* label = makeTextLabel(
        text, pixelSize, bold ? QFont::Bold : QFont::Normal, QColor(color), parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return label;
}

// The 46-point logo circle: the picture at the business's address, else its initial letter.
BusinessLogoView* logoCircle(const ManagedBusiness& b, bool active, QWidget* parent)
{
    auto* logo = new BusinessLogoView(46, parent);
    logo->setObjectName(QStringLiteral("businessLogo_") + b.id);
    // On the navy disc of the active business the letter is amber, so that it shows.
    if (active)
        logo->setDiscColors(QColor(0x0D, 0x1B, 0x3E), QColor(0xFF, 0xC1, 0x07));
    logo->setBusiness(b.name, b.logoUrl);
    return logo;
}

// One listed business.
class BusinessRow : public DoubleTapButton {
public:
    BusinessRow(const ManagedBusiness& b, bool active, bool online, QWidget* parent)
        : DoubleTapButton(parent)
    {
        setObjectName(QStringLiteral("businessRow_") + b.id);
        setAccessibleName(b.name);
        setFlat(true);
        // The height goes in the sheet: the application's button rule would override setMinimumHeight.
        setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; border-radius: 0;"
                                     " min-height: 74px; padding: 0;"
                                     " border-bottom: 1px solid #EEF2F7; text-align: left; }"
                                     " QPushButton:focus { background: #F8FAFC; }"));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(20, 14, 20, 14);
        line->setSpacing(12);
        line->addWidget(logoCircle(b, active, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(b.name, 14, QStringLiteral("#0D1B3E"), true, this));
        const QString subtitle = ManageBusinessesLogic::subtitle(b);
        if (!subtitle.isEmpty())
            texts->addWidget(textLabel(subtitle, 12, QStringLiteral("#64748B"), false, this));
        line->addLayout(texts, 1);
        auto* trailing = new QLabel(this);
        trailing->setPixmap(MaterialIcons::pixmap(
            online ? QStringLiteral("chevron_right") : QStringLiteral("lock"), 20,
            QColor(0x94, 0xA3, 0xB8)));
        line->addWidget(trailing);
        for (QLabel* l : findChildren<QLabel*>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

} // namespace

ManageBusinessesScreen::ManageBusinessesScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("manageBusinessesScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#manageBusinessesScreen { background: white; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("manageBusinessesContent"));
    content_->setStyleSheet(QStringLiteral("#manageBusinessesContent { background: white; }"));
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 120);
    column_->setSpacing(0);
    scroll->setWidget(content_);
    outer->addWidget(scroll);
    container_.listen(isOnlineProvider, this, [this](const auto&, const auto&) { render(); });
    BusinessSwitchService* switches = container_.read(businessSwitchServiceProvider);
    connect(switches, &BusinessSwitchService::busyChanged, this, [this] { render(); });
    render();
    reload();
}

bool ManageBusinessesScreen::online() const
{
    return container_.read(isOnlineProvider);
}

QCoro::Task<void> ManageBusinessesScreen::reload()
{
    QPointer<ManageBusinessesScreen> self(this);
    const quint64 generation = ++generation_;
    const std::optional<QString> uid = container_.read(currentUserIdProvider);
    if (!uid)
        co_return;
    const BusinessProfileRepository repository(container_.read(cloudDocumentsProvider));
    const std::optional<QVariantMap> profile = co_await repository.fetchForManaging(*uid);
    if (!self || generation != generation_)
        co_return;
    profile_ = profile;
    all_ = BusinessEntries::forManaging(profile_);
    loaded_ = true;
    render();
}

void ManageBusinessesScreen::render()
{
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden now: until the deferred delete runs it would still be painted under the new list.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const bool isOnline = online();
    const std::optional<QString> activeId = BusinessEntries::selectedBusinessId(profile_);
    listed_ = ManageBusinessesLogic::listed(all_, activeId, isOnline);

    auto* title = textLabel(tr2("Businesses", "Biashara"), 30, QStringLiteral("white"), true, nullptr);
    auto* pill = new HeaderStatsPill({ HeaderPillStat { tr2("Businesses", "Biashara"),
        QString::number(all_.size()), QColor::fromRgba(kNavy) } });
    pill->setObjectName(QStringLiteral("businessCountPill"));
    column_->addWidget(new DarkHeaderShell(title, nullptr, pill));
    column_->addSpacing(4);

    if (!isOnline) {
        auto* holder = new QWidget;
        auto* pad = new QVBoxLayout(holder);
        pad->setContentsMargins(16, 0, 16, 8);
        auto* banner = new QWidget(holder);
        banner->setObjectName(QStringLiteral("offlineBusinessBanner"));
        banner->setAttribute(Qt::WA_StyledBackground);
        banner->setStyleSheet(QStringLiteral("#offlineBusinessBanner { background: rgba(217,119,6,0.10);"
                                             " border: 1px solid rgba(217,119,6,0.30); border-radius: 12px; }"));
        auto* line = new QHBoxLayout(banner);
        auto* lock = new QLabel(banner);
        lock->setPixmap(MaterialIcons::pixmap(QStringLiteral("lock"), 18, QColor::fromRgba(kOrange)));
        line->addWidget(lock, 0, Qt::AlignTop);
        auto* text = textLabel(
            tr2("Offline: only your active business is shown. Other businesses and changes are "
                "available once you reconnect.",
                "Nje ya mtandao: biashara yako inayotumika pekee ndiyo inaonyeshwa. Biashara "
                "nyingine na mabadiliko yatapatikana ukirudi mtandaoni."),
            13, QStringLiteral("#92400E"), false, banner);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        pad->addWidget(banner);
        column_->addWidget(holder);
    }

    if (loaded_ && listed_.empty()) {
        column_->addWidget(new EmptyState(QStringLiteral("storefront"),
            tr2("No businesses yet", "Bado hakuna biashara"),
            tr2("Tap \"Add Business\" below to add your first business.",
                "Bonyeza \"Ongeza Biashara\" hapa chini kuongeza biashara yako ya kwanza.")));
    }
    const bool busy = container_.read(businessSwitchServiceProvider)->isBusy();
    for (const ManagedBusiness& b : listed_) {
        auto* row = new BusinessRow(b, activeId && *activeId == b.id, isOnline, content_);
        row->setEnabled(!busy);
        QPointer<ManageBusinessesScreen> self(this);
        const QString id = b.id;
        row->onTap = [self, id] {
            if (self && self->online())
                self->openActions(id);
        };
        row->onDoubleTap = [self, id] {
            if (self && self->online())
                self->switchToBusiness(id);
        };
        column_->addWidget(row);
    }
    column_->addStretch(1);
}

QCoro::Task<void> ManageBusinessesScreen::switchToBusiness(QString id)
{
    QPointer<ManageBusinessesScreen> self(this);
    id = id.trimmed();
    const std::optional<QString> activeId = BusinessEntries::selectedBusinessId(profile_);
    if (id.isEmpty() || (activeId && *activeId == id))
        co_return;
    const bool isOnline = co_await OnlineGuard::ensureOnline(QPointer<QObject>(this));
    if (!self || !isOnline || !container_.read(currentUserIdProvider))
        co_return;
    QString name;
    for (const ManagedBusiness& b : all_) {
        if (b.id == id)
            name = b.name;
    }
    BusinessSwitchService* switches = container_.read(businessSwitchServiceProvider);
    auto change = switches->switchTo(id, activeId.value_or(QString()), std::nullopt);
    const BusinessChange outcome = co_await std::move(change);
    if (!self)
        co_return;
    if (outcome == BusinessChange::done) {
        co_await reload();
        if (self)
            AppNotification::success(this, BusinessSwitchService::switchedText(name));
    } else if (outcome == BusinessChange::failed || outcome == BusinessChange::timedOut) {
        AppNotification::error(this, BusinessSwitchService::switchFailureText(BusinessChange::failed));
    }
}

QCoro::Task<void> ManageBusinessesScreen::openActions(QString id)
{
    QPointer<ManageBusinessesScreen> self(this);
    const bool isOnline = co_await OnlineGuard::ensureOnline(QPointer<QObject>(this));
    if (!self || !isOnline)
        co_return;
    ManagedBusiness business;
    for (const ManagedBusiness& b : all_) {
        if (b.id == id)
            business = b;
    }
    const std::optional<QVariant> choice = co_await showAppSheet(
        this,
        [business]() -> QWidget* {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("businessActionsSheet"));
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(20, 8, 20, 20);
            auto* top = new QHBoxLayout;
            top->addWidget(logoCircle(business, false, content));
            auto* names = new QVBoxLayout;
            names->addWidget(textLabel(business.name, 16, QStringLiteral("#0D1B3E"), true, content));
            if (!business.category.isEmpty())
                names->addWidget(textLabel(business.category, 12, QStringLiteral("#64748B"), false, content));
            top->addLayout(names, 1);
            column->addLayout(top);
            auto* remove = new QPushButton(
                MaterialIcons::icon(QStringLiteral("delete"), 20, QColor::fromRgba(kRed)),
                tr2("Delete business", "Futa biashara"), content);
            remove->setObjectName(QStringLiteral("deleteBusinessButton"));
            remove->setAccessibleDescription(
                tr2("Permanently remove this business", "Futa biashara hii kudumu"));
            remove->setFlat(true);
            remove->setMinimumHeight(48);
            remove->setProperty("variant", QStringLiteral("text"));
            remove->setStyleSheet(QStringLiteral("QPushButton { color: #DC2626; text-align: left; font-weight: bold;"
                                                 " min-height: 48px; padding: 0 4px; }"));
            QObject::connect(remove, &QPushButton::clicked, remove,
                [remove] { OverlayEntry::closeOf(remove, QStringLiteral("delete")); });
            column->addWidget(remove);
            return content;
        },
        AppSheetOptions { Qt::white, true });
    if (self && choice && choice->toString() == QLatin1String("delete"))
        co_await deleteBusiness(id);
}

QCoro::Task<void> ManageBusinessesScreen::deleteBusiness(QString id)
{
    QPointer<ManageBusinessesScreen> self(this);
    if (all_.size() < 2) {
        AppNotification::error(this,
            tr2("You cannot delete your only business. Add another business first.",
                "Huwezi kufuta biashara yako pekee. Ongeza biashara nyingine kwanza."));
        co_return;
    }
    const bool isOnline = co_await OnlineGuard::ensureOnline(QPointer<QObject>(this));
    if (!self || !isOnline || !container_.read(currentUserIdProvider))
        co_return;
    // The confirmation: only "Delete" goes on.
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("deleteBusinessDialog"));
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setStyleSheet(QStringLiteral("#deleteBusinessDialog { background: white; border-radius: 16px; }"));
    dialog->setMaximumWidth(420);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(textLabel(tr2("Delete business?", "Futa biashara?"), 18, QStringLiteral("#0D1B3E"), true, dialog));
    auto* text = textLabel(
        tr2("This will remove the business from your profile. Any data stored under it will "
            "remain in Firestore unless cleaned up separately.",
            "Hii itaiondoa biashara kwenye wasifu wako. Taarifa zake zitaendelea kuwepo "
            "Firestore hadi zisafishwe tofauti."),
        14, QStringLiteral("#334155"), false, dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr2("Cancel", "Ghairi"), dialog);
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* confirm = new QPushButton(tr2("Delete", "Futa"), dialog);
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    confirm->setProperty("variant", QStringLiteral("text"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { color: #DC2626; font-weight: bold; }"));
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { OverlayEntry::closeOf(cancel); });
    QObject::connect(confirm, &QPushButton::clicked, confirm,
        [confirm] { OverlayEntry::closeOf(confirm, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    const std::optional<QVariant> confirmed = co_await showOverlay(this, OverlayKind::dialog, dialog);
    if (!self || !confirmed || !confirmed->toBool())
        co_return;
    const QString newActive = ManageBusinessesLogic::newActiveAfterDelete(
        all_, BusinessEntries::selectedBusinessId(profile_), id);
    BusinessSwitchService* switches = container_.read(businessSwitchServiceProvider);
    auto change = switches->deleteBusiness(id, newActive);
    const BusinessChange outcome = co_await std::move(change);
    if (!self)
        co_return;
    if (outcome == BusinessChange::done) {
        co_await reload();
        if (self)
            AppNotification::success(this, tr2("Business deleted.", "Biashara imefutwa."));
    } else if (outcome == BusinessChange::failed) {
        AppNotification::error(this, BusinessSwitchService::deleteFailureText());
    }
}

} // namespace kivora
