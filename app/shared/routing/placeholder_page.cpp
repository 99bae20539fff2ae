/*
 * Two plain white pages for routes without a screen of their own, one showing a path with a short
 * notice, the other a path with its error. Both build their labels through one helper and centre
 * them in a column.
 */
#include "shared/routing/placeholder_page.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivora {

namespace {

QLabel* plainLabel(const QString& text, int pointSize, int weight, QRgb colour)
{
    auto* label = new QLabel(text);
    // Paths and error texts come from outside this helper; as plain text, a `<b>` in one is shown
    // as typed instead of being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    // The size is applied in pixels, so 24 means 24 px whatever the font DPI.
    font.setPixelSize(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(colour)));
    return label;
}

} // namespace

PlaceholderPage::PlaceholderPage(const QString& path, QWidget* parent)
    : QWidget(parent)
    , path_(path)
{
    setObjectName(QStringLiteral("placeholderPage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // This stretch and the one at the end share the spare height equally, which keeps the labels
    // in the vertical middle.
    layout->addStretch();
    auto* title = plainLabel(path, 24, 700, AppColors::navy);
    title->setObjectName(QStringLiteral("placeholderTitleLabel"));
    layout->addWidget(title);
    layout->addWidget(
        plainLabel(LocalizationService::tr(QStringLiteral("This screen is coming soon."),
                       QStringLiteral("Skrini hii inakuja hivi karibuni.")),
            14, 400, AppColors::muted));
    layout->addStretch();
}

RouteErrorPage::RouteErrorPage(const QString& path, const QString& error, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("routeErrorPage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch();
    layout->addWidget(plainLabel(LocalizationService::tr(QStringLiteral("Page not found"),
                                     QStringLiteral("Ukurasa haupatikani")),
        22, 700, AppColors::navy));
    // Path "/x" with error "no match" reads "/x (no match)"; an empty error still leaves the
    // brackets.
    auto* detail
        = plainLabel(path + QStringLiteral(" (") + error + u')', 13, 400, AppColors::muted);
    detail->setObjectName(QStringLiteral("routeErrorDetailLabel"));
    layout->addWidget(detail);
    layout->addStretch();
}

} // namespace kivora
