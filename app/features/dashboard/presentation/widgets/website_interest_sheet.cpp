/*
 * Walks a business owner through an offer in three faces stacked in one layout: a banner, a form
 * for optional notes and a thank-you. The constructor builds the faces once, and showFace switches
 * between them by index. Submitting runs as a coroutine that locks the button, awaits the callback
 * given at construction and picks the next step from its outcome. The sheet may be destroyed while
 * that coroutine is suspended, so it looks at a guarded pointer after each wait. A small spinner
 * widget covers the emptied button label meanwhile.
 */
#include "features/dashboard/presentation/widgets/website_interest_sheet.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/toast/app_notification.h"

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <chrono>

namespace kivora {

namespace {

// The texts go through fromUtf8 because some hold characters outside ASCII, such as the ellipsis
// in the notes placeholder. The constructor resolves its labels once, so a sheet already built
// keeps the language it was built in.
QString say(const char* english, const char* swahili)
{
    return LocalizationService::tr(QString::fromUtf8(english), QString::fromUtf8(swahili));
}

QPushButton* navyButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(48);
    // The disabled rule repeats the enabled colours, so the button stays navy behind the spinner
    // while a submission runs instead of turning grey.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                    " font-family: '%3'; font-size: 15px; font-weight: bold; }"
                                    "QPushButton:hover { background: %4; }"
                                    "QPushButton:disabled { background: %1; color: %2; }")
                         .arg(AppColors::css(AppColors::navy), AppColors::css(AppColors::primary), AppTheme::fontFamily,
                             AppColors::css(AppColors::brightNavy)));
    return b;
}

QPushButton* textButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setMinimumHeight(40);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                    " font-family: '%2'; font-size: 14px; font-weight: 600; }"
                                    "QPushButton:hover { color: %3; }")
                         .arg(AppColors::css(AppColors::muted), AppTheme::fontFamily, AppColors::css(AppColors::navy)));
    return b;
}

} // namespace

// One mutable instance shared by the whole process: a change made through the reference applies to
// every sheet that reaches its thank-you afterwards.
WebsiteInterestSheet::Timing& WebsiteInterestSheet::timing()
{
    static Timing t;
    return t;
}

BusySpinner::BusySpinner(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(18, 18);
    // The spinner lies on top of the submit button, so mouse events have to pass through it to the
    // button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(AppColors::primary), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The negated start makes
    // growing angles turn clockwise, and the span of 270 degrees leaves a quarter open so that the
    // turning can be seen. The inset of 2 keeps the 2.2 wide pen inside the 18 pixel square.
    p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent* e)
{
    // A timer id of 0 means that none is running. The check keeps a repeated show event from
    // starting a second timer whose id would replace the first, which could then no longer be
    // stopped.
    if (!timer_)
        timer_ = startTimer(16);
    QWidget::showEvent(e);
}

void BusySpinner::hideEvent(QHideEvent* e)
{
    // The timer lives only while the spinner is shown, so a hidden one causes no wake-ups or
    // repaints. Resetting the id to 0 lets the next show start it again.
    if (timer_)
        killTimer(timer_);
    timer_ = 0;
    QWidget::hideEvent(e);
}

void BusySpinner::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != timer_)
        return;
    // At 8 degrees a tick a turn takes 45 ticks, about 720 ms at 16 ms each. The remainder keeps
    // the angle within 0..359, so 352 is followed by 0.
    angle_ = (angle_ + 8) % 360;
    update();
}

