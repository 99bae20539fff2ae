/*
 * Builds two form pieces from plain Qt widgets: an inline warning whose visibility follows its
 * text, and a row of three reminder buttons. The banner paints its own box and passes a press on
 * its close button to a callback that the owner may set or replace at any time. The reminder row
 * gets its callbacks once, in the constructor, and builds its buttons from one table, so a missing
 * callback settles there whether a button works and how its icon is coloured. Both look up their
 * translated texts while being built.
 */
#include "shared/widgets/kit/banner_and_reminders.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace kivora {

namespace {

const QColor kDarkAmber = QColor::fromRgba(AppColors::onWarningContainer);

} // namespace

ValidationBanner::ValidationBanner(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("validationBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("info_outline"), 18, kDarkAmber, 2));
    icon->setFixedSize(18, 18);
    row->addWidget(icon, 0, Qt::AlignTop);
    label_ = makeTextLabel(QString(), 12, 600, kDarkAmber);
    QFont f = label_->font();
    f.setPointSizeF(-1);
    f.setPixelSize(13);
    label_->setFont(f);
    label_->setWordWrap(true);
    label_->setObjectName(QStringLiteral("validationMessageLabel"));
    row->addWidget(label_, 1);
    close_ = new QPushButton;
    close_->setObjectName(QStringLiteral("validationCloseButton"));
    close_->setProperty("variant", QStringLiteral("text"));
    close_->setIcon(MaterialIcons::icon(QStringLiteral("close"), 16, kDarkAmber));
    close_->setFixedSize(24, 24);
    close_->setStyleSheet(QStringLiteral("QPushButton { min-height: 0; padding: 0; }"));
    close_->setAccessibleName(LocalizationService::tr(QStringLiteral("Close"), QStringLiteral("Funga")));
    // Reads onClose at the moment of the click, so the owner can set it after construction. The
    // click does not hide the banner by itself; setMessage() with an empty text does that.
    connect(close_, &QPushButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    row->addWidget(close_, 0, Qt::AlignTop);
    // The label starts empty, so the banner starts hidden, the same state setMessage() gives for
    // an empty text.
    setVisible(false);
}

void ValidationBanner::setMessage(const QString& message)
{
    label_->setText(message);
    setVisible(!message.isEmpty());
}

QString ValidationBanner::message() const
{
    return label_->text();
}

void ValidationBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromRgba(AppColors::warningContainer));
    // 255 * 0.3 is 76.5, which qRound makes 77: the border is the warning colour at roughly 30
    // percent opacity.
    p.setPen(QPen(AppColors::withAlpha(AppColors::warning, qRound(255 * 0.3)), 1));
    // A 1 pixel pen lies half on each side of its path. Moving the path in by 0.5 puts the border
    // on whole pixels inside the widget, where it is not cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

ReminderShareRow::ReminderShareRow(std::function<void()> onWhatsApp, std::function<void()> onSms,
    std::function<void()> onPdf, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reminderShareRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    struct Spec {
        const char* english;
        const char* swahili;
        const char* icon;
        QColor color;
        std::function<void()> call;
        const char* name;
    };
    // The order here is the order on screen and in buttons().
    const Spec specs[] = {
        { "WhatsApp Reminder", "Ukumbusho wa WhatsApp", "chat_bubble_outline",
            QColor::fromRgba(AppColors::success), std::move(onWhatsApp), "whatsAppReminderButton" },
        { "SMS Reminder", "Ukumbusho wa SMS", "sms", QColor::fromRgba(AppColors::warning),
            std::move(onSms), "smsReminderButton" },
        { "PDF Reminder", "Ukumbusho wa PDF", "picture_as_pdf",
            QColor::fromRgba(AppColors::tertiary), std::move(onPdf), "pdfReminderButton" },
    };
    for (const Spec& s : specs) {
        const QString label = LocalizationService::tr(QString::fromUtf8(s.english), QString::fromUtf8(s.swahili));
        auto* button = new QPushButton;
        button->setObjectName(QString::fromLatin1(s.name));
        button->setAccessibleName(label);
        button->setEnabled(static_cast<bool>(s.call));
        // A button ignores its inner layout's height: 84 holds the icon and two label lines.
        button->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: %1; border: 1px solid %2; border-radius: 12px;"
                " min-height: 84px; padding: 0; }"
                "QPushButton:hover { background: %3; } QPushButton:disabled { background: %1; }")
                .arg(AppColors::css(AppColors::surface), AppColors::css(AppColors::outline),
                    AppColors::css(AppColors::paleSurface)));
        auto* col = new QVBoxLayout(button);
        col->setContentsMargins(4, 12, 4, 12);
        col->setSpacing(4);
        auto* icon = new QLabel;
        // A button without a callback keeps its place and its background; the faint icon is what
        // sets it apart.
        icon->setPixmap(MaterialIcons::pixmap(QString::fromLatin1(s.icon), 20,
            s.call ? s.color : QColor::fromRgba(AppColors::faint), 2));
        icon->setFixedSize(20, 20);
        // The icon and the text lie on top of the button. Letting the mouse through makes hover
        // and clicks reach the button below them.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = makeTextLabel(label, 12, 600, QColor::fromRgba(AppColors::body));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(text);
        if (s.call) {
            // The specs array ends with the constructor, so the handler captures its own copy of
            // the callback, not a reference to the entry.
            const std::function<void()> call = s.call;
            connect(button, &QPushButton::clicked, this, [call] { call(); });
        }
        buttons_ << button;
        row->addWidget(button, 1);
    }
}

} // namespace kivora
