/*
 * Lays the slides side by side on one wide strip and moves that strip behind fixed dots and
 * buttons. The primary button, back, the arrow keys and the end of a drag all meet in goToPage,
 * which clamps the index, moves the strip and passes the index to onPageChanged for the dots and
 * labels. The resting position of the strip is derived from page_ as minus page times width, so a
 * resize can rebuild it. A drag moves only the strip and leaves page_ alone until the release. The
 * slides look up the language while painting, so a repaint is enough to translate them.
 */
#include "features/onboarding/presentation/screens/intro_slides_screen.h"

#include "core/services/localization_service.h"
#include "features/onboarding/presentation/onboarding_images.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/sign_in/onboarding_controls.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace kivora {

namespace {

// Both languages sit in one entry, so painting can pick either at any time. The texts hold
// characters outside ASCII and must be decoded as UTF-8; the image path is read as Latin-1.
struct SlideData {
    const char* image;
    const char* titleEn;
    const char* titleSw;
    const char* bodyEn;
    const char* bodySw;
};

// The size comes from slideCount, not from the list. One entry too many fails to compile, but one
// too few compiles and leaves null pointers in the last slide, so change both together.
const SlideData kSlides[IntroSlidesScreen::slideCount] = {
    { "assets/Picture/offline1.webp", "NO INTERNET?", "HUNA MTANDAO?",
        "Keep selling, recording sales, and managing stock offline. Everything syncs automatically "
        "when you’re back online.",
        "Endelea kuuza, kurekodi mauzo na kusimamia hifadhi bila mtandao. Kila kitu kitasawazishwa "
        "mtandao ukirudi." },
    { "assets/Picture/offline2.webp", "LOST IN NUMBERS?", "UNACHANGANYWA NA MAHESABU?",
        "See your sales, money, and business performance clearly with real-time insights.",
        "Ona mauzo, pesa na mwenendo wa biashara yako kwa urahisi kupitia taarifa za wakati "
        "halisi." },
    { "assets/Picture/offline3.webp", "TOO MUCH WRITING?", "UNAANDIKA SANA?",
        "Create invoices, update stock, and track payments without doing everything manually.",
        "Tengeneza ankara, sasisha hifadhi na fuatilia malipo bila kufanya kila kitu kwa mkono." },
    { "assets/Picture/offline4.webp", "LOST IN DEBT?", "POTEZWA NA MADENI?",
        "Track who owes you, who you owe, and how much is still unpaid. Get a clear picture of "
        "your debts and payments in one place.",
        "Fuatilia wanaokudai, unaowadai na kiasi ambacho hakijalipwa. Fahamu hali halisi ya madeni "
        "yako na malipo yote sehemu moja." },
    { "assets/Picture/offline5.webp", "STUCK ON ONE PHONE?", "UNATUMIA SIMU MOJA TU?",
        "Use Kivora on your phone, a POS handheld with a receipt printer, or a Windows or Mac "
        "computer. One account — everything stays in sync.",
        "Tumia Kivora kwenye simu, mashine ya POS ya mkononi yenye printa ya risiti, au kompyuta "
        "ya Windows au Mac. Akaunti moja — kila kitu kinasawazishwa." },
};

// The space kept at the bottom for the dots and the button.
constexpr int kControlsHeight = 150;

// Paints picture, shade and text itself, without child widgets. It handles no mouse events, so a
// press passes up through the strip to the screen, which is what lets a drag start anywhere on a
// slide.
class SlidePage : public QWidget {
public:
    SlidePage(const SlideData& data, QWidget* parent)
        : QWidget(parent)
        , data_(data)
        , picture_(OnboardingImages::provider(QString::fromLatin1(data.image)))
    {
        // Qt no longer clears the background before painting, so paintEvent must cover every
        // pixel. The black fill there does so even when the picture is null.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(rect(), Qt::black);
        if (!picture_.isNull()) {
            // The larger ratio makes the picture cover the page and crops the rest evenly. A 1000
            // x 1000 picture on a 400 x 800 page gives 0.4 and 0.8; 0.8 wins, it is drawn at 800 x
            // 800 and starts at x = -200.
            const double scale = std::max(
                width() / double(picture_.width()), height() / double(picture_.height()));
            const QSizeF drawn(picture_.width() * scale, picture_.height() * scale);
            p.drawImage(QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2,
                            drawn.width(), drawn.height()),
                picture_);
        }
        // The shade is lightest about a third of the way down, so the picture stays visible there,
        // and darkest at the bottom, where white text has to be readable.
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, AppColors::withAlpha(AppColors::black, 115));
        shade.setColorAt(0.35, AppColors::withAlpha(AppColors::black, 38));
        shade.setColorAt(0.65, AppColors::withAlpha(AppColors::black, 166));
        shade.setColorAt(1.0, AppColors::withAlpha(AppColors::black, 235));
        p.fillRect(rect(), shade);
        const bool sw = LocalizationService::isSwahili();
        const int side = 24;
        // A 360 pixel page gives 312 pixels of text. From 668 pixels upwards the width stays at
        // 620, still starting at the left margin.
        const int textWidth = std::min(width() - 2 * side, 620);
        QFont body(AppTheme::fontFamily);
        body.setPixelSize(width() < 600 ? 15 : 17);
        body.setWeight(QFont::Medium);
        QFont title(AppTheme::fontFamily);
        title.setPixelSize(width() < 600 ? 28 : 36);
        title.setWeight(QFont::ExtraBold);
        const QString titleText = QString::fromUtf8(sw ? data_.titleSw : data_.titleEn);
        const QString bodyText = QString::fromUtf8(sw ? data_.bodySw : data_.bodyEn);
        // Measures the wrapped height with the same font and width that are used for drawing; if
        // these differ, lines are cut off or overlap. The 1000 is only room to measure in.
        const QRect bodyRect = QFontMetrics(body).boundingRect(
            QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, bodyText);
        const QRect titleRect = QFontMetrics(title).boundingRect(
            QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, titleText);
        // The text is stacked from the bottom up, so a longer body pushes the title higher and
        // never reaches the controls. With height 800, a 60 pixel body and a 40 pixel title, the
        // body starts at 574 and the title at 522.
        const int bodyTop = height() - kControlsHeight - 16 - bodyRect.height();
        const int titleTop = bodyTop - 12 - titleRect.height();
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(
            QRect(side, titleTop, textWidth, titleRect.height()), Qt::TextWordWrap, titleText);
        p.setFont(body);
        p.setPen(AppColors::withAlpha(AppColors::white, 230));
        p.drawText(QRect(side, bodyTop, textWidth, bodyRect.height()), Qt::TextWordWrap, bodyText);
    }

