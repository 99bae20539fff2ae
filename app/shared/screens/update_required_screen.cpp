/*
 * Shows a single page with one way on, the update link. The constructor lays out empty labels and
 * a button, and applyTexts() fills them, then and again at each language change. A click runs
 * through openUpdate(), which asks linkFor() for the address and hands it to the launch function,
 * either the caller's or a default one. While that is pending, a flag and the disabled button keep
 * a second launch from starting, and the screen may be destroyed meanwhile.
 */
#include "shared/screens/update_required_screen.h"

#include "core/platform/links_client.h"
#include "core/platform/platform_exception.h"
#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The brand's initial in an amber circle, drawn.
class BrandMark : public QWidget {
public:
    explicit BrandMark(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        // The fixed square makes the ellipse over rect() a true circle.
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::primary));
        p.drawEllipse(rect());
        QFont f(QStringLiteral("DM Sans"));
        f.setPixelSize(18);
        f.setWeight(QFont::Black);
        p.setFont(f);
        // The pen was off so that the circle has no outline; text needs one to be drawn at all.
        p.setPen(QColor::fromRgba(AppColors::navy));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("K"));
    }
};

// An update arrow in amber inside a faint white circle of 72.
class UpdateIcon : public QWidget {
public:
    explicit UpdateIcon(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // An alpha of 26 out of 255 is about a tenth.
        p.setBrush(AppColors::withAlpha(AppColors::white, 26));
        p.drawEllipse(rect());
        const QColor amber = QColor::fromRgba(AppColors::primary);
        QPen pen(amber, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The square has its centre at 36, 36 and a radius of 14. The arc starts at 60 degrees and
        // runs anticlockwise to 360, leaving the upper right open. The arrow tip sits at the 60
        // degree end: 36 + 14 * 0.5 = 43 across and 36 - 14 * 0.866, about 23.9, down, with a
        // minus because y grows downwards.
        const QRectF arc(22, 22, 28, 28);
        p.drawArc(arc, 60 * 16, 300 * 16);
        // Arrow head at the arc's open end.
        const QPointF tip(36 + 14 * 0.5, 36 - 14 * 0.866);
        p.drawLine(tip, tip + QPointF(-7, -2));
        p.drawLine(tip, tip + QPointF(-1, 7));
    }
};

// css should carry colours only: a font rule in it would win over the font set here. Plain text
// shows the operators' message literally, whatever characters it holds.
QLabel* label(QWidget* parent, const char* name, int px, QFont::Weight weight, const QString& css)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("DM Sans"));
    f.setPixelSize(px);
    f.setWeight(weight);
    l->setFont(f);
    l->setStyleSheet(css);
    return l;
}

} // namespace

UpdateRequiredScreen::UpdateRequiredScreen(VersionGateStatus status, Launch launch, QWidget* parent)
    : QWidget(parent)
    , status_(std::move(status))
    , launch_(std::move(launch))
{
    setObjectName(QStringLiteral("updateRequiredScreen"));
    // Without this attribute a QWidget subclass does not paint the background from its style
    // sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#updateRequiredScreen { background: %1; }")
                      .arg(AppColors::css(AppColors::navy)));
    // The default keeps its LinksClient in the coroutine's frame, so the client lives until the
    // launch has finished.
    if (!launch_) {
        launch_ = [](QUrl url) -> QCoro::Task<bool> {
            LinksClient links;
            co_return co_await links.launch(url);
        };
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 32);
    auto* brandRow = new QHBoxLayout;
    brandRow->setSpacing(10);
    brandRow->addWidget(new BrandMark(this));
    auto* brand = label(this, "brandLabel", 18, QFont::Black,
        QStringLiteral("color: white; background: transparent;"));
    brand->setText(QStringLiteral("KIVORA"));
    QFont brandFont = brand->font();
    brandFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    brand->setFont(brandFont);
    brand->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    brandRow->addWidget(brand);
    brandRow->addStretch();
    outer->addLayout(brandRow);
    // Spare height is split 2 to 3 with the stretch below the text: of 500, some 200 go above and
    // 300 under, which puts the text a little above the middle.
    outer->addStretch(2);

    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    auto* icon = new UpdateIcon(this);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    title_ = label(this, "titleLabel", 24, QFont::Bold,
        QStringLiteral("color: white; background: transparent;"));
    column->addWidget(title_);
    message_ = label(this, "messageLabel", 15, QFont::Normal,
        QStringLiteral("color: %1; background: transparent;")
            .arg(AppColors::cssOpacity(AppColors::white, 0.72)));
    // Makes the size hint the least height, so that a long message is not squeezed by the layout.
    message_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    column->addWidget(message_);
    outer->addLayout(column);
    outer->addStretch(3);

    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("updateNowButton"));
    button_->setMinimumHeight(52);
    button_->setCursor(Qt::PointingHandCursor);
    QFont buttonFont(QStringLiteral("DM Sans"));
    buttonFont.setPixelSize(15);
    buttonFont.setWeight(QFont::Bold);
    buttonFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    button_->setFont(buttonFont);
    button_->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: %2; border: none; border-radius: 12px; }"
            "QPushButton:disabled { background: %3; color: %2; }")
            .arg(AppColors::css(AppColors::primary), AppColors::css(AppColors::navy),
                AppColors::cssOpacity(AppColors::primary, 0.6)));
    // The returned task is dropped; QCoro lets the coroutine run on without it.
    connect(button_, &QPushButton::clicked, this, [this] { openUpdate(); });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    button_->setMaximumWidth(560);
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttonRow->addWidget(button_, 1);
    buttonRow->addStretch();
    outer->addLayout(buttonRow);

    // Needs the title, message and button, so it comes after all three are made.
    applyTexts();
    connect(&LocalizationService::languageNotifier(), &ValueNotifierBase::changed, this,
        [this] { applyTexts(); });
}

