/*
 * Shows a dismissible strip when the version gate softly recommends a newer version. maybeShow
 * reads the gate's status and the stored dismissal, fills in the texts and remembers the version
 * on display. From there dismiss stores that version and hides the strip, while openUpdate starts
 * the link and hides it without storing anything, so the same version can be shown again by a
 * later maybeShow.
 */
#include "shell/update_banner.h"

#include "core/data/preferences_store.h"
#include "core/platform/links_client.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/services/version_gate_service.h"
#include "shared/screens/update_required_screen.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shell/shell_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <QCoroTask>

namespace kivora {

namespace {

// The banner's light blue; the theme has none.
constexpr QRgb kBannerFill = 0xFFE0F2FE;
const QString kDismissedKey = QStringLiteral("update_banner_dismissed_version");

// The two-argument arg fills %1 and %2 together, and %2 serves both the text and the focus border;
// the red, green and blue parts are passed singly because the hover fill needs its own alpha.
QString styleSheetFor()
{
    const QColor teal = QColor::fromRgba(AppColors::tertiary);
    return QStringLiteral("#updateBanner { background: %1; border-radius: 14px; }"
                          " #updateBanner QPushButton { background: transparent; border: none;"
                          " border-radius: 8px; min-height: 36px; padding: 0 10px; color: %2;"
                          " font-size: 13px; font-weight: bold; }"
                          " #updateBanner QPushButton:hover { background: rgba(%3,%4,%5,0.10); }"
                          " #updateBanner QPushButton:focus { border: 2px solid %2; }")
        .arg(QColor::fromRgba(kBannerFill).name(), teal.name())
        .arg(teal.red())
        .arg(teal.green())
        .arg(teal.blue());
}

} // namespace

UpdateBanner::UpdateBanner(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , links_(std::make_shared<LinksClient>())
{
    setObjectName(QStringLiteral("updateBanner"));
    // A plain QWidget subclass does not paint a style sheet's background without this attribute;
    // the rules also match on the object name set above.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(styleSheetFor());
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 8, 8, 8);
    auto* glyph = new QLabel(this);
    glyph->setPixmap(MaterialIcons::pixmap(
        QStringLiteral("system_update"), 20, QColor::fromRgba(AppColors::tertiary)));
    line->addWidget(glyph);
    text_ = shellTextLabel(QString(), 13, AppColors::tertiary, false, this);
    text_->setWordWrap(true);
    line->addWidget(text_, 1);
    later_ = new QPushButton(this);
    later_->setObjectName(QStringLiteral("updateLaterButton"));
    later_->setFlat(true);
    update_ = new QPushButton(this);
    update_->setObjectName(QStringLiteral("updateNowButton"));
    update_->setFlat(true);
    line->addWidget(later_);
    line->addWidget(update_);
    connect(later_, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(update_, &QPushButton::clicked, this, [this] { openUpdate(); });
    hide();
}

void UpdateBanner::setLinksClient(std::shared_ptr<LinksClient> links)
{
    // Null restores the default client, so links_ is never empty when openUpdate uses it.
    links_ = links ? std::move(links) : std::make_shared<LinksClient>();
}

bool UpdateBanner::maybeShow()
{
    const VersionGateStatus status = VersionGateService::statusNotifier().value();
    if (status.tier != VersionGateTier::softNag || !status.recommendedVersion)
        return false;
    // Without a store nothing counts as dismissed. The comparison is for equal text, so a
    // dismissal covers that one version and the next recommendation shows again.
    PreferencesStore* prefs = container_.read(preferencesStoreProvider);
    if (prefs && prefs->getString(kDismissedKey) == *status.recommendedVersion)
        return false;
    // Kept so that dismiss stores the version the user saw, even if the gate's status changes
    // while the banner is up.
    version_ = *status.recommendedVersion;
    const QString own = LocalizationService::isSwahili() ? status.messageSw : status.messageEn;
    // The gate's message in the current language comes first; the built-in sentence stands in when
    // that one is empty.
    text_->setText(own.isEmpty()
            ? tr2("A new version of Kivora is available.", "Toleo jipya la Kivora linapatikana.")
            : own);
    later_->setText(tr2("Later", "Baadaye"));
    update_->setText(tr2("Update", "Sasisha"));
    show();
    return true;
}

int UpdateBanner::heightFor(int width) const
{
    // The wrapped text makes the height depend on the width; a layout without such a dependency
    // answers -1, and the size hint is used instead.
    const int forWidth = layout()->heightForWidth(width);
    return forWidth > 0 ? forWidth : sizeHint().height();
}

void UpdateBanner::dismiss()
{
    hide();
    if (PreferencesStore* prefs = container_.read(preferencesStoreProvider)) {
        try {
            prefs->setString(kDismissedKey, version_);
        } catch (const std::exception& e) {
            // A failed write costs only the memory of the dismissal: the banner is already hidden,
            // but may return for this version.
            qWarning("Banner dismissal not stored: %s", e.what());
        }
    }
}

void UpdateBanner::openUpdate()
{
    // A cloud link opens only as https, else the build's store page.
    const QUrl url = UpdateRequiredScreen::linkFor(VersionGateService::statusNotifier().value());
    if (url.isValid() && !url.isEmpty()) {
        // The lambda captures nothing and takes the client and address by value, so both live in
        // the coroutine frame after this function returns. Nobody awaits the task, so errors have
        // to be caught inside it.
        auto open = [](std::shared_ptr<LinksClient> links, QUrl target) -> QCoro::Task<> {
            try {
                co_await links->launch(target);
            } catch (const std::exception& e) {
                qWarning("Update address not opened: %s", e.what());
            }
        };
        open(links_, url);
    }
    // Hides even when there was no usable address to open.
    hide();
}

} // namespace kivora