private:
    // A reference, not a copy: the entry must outlive the page, which holds for the static
    // kSlides.
    const SlideData& data_;
    QImage picture_;
};

class PageDots : public QWidget {
public:
    explicit PageDots(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("introPageDots"));
        // Five dots of 8, 24 more for the current one and four gaps of 8 make 96 pixels. The
        // counts are written out, so they must follow slideCount.
        setFixedSize(5 * 8 + 24 + 4 * 8, 8);
        // Lets a drag that begins on the dots reach the screen.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setPage(int page)
    {
        page_ = page;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double x = 0;
        // The wide dot shifts those after it. With page 1 current, the dots start at 0, 16, 56, 72
        // and 88, and the last ends at 96, the full width.
        for (int i = 0; i < IntroSlidesScreen::slideCount; ++i) {
            const double w = i == page_ ? 32 : 8;
            p.setPen(Qt::NoPen);
            p.setBrush(
                i == page_ ? QColor(Qt::white) : AppColors::withAlpha(AppColors::white, 102));
            p.drawRoundedRect(QRectF(x, 0, w, 8), 4, 4);
            x += w + 8;
        }
    }

private:
    int page_ = 0;
};

} // namespace

IntroSlidesScreen::IntroSlidesScreen(Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("introSlidesScreen"));
    setFocusPolicy(Qt::StrongFocus);
    // The slides are children of the strip, so moving this one widget moves them all. Sizes and
    // positions are left to resizeEvent.
    strip_ = new QWidget(this);
    for (const SlideData& data : kSlides)
        slides_.append(new SlidePage(data, strip_));
    dots_ = new PageDots(this);
    back_ = new OnboardingTopButton(QStringLiteral("arrow_back"), QString(), true, this);
    back_->setObjectName(QStringLiteral("backButton"));
    connect(back_, &QPushButton::clicked, this, &IntroSlidesScreen::handleSystemBack);
    help_ = new OnboardingTopButton(QStringLiteral("headset_mic"), QString(), true, this);
    help_->setObjectName(QStringLiteral("helpButton"));
    connect(help_, &QPushButton::clicked, this, [this] {
        HelpLink::open(this,
            LocalizationService::tr(
                QStringLiteral("Hello Kivora Help Desk, I need help getting started."),
                QStringLiteral("Habari Kivora Help Desk, nahitaji msaada wa kuendelea.")));
    });
    primary_ = new OnboardingButton(OnboardingButton::Kind::white, QString(), this);
    primary_->setObjectName(QStringLiteral("introPrimaryButton"));
    connect(primary_, &QPushButton::clicked, this, &IntroSlidesScreen::primaryAction);
    new OnboardingBackHandler(this, [this] { handleSystemBack(); });
    // Passing this as the context ends the connection when the screen is destroyed, so a later
    // language change can't reach a dead screen.
    connect(&LocalizationService::languageNotifier(), &ValueNotifierBase::changed, this,
        [this] { retranslate(); });
    // One animation is reused for every move; goToPage sets its start and end each time.
    move_ = new QPropertyAnimation(strip_, "pos", this);
    move_->setDuration(400);
    QEasingCurve standard(QEasingCurve::BezierSpline);
    standard.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    move_->setEasingCurve(standard);
    setTabOrder(back_, help_);
    setTabOrder(help_, primary_);
    retranslate();
}