// An https link from the status wins. One that is malformed, has another scheme or lacks a host is
// logged and passed over for the store page, while an empty one is passed over silently. QUrl
// lowers the scheme, so "HTTPS" counts as well.
QUrl UpdateRequiredScreen::linkFor(const VersionGateStatus& status)
{
    // A link from the cloud opens only as https; the build's own store page is the other.
    const QUrl fromCloud(status.updateUrlWindows, QUrl::StrictMode);
    if (!status.updateUrlWindows.isEmpty()) {
        if (fromCloud.isValid() && fromCloud.scheme() == QStringLiteral("https")
            && !fromCloud.host().isEmpty()) {
            return fromCloud;
        }
        qWarning("[UpdateRequired] update link refused: not an https link");
    }
    const QString store = VersionGateService::storeLink();
    return store.isEmpty() ? QUrl() : QUrl(store, QUrl::StrictMode);
}

void UpdateRequiredScreen::applyTexts()
{
    title_->setText(LocalizationService::tr(
        QStringLiteral("Update required"), QStringLiteral("Sasisho linahitajika")));
    // Only the message in the current language counts: with an English text and no Swahili one, a
    // Swahili user gets the built-in Swahili sentence, not the English message.
    const QString own
        = LocalizationService::isSwahili() ? status_.messageSw : status_.messageEn;
    message_->setText(own.isEmpty()
            ? LocalizationService::tr(
                QStringLiteral("A new version of Kivora is required to continue. Please update the app."),
                QStringLiteral("Toleo jipya la Kivora linahitajika kuendelea. Tafadhali sasisha programu."))
            : own);
    button_->setText(LocalizationService::tr(QStringLiteral("Update Now"), QStringLiteral("Sasisha Sasa")));
}

void UpdateRequiredScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // title_ is null until the constructor has made it, and events can arrive before that. Running
    // applyTexts() here as well as from the notifier does no harm, as it only sets the same texts
    // again.
    if (event->type() == QEvent::LanguageChange && title_ != nullptr) {
        applyTexts();
    }
}

void UpdateRequiredScreen::keyPressEvent(QKeyEvent* event)
{
    // Nothing else of the program can be reached from here: the back action is refused.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // An accepted key is not passed on to the parent widget, where it could still act as back.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Opens the link and gives the button back whatever the outcome: opened, refused, thrown or no
// link at all. Failures go to the log only.
QCoro::Task<> UpdateRequiredScreen::openUpdate()
{
    if (opening_) {
        co_return;
    }
    QPointer<UpdateRequiredScreen> self(this);
    const QUrl url = linkFor(status_);
    // Set before the first suspension, so a click that comes during the launch returns at once.
    opening_ = true;
    button_->setEnabled(false);
    if (url.isValid() && !url.isEmpty()) {
        try {
            const bool opened = co_await launch_(url);
            if (!opened) {
                qInfo("[UpdateRequired] the update link did not open");
            }
        } catch (const PlatformException& e) {
            // Caught ahead of std::exception to get at the code, which the general handler cannot
            // log.
            qInfo("[UpdateRequired] the update link did not open (%s)", qPrintable(e.code()));
        } catch (const std::exception&) {
            qInfo("[UpdateRequired] the update link did not open");
        }
    }
    // The screen may have been destroyed during the launch; up to here only locals are used, and
    // members may be touched only after this check.
    if (!self) {
        co_return;
    }
    opening_ = false;
    button_->setEnabled(true);
}

} // namespace kivora