// Adds the faces in the order of the Face values, since showFace uses the value as the layout
// index: banner 0, form 1, thanks 2. A new face has to take the same place in both.
WebsiteInterestSheet::WebsiteInterestSheet(Submit submit, QWidget* parent)
    : QWidget(parent)
    , submit_(std::move(submit))
{
    setObjectName(QStringLiteral("websiteInterestSheet"));
    // A QWidget subclass paints no style sheet background without this attribute. The id selector
    // below keeps the white from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#websiteInterestSheet { background: white; }"));
    faces_ = new QStackedLayout(this);

    // The banner.
    auto* banner = new QWidget(this);
    auto* bcol = new QVBoxLayout(banner);
    bcol->setContentsMargins(24, 10, 24, 24);
    bcol->setSpacing(16);
    bcol->addWidget(new SheetHandle(banner), 0, Qt::AlignHCenter);
    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    auto* globe = new QLabel(banner);
    globe->setFixedSize(52, 52);
    globe->setAlignment(Qt::AlignCenter);
    globe->setPixmap(MaterialIcons::pixmap(QStringLiteral("public"), 28, QColor::fromRgba(AppColors::primary)));
    globe->setStyleSheet(QStringLiteral("background: %1; border-radius: 16px;").arg(AppColors::css(AppColors::navy)));
    head->addWidget(globe, 0, Qt::AlignTop);
    QLabel* heading = makeTextLabel(say("Let's build you a website for your business?", "Tujenge tovuti ya biashara yako?"),
        19, QFont::Bold, QColor::fromRgba(AppColors::navy), banner);
    heading->setWordWrap(true);
    head->addWidget(heading, 1);
    bcol->addLayout(head);
    QLabel* pitch = makeTextLabel(say("Get a professional website designed for your business and start reaching more customers online.",
                                      "Pata tovuti ya kitaalamu iliyoundwa kwa biashara yako na uanze kufikia wateja zaidi mtandaoni."),
        14, QFont::Normal, QColor::fromRgba(AppColors::body), banner);
    pitch->setWordWrap(true);
    bcol->addWidget(pitch);
    QPushButton* start = navyButton(say("Get Started", "Anza Sasa"), QStringLiteral("websiteGetStartedButton"), banner);
    connect(start, &QPushButton::clicked, this, [this] { showFace(Face::form); });
    bcol->addWidget(start);
    QPushButton* later = textButton(say("Maybe Later", "Labda Baadaye"), QStringLiteral("websiteMaybeLaterButton"), banner);
    connect(later, &QPushButton::clicked, this, &WebsiteInterestSheet::close);
    bcol->addWidget(later);
    bcol->addStretch(1);
    faces_->addWidget(banner);

    // The form.
    auto* form = new QWidget(this);
    auto* fcol = new QVBoxLayout(form);
    fcol->setContentsMargins(24, 10, 24, 24);
    fcol->setSpacing(12);
    fcol->addWidget(new SheetHandle(form), 0, Qt::AlignHCenter);
    fcol->addWidget(makeTextLabel(say("Tell us what you need", "Tuambie unachohitaji"), 19, QFont::Bold,
        QColor::fromRgba(AppColors::navy), form));
    QLabel* ask = makeTextLabel(say("Any requirements or ideas for your website? (optional)",
                                    "Je, una mahitaji au mawazo yoyote kwa tovuti yako? (si lazima)"),
        14, QFont::Normal, QColor::fromRgba(AppColors::body), form);
    ask->setWordWrap(true);
    fcol->addWidget(ask);
    notes_ = new QPlainTextEdit(form);
    notes_->setObjectName(QStringLiteral("websiteNotesTextEdit"));
    notes_->setPlaceholderText(say("e.g. I sell clothing and want an online store…", "mfano Nauza nguo na nataka duka la mtandaoni…"));
    // Tab moves on to the Submit button instead of typing a tab into the notes.
    notes_->setTabChangesFocus(true);
    const int line = notes_->fontMetrics().lineSpacing();
    // The field grows from three text lines to four, plus 20 pixels for padding and border: with a
    // line spacing of 17 it is 71 to 88 high.
    notes_->setMinimumHeight(line * 3 + 20);
    notes_->setMaximumHeight(line * 4 + 20);
    notes_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 12px; padding: 6px;"
                                         " font-family: '%3'; font-size: 14px; color: %4; }")
                              .arg(AppColors::css(AppColors::surface), AppColors::css(AppColors::outline), AppTheme::fontFamily,
                                  AppColors::css(AppColors::navy)));
    fcol->addWidget(notes_);
    submitButton_ = navyButton(say("Submit", "Wasilisha"), QStringLiteral("websiteSubmitButton"), form);
    spinner_ = new BusySpinner(submitButton_);
    spinner_->hide();
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on to its
    // end without anyone holding its task.
    connect(submitButton_, &QPushButton::clicked, this, [this] { this->submit(); });
    fcol->addWidget(submitButton_);
    QPushButton* cancel = textButton(say("Cancel", "Ghairi"), QStringLiteral("websiteCancelButton"), form);
    connect(cancel, &QPushButton::clicked, this, &WebsiteInterestSheet::close);
    fcol->addWidget(cancel);
    fcol->addStretch(1);
    faces_->addWidget(form);

    // The thank-you.
    auto* thanks = new QWidget(this);
    thanks->setObjectName(QStringLiteral("websiteThanksView"));
    auto* tcol = new QVBoxLayout(thanks);
    tcol->setContentsMargins(24, 32, 24, 40);
    tcol->setSpacing(12);
    auto* check = new QLabel(thanks);
    check->setAlignment(Qt::AlignCenter);
    check->setPixmap(MaterialIcons::pixmap(QStringLiteral("check_circle"), 56, QColor::fromRgba(AppColors::success)));
    tcol->addWidget(check);
    QLabel* touch = makeTextLabel(say("We'll be in touch!", "Tutawasiliana nawe hivi karibuni!"), 18, QFont::Bold,
        QColor::fromRgba(AppColors::navy), thanks);
    touch->setAlignment(Qt::AlignCenter);
    tcol->addWidget(touch);
    tcol->addStretch(1);
    faces_->addWidget(thanks);
    showFace(Face::banner);
}

