/*
 * Asks a yes/no question as an awaitable call. Each call builds a new card, hands it to
 * showOverlay() and waits; the card's two buttons close the surrounding overlay entry with a
 * QVariant of true or false, and that value becomes the awaited answer. The card knows nothing of
 * the waiting caller, so the type given to closeOf() has to stay the one showOverlay<bool>() asks
 * for. An overlay that ends without an answer counts as a no.
 */
#include "shared/widgets/kit/confirm_dialog.h"

#include "shared/theme/app_theme.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

QLabel* dialogText(const QString& text, int pixelSize, int weight, QRgb colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Titles and texts may carry names from the user's data.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f(AppTheme::fontFamily);
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
    return label;
}

class ConfirmCard : public QWidget {
public:
    ConfirmCard(const QString& title, const QString& text, const QString& cancel, const QString& confirm,
        bool destructive)
    {
        setObjectName(QStringLiteral("confirmDialog"));
        setFixedWidth(360);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(24, 24, 24, 20);
        col->setSpacing(12);
        col->addWidget(dialogText(title, 18, 800, AppColors::navy, this));
        // An empty text adds no label, so the column gets neither a blank line nor a second
        // spacing gap.
        if (!text.isEmpty())
            col->addWidget(dialogText(text, 14, 500, AppColors::muted, this));
        col->addSpacing(4);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        auto* no = new QPushButton(cancel, this);
        no->setObjectName(QStringLiteral("dialogCancelButton"));
        auto* yes = new QPushButton(confirm, this);
        yes->setObjectName(QStringLiteral("dialogConfirmButton"));
        // Shared by both buttons. The arg() calls below apply only to the literal they follow,
        // before the two are joined, so a place mark added here would stay unfilled.
        const QString base = QStringLiteral(
            "QPushButton { border-radius: 12px; min-height: 42px; padding: 0 18px; font-size: 14px; font-weight: 700; }");
        no->setStyleSheet(base
            + QStringLiteral("QPushButton { background: transparent; color: %1; border: none; }"
                             "QPushButton:focus { background: %2; }")
                  .arg(QColor::fromRgba(AppColors::muted).name(), QColor::fromRgba(AppColors::surface).name()));
        const QColor fill = QColor::fromRgba(destructive ? AppColors::error : AppColors::navy);
        yes->setStyleSheet(base
            + QStringLiteral("QPushButton { background: %1; color: white; border: none; }"
                             "QPushButton:focus { border: 2px solid %2; }")
                  .arg(fill.name(), QColor::fromRgba(AppColors::primary).name()));
        no->setCursor(Qt::PointingHandCursor);
        yes->setCursor(Qt::PointingHandCursor);
        no->setFixedHeight(42);
        yes->setFixedHeight(42);
        yes->setDefault(true);
        row->addWidget(no);
        row->addWidget(yes);
        col->addLayout(row);
        connect(no, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this, QVariant(false)); });
        connect(yes, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this, QVariant(true)); });
        // A destructive question starts on the safe answer.
        setFocusProxy(destructive ? no : yes);
    }

protected:
    // The card draws its own white shape. The pixels outside the rounded corners are left
    // unpainted, so what lies behind the card can show there.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(rect(), 20, 20);
    }
};

} // namespace

// The strings come by value, so the coroutine holds its own copies and a caller may pass
// temporaries.
QCoro::Task<bool> ConfirmDialog::ask(QWidget* context, QString title, QString text, QString cancelLabel,
    QString confirmLabel, bool destructive)
{
    auto* card = new ConfirmCard(title, text, cancelLabel, confirmLabel, destructive);
    const std::optional<bool> answer = co_await showOverlay<bool>(context, OverlayKind::dialog, card);
    // An empty optional means that neither button gave a value. It must not pass for a yes, so it
    // becomes false.
    co_return answer.value_or(false);
}

QCoro::Task<bool> ConfirmDialog::askModal(QWidget* context, QString title, QString text, QString cancelLabel,
    QString confirmLabel, bool destructive)
{
    auto* card = new ConfirmCard(title, text, cancelLabel, confirmLabel, destructive);
    OverlayOptions options;
    // The only difference from ask(): the default options are replaced by ones that ignore a tap
    // on the barrier.
    options.barrierDismissible = false;
    const std::optional<bool> answer = co_await showOverlay<bool>(context, OverlayKind::dialog, card, options);
    co_return answer.value_or(false);
}

} // namespace kivora