// Also runs on each page change, because the primary button's text depends on page_. Set page_
// before calling it.
void IntroSlidesScreen::retranslate()
{
    const bool sw = LocalizationService::isSwahili();
    help_->setLabel(sw ? QStringLiteral("Msaada") : QStringLiteral("Help"));
    if (page_ == slideCount - 1)
        primary_->setText(sw ? QStringLiteral("Tuanze sasa") : QStringLiteral("Let's get started"));
    else
        primary_->setText(sw ? QStringLiteral("Endelea") : QStringLiteral("Continue"));
    for (QWidget* slide : slides_)
        slide->update();
    // The new label may change the button's width, so it is placed again to keep its right edge 16
    // pixels from the window's.
    help_->move(width() - 16 - help_->width(), 12);
}

void IntroSlidesScreen::primaryAction()
{
    if (page_ >= slideCount - 1) {
        if (hooks_.onNext)
            hooks_.onNext();
        return;
    }
    goToPage(page_ + 1);
}

void IntroSlidesScreen::handleSystemBack()
{
    if (page_ <= 0) {
        if (hooks_.onBack)
            hooks_.onBack();
        return;
    }
    goToPage(page_ - 1);
}

bool IntroSlidesScreen::handleBack()
{
    handleSystemBack();
    return true;
}

void IntroSlidesScreen::goToPage(int page)
{
    // Callers may pass one page too far. A swipe onwards from the last slide asks for 5, gets 4,
    // and the strip glides back into place.
    page = std::clamp(page, 0, slideCount - 1);
    // A running animation would go on overwriting the position set below.
    move_->stop();
    const QPoint target(-page * width(), 0);
    if (AppMotion::reduceMotion(this) || !isVisible()) {
        strip_->move(target);
    } else {
        // Starts from where the strip is now, so a move that follows a drag or interrupts another
        // move doesn't jump.
        move_->setStartValue(strip_->pos());
        move_->setEndValue(target);
        move_->start();
    }
    // The page changes at once, not when the animation ends, so a second quick press counts from
    // the new slide.
    onPageChanged(page);
}

void IntroSlidesScreen::onPageChanged(int page)
{
    page_ = page;
    // The header knows the dots only as a QWidget, since PageDots is local to this file. The cast
    // holds because the constructor stores nothing else there.
    static_cast<PageDots*>(dots_)->setPage(page);
    retranslate();
}

void IntroSlidesScreen::placeStrip(double offsetPx)
{
    strip_->move(qRound(offsetPx), 0);
}

void IntroSlidesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    // At width 400, page 2 puts the strip at x = -800 with a width of 2000.
    strip_->setGeometry(-page_ * w, 0, w * slideCount, h);
    for (int i = 0; i < slides_.size(); ++i)
        slides_[i]->setGeometry(i * w, 0, w, h);
    back_->move(16, 12);
    help_->move(w - 16 - help_->width(), 12);
    const int buttonWidth = std::min(w - 48, 520);
    primary_->setGeometry((w - buttonWidth) / 2, h - 24 - 52, buttonWidth, 52);
    dots_->move((w - dots_->width()) / 2, h - 24 - 52 - 28 - dots_->height());
    // The strip fills the whole window, so the controls have to be stacked above it to be seen and
    // clicked.
    dots_->raise();
    back_->raise();
    help_->raise();
    primary_->raise();
}

void IntroSlidesScreen::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        move_->stop();
        dragStartX_ = qRound(event->position().x());
        // Takes the strip's real position rather than the page's, so catching it in mid-animation
        // doesn't make it jump.
        dragStartStripX_ = strip_->x();
    }
    QWidget::mousePressEvent(event);
}

void IntroSlidesScreen::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) {
        const int dx = qRound(event->position().x()) - dragStartX_;
        // Keeps the strip between the last and the first slide, -1600 to 0 at width 400, so no
        // empty space is dragged into view.
        placeStrip(std::clamp(dragStartStripX_ + dx, -(slideCount - 1) * width(), 0));
    }
    QWidget::mouseMoveEvent(event);
}

void IntroSlidesScreen::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging_) {
        dragging_ = false;
        const int dx = qRound(event->position().x()) - dragStartX_;
        int target = page_;
        // A drag must pass a sixth of the width: at width 600, 100 pixels stays and 101 turns.
        // However long the drag, it moves one slide at most.
        if (dx < -width() / 6)
            target = page_ + 1;
        else if (dx > width() / 6)
            target = page_ - 1;
        // Needed even when the page stays the same, because it brings the dragged strip back into
        // line.
        goToPage(target);
    }
    QWidget::mouseReleaseEvent(event);
}

void IntroSlidesScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Right) {
        goToPage(page_ + 1);
        return;
    }
    // Left on the first slide is clamped and stays there, unlike back, which calls onBack.
    // Alt+Left goes on to the base class, which leaves it for the parent widgets.
    if (event->key() == Qt::Key_Left && !(event->modifiers() & Qt::AltModifier)) {
        goToPage(page_ - 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kivora