void WebsiteInterestSheet::showFace(Face face)
{
    face_ = face;
    faces_->setCurrentIndex(int(face));
    // Focus goes to the notes after the switch, when their page is the current one, so the owner
    // can type at once.
    if (face == Face::form)
        notes_->setFocus();
}

void WebsiteInterestSheet::close()
{
    OverlayEntry::closeOf(this);
}

// Sends the notes and moves the sheet on. From the moment submitting_ is set, every way out runs
// back() first unless the sheet is already gone, so the form is never left locked.
QCoro::Task<> WebsiteInterestSheet::submit()
{
    // An empty callback would throw when called, and a second click during a submission would send
    // the request twice. Both end here, before anything on the form has changed.
    if (submitting_ || !submit_)
        co_return;
    QPointer<WebsiteInterestSheet> self(this);
    submitting_ = true;
    submitButton_->setEnabled(false);
    const QString label = submitButton_->text();
    submitButton_->setText(QString());
    // Centred on each submission, because the button gets its width from the layout: a button of
    // 300 by 48 puts the spinner at 141, 15.
    spinner_->move((submitButton_->width() - spinner_->width()) / 2, (submitButton_->height() - spinner_->height()) / 2);
    spinner_->show();
    // Captures the guarded pointer rather than the bare this, so it does nothing once the sheet is
    // destroyed, which the catch branch below relies on.
    const auto back = [self, label] {
        if (!self)
            return;
        self->submitting_ = false;
        self->spinner_->hide();
        self->submitButton_->setText(label);
        self->submitButton_->setEnabled(true);
    };
    Outcome outcome;
    try {
        outcome = co_await submit_(notes_->toPlainText().trimmed());
    } catch (...) {
        // An unexpected failure: the form stays as it was, to be sent again.
        back();
        co_return;
    }
    // The sheet may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return;
    // Without a signed-in user the sheet closes without a thank-you or a message of its own,
    // whatever the other two flags say.
    if (!outcome.signedIn) {
        back();
        close();
        co_return;
    }
    const QString whatsappError = say("Could not open WhatsApp. Please make sure it is installed.",
        "Imeshindwa kufungua WhatsApp. Hakikisha imesakinishwa.");
    if (!outcome.written && !outcome.linkOpened) {
        // Nothing reached anyone: no thank-you, the notes stay for another try.
        AppNotification::error(this, whatsappError);
        back();
        co_return;
    }
    // At least one of the two got through. Written without an opened chat gives the thank-you and
    // the error together; an opened chat without a stored request gives the thank-you alone.
    back();
    showFace(Face::thanks);
    if (!outcome.linkOpened)
        AppNotification::error(this, whatsappError);
    // The timer lives in the coroutine's frame, so it survives the suspension. It cannot fire
    // before the wait begins, since control does not return to the event loop in between.
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(std::chrono::milliseconds(timing().closeAfterThanksMs));
    co_await wait;
    // The sheet may have been destroyed while the thank-you was showing.
    if (self)
        self->close();
}

} // namespace kivora
