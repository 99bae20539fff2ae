/*
 * Shows the sign-in of a returning user as two stacked views, the SMS code and the PIN, with
 * business cards and a forgot-PIN sheet. State flows one way: the notifier, the connection and the
 * loaded rights each trigger refresh(), which rewrites the widgets from the current state. Taps go
 * the other way, as calls on the notifier, whose change signal leads back to refresh(). Work that
 * waits holds a QPointer and tests it afterwards, since a widget can be gone by then. The sheet
 * keeps its own state and redraws itself from the last request's result.
 */
#include "features/onboarding/presentation/screens/pin_login_screen.h"

#include "core/session/session_providers.h"
#include "features/onboarding/domain/validators/onboarding_validator.h"
#include "features/onboarding/presentation/onboarding_images.h"
#include "features/onboarding/presentation/screens/business_type_table.h"
#include "features/onboarding/presentation/screens/pin_login_logic.h"
#include "features/onboarding/presentation/screens/pin_reset_code_screen.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/presentation/widgets/otp_verify_body.h"
#include "features/onboarding/providers/onboarding_notifier.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/remote_image_loader.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_layout.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

constexpr QRgb kNoticeBorder = 0xFFFFD60A; // edge of the amber notice cards

QString pick(bool sw, const char* en, const char* s)
{
    // The literals hold characters outside ASCII, such as "…", so they are decoded as UTF-8.
    return sw ? QString::fromUtf8(s) : QString::fromUtf8(en);
}

// A pill: the label in the colour on the colour at 10 %.
QLabel* cardBadge(const QString& label, QColor color, QWidget* parent)
{
    auto* badge = onboardingText(label, 11, 600, color, Qt::AlignCenter, parent);
    badge->setWordWrap(false);
    QColor fill = color;
    fill.setAlphaF(0.1);
    // rgb() reports the colour as opaque, so the opacity is passed apart: 26 of 255 is about 10 %.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px; padding: 2px 8px;")
                             .arg(AppColors::css(fill.rgb(), 26)));
    return badge;
}

// One business: initial (or logo) square, name, type and role badges, and a radio mark or a
// verified tick.
class BusinessCard : public QWidget {
public:
    BusinessCard(const BusinessCardModel& model, int index, bool swahili, std::function<void()> onTap,
        QWidget* parent)
        : QWidget(parent)
        , model_(model)
        , onTap_(std::move(onTap))
    {
        // Names count from 1: index 0 becomes "businessCard1Button".
        setObjectName(QStringLiteral("businessCard%1Button").arg(index + 1));
        setMinimumHeight(68);
        // Only a tappable card takes the focus, so the others get neither the key handling nor the
        // focus ring.
        if (model_.tappable) {
            setFocusPolicy(Qt::StrongFocus);
            setCursor(Qt::PointingHandCursor);
        }
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto* square = onboardingText(
            model_.initial, 18, 800, QColor(AppColors::navy), Qt::AlignCenter, this);
        square->setObjectName(QStringLiteral("businessCardInitial"));
        square->setFixedSize(44, 44);
        square->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                                  .arg(AppColors::css(AppColors::primary)));
        row->addWidget(square);
        // Not awaited: the card is shown with its initial at once and the logo follows when it
        // arrives.
        if (!model_.logoUrl.isEmpty())
            loadLogo(square, QUrl(model_.logoUrl));
        auto* col = new QVBoxLayout;
        col->setSpacing(4);
        auto* name
            = onboardingText(QString(), 15, 700, QColor(AppColors::navy), Qt::AlignLeft, this);
        name->setWordWrap(false);
        // The name is cut once, at a fixed 240 px, and is not measured again when the card is
        // resized.
        name->setText(QFontMetrics(name->font()).elidedText(model_.name, Qt::ElideRight, 240));
        col->addWidget(name);
        auto* badges = new QHBoxLayout;
        badges->setSpacing(6);
        if (!model_.type.isEmpty())
            badges->addWidget(cardBadge(BusinessTypeTable::labelFor(model_.type, swahili),
                QColor(AppColors::tertiary), this));
        if (!model_.role.isEmpty())
            badges->addWidget(cardBadge(model_.role, QColor(AppColors::brightNavy), this));
        badges->addStretch(1);
        col->addLayout(badges);
        row->addLayout(col, 1);
        // The mark is painted, not laid out, so its room is kept free here. Its left edge lies 37
        // px from the card's right side, and this 28 px plus the 14 px margin keep the texts at
        // least 42 px away.
        row->addSpacing(28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 1 px inset keeps the widest pen, the 2 px focus ring, inside the widget; on the bare
        // rectangle its outer half would be cut off.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        // While a sign-in runs the selected card is not tappable, so it falls back to the plain
        // outline and shows the tick like the others.
        const bool selected = model_.selected && model_.tappable;
        QPen pen(
            selected ? QColor(AppColors::primary) : QColor(AppColors::outline), selected ? 1.5 : 1);
        // The focus ring replaces the selection outline; the radio mark still tells which card is
        // selected.
        if (hasFocus())
            pen = QPen(QColor(AppColors::navy), 2);
        p.setPen(pen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 16, 16);
        const QRectF mark(r.right() - 14 - 22, r.center().y() - 11, 22, 22);
        if (!model_.tappable) {
            MaterialIcons::paint(
                p, mark, QStringLiteral("verified"), QColor(AppColors::success), 22);
        } else if (model_.selected) {
            p.setPen(QPen(QColor(AppColors::primary), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(AppColors::primary));
            p.drawEllipse(mark.center(), 6, 6);
        } else {
            p.setPen(QPen(QColor(AppColors::outlineStrong), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the card is no tap, so a press can be taken back by dragging off it.
        if (model_.tappable && onTap_ && rect().contains(event->position().toPoint()))
            onTap_();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Space, Return and the keypad's Enter act like a tap and stop here. Other keys go to the
        // base class, which lets the parent have them, so Tab and back keys keep working.
        if (model_.tappable && onTap_
            && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            onTap_();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // The logo over the initial once it has loaded; a logo that fails keeps the initial.
    static QCoro::Task<> loadLogo(QLabel* square, QUrl url)
    {
        // The card can be replaced while the logo loads. The pointer then turns null and the image
        // is dropped; the function is static, so it cannot reach the card's members by mistake.
        QPointer<QLabel> target(square);
        const std::optional<QImage> logo = co_await RemoteImageLoader::load(url);
        if (!target || !logo)
            co_return;
        // Twice the 44 px square, for sharp edges on dense displays. With the ratio of 2 set below
        // it is drawn at 44 px, and the clip radius of 24 comes out as the square's own 12.
        QPixmap pixmap(88, 88);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, 88, 88), 24, 24);
        p.setClipPath(clip);
        // Fills the square and trims the excess evenly: a 200x100 logo is scaled to 176x88 and
        // drawn at x = (88 - 176) / 2 = -44, losing 44 px on each side.
        const QImage cover = logo->scaled(88, 88, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPointF((88 - cover.width()) / 2.0, (88 - cover.height()) / 2.0), cover);
        // The painter has to let go of the pixmap before it is changed further and handed to the
        // label.
        p.end();
        pixmap.setDevicePixelRatio(2);
        target->setText(QString());
        target->setPixmap(pixmap);
    }

    BusinessCardModel model_;
    std::function<void()> onTap_;
};

// The forgot-PIN sheet: asks for a reset code by SMS, tells a refusal, and once a code went
// out shows the reset-code form inside itself.
class ForgotPinSheet : public QWidget {
public:
    ForgotPinSheet(OnboardingScreenContext context, bool swahili)
        : context_(std::move(context))
        , sw_(swahili)
    {
        setObjectName(QStringLiteral("forgotPinSheet"));
        col_ = new QVBoxLayout(this);
        col_->setContentsMargins(24, 12, 24, 40);
        col_->setSpacing(12);
        // The first build finds no result yet and so shows the form that asks for a code.
        rebuild();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The rounded rectangle and the plain one overlap below y = 28. Under the default odd-even
        // rule that overlap would be left unpainted; with winding fill both add up to a card with
        // round top and square bottom corners.
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(rect(), 28, 28);
        path.addRect(QRectF(rect()).adjusted(0, 28, 0, 0));
        p.fillPath(path.simplified(), Qt::white);
    }

private:
    QString t(const char* en, const char* s) const { return pick(sw_, en, s); }

    void clear()
    {
        clearOnboardingLayout(col_);
    }

    QWidget* card(const QString& title, const QString& text, QColor background, QColor border, QColor fg)
    {
        // The border is the given colour at 102 of 255, that is 40 %.
        QWidget* box = onboardingBox(QStringLiteral("forgotPinMessageCard"), background.name(),
            QStringLiteral("1px solid %1").arg(AppColors::css(border.rgb(), 102)), 16, this);
        auto* c = new QVBoxLayout(box);
        c->setContentsMargins(16, 14, 16, 14);
        c->setSpacing(6);
        c->addWidget(onboardingText(title, 15, 700, fg, Qt::AlignCenter, box));
        c->addWidget(onboardingText(text, 13, 500, fg, Qt::AlignCenter, box));
        return box;
    }

    // Draws the sheet from result_ and sending_: without a result the request form, after a sent
    // code the reset form, otherwise a message for the status. It empties the column first, so it
    // can be called again after any change of those two, and it must be called for a change to
    // show.
    void rebuild()
    {
        clear();
        auto* handle = new QWidget(this);
        handle->setFixedSize(40, 4);
        handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                                  .arg(AppColors::css(AppColors::outlineStrong)));
        col_->addWidget(handle, 0, Qt::AlignHCenter);
        if (result_ && result_->status == PinResetCodeRequestStatus::sent) {
            PinResetCodeScreen::Options options;
            options.embedded = true;
            options.maskedPhone = result_->maskedPhone;
            options.maskedEmail = result_->maskedEmail;
            // The callbacks are kept by the form, so they hold a guarded pointer to the sheet and
            // test it before use.
            QPointer<ForgotPinSheet> self(this);
            options.onBack = [self] {
                if (!self)
                    return;
                self->result_.reset();
                // Rebuilding removes the form that is calling right now, so it waits for the next
                // turn of the event loop. The inner test covers a sheet closed in between.
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->rebuild();
                });
            };
            // A copy of its own, because the move to the sign-in page must work even when the
            // sheet is already gone.
            OnboardingScreenContext context = context_;
            options.onDone = [self, context] {
                if (self)
                    OverlayEntry::closeOf(self);
                context.goTo(QStringLiteral("/pin-login"));
            };
            col_->addWidget(new PinResetCodeScreen(context_, options, this));
            return;
        }
        col_->addWidget(onboardingText(t("PIN Recovery", "Msaada wa PIN"), 20, 800,
            QColor(AppColors::navy), Qt::AlignLeft, this));
        // Reached before the first request, during it, and after going back or trying again, as
        // both of those reset result_.
        if (!result_) {
            col_->addWidget(onboardingText(
                t("We'll send a PIN reset code by SMS to this number.",
                    "Tutakutumia namba ya siri (OTP) ya kuweka upya PIN kwa SMS kwenye namba hii."),
                14, 500, QColor(AppColors::muted), Qt::AlignLeft, this));
            auto* send = new OnboardingButton(OnboardingButton::Kind::navy, t("Send Reset Code", "Nitumie Namba ya Siri"), this);
            send->setObjectName(QStringLiteral("sendResetCodeButton"));
            // sendRecovery() rebuilds the sheet while it waits, so the new button takes its busy
            // look from the flag.
            send->setBusy(sending_);
            connect(send, &QPushButton::clicked, this, [this] { sendRecovery(); });
            col_->addWidget(send);
            return;
        }
        // The status `sent` has already returned above; what remains are the outcomes without a
        // code.
        switch (result_->status) {
        case PinResetCodeRequestStatus::notFound: {
            col_->addWidget(card(t("Account not found", "Akaunti haijapatikana"),
                t("We couldn't find an account with this number. Please contact Kivora support via "
                  "WhatsApp for help.",
                    "Hatukupata akaunti yenye namba hii. Tafadhali wasiliana na msaada wa Kivora "
                    "kupitia WhatsApp."),
                QColor(AppColors::primaryContainer), QColor(kNoticeBorder),
                QColor(AppColors::onPrimaryContainer)));
            auto* support = new OnboardingButton(OnboardingButton::Kind::navy, t("Contact Support", "Wasiliana na Msaada"), this);
            support->setObjectName(QStringLiteral("contactSupportButton"));
            support->setIcon(MaterialIcons::icon(QStringLiteral("headset_mic"), 20, Qt::white));
            connect(support, &QPushButton::clicked, this, [this] {
                HelpLink::open(this, t("Hello Kivora Help Desk, I need help recovering my PIN.",
                                         "Habari Kivora Help Desk, nahitaji msaada wa kurejesha PIN yangu."));
            });
            auto* close = new OnboardingButton(OnboardingButton::Kind::text, t("Close", "Funga"), this);
            close->setObjectName(QStringLiteral("closeSheetButton"));
            connect(close, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
            col_->addWidget(support);
            col_->addWidget(close);
            break;
        }
        // This outcome offers no button and result_ stays set, so another request needs the sheet
        // to be opened anew.
        case PinResetCodeRequestStatus::rateLimited:
            col_->addWidget(card(t("Please wait", "Subiri kidogo"),
                t("You have requested a PIN reset too many times. Wait a few minutes and try "
                  "again.",
                    "Umeomba kurejesha PIN mara nyingi sana. Subiri dakika chache kisha ujaribu "
                    "tena."),
                QColor(AppColors::primaryContainer), QColor(kNoticeBorder),
                QColor(AppColors::onPrimaryContainer)));
            break;
        // Takes each status not named above, so a newly added one is shown as a failed send that
        // can be repeated.
        default: {
            col_->addWidget(card(t("Something went wrong", "Imeshindikana"),
                t("We couldn't send the code right now. Check your connection and try again.",
                    "Hatukuweza kutuma namba ya siri sasa. Angalia mtandao wako na ujaribu tena."),
                QColor(AppColors::tertiaryContainer), QColor(AppColors::tertiary),
                QColor(AppColors::tertiary)));
            auto* again = new OnboardingButton(OnboardingButton::Kind::navy, t("Try again", "Jaribu tena"), this);
            again->setObjectName(QStringLiteral("tryAgainButton"));
            connect(again, &QPushButton::clicked, this, [this] {
                // Dropping the result brings back the request form; no code is requested until its
                // button is tapped. The rebuild is put off because it removes the button whose
                // click is being handled.
                result_.reset();
                QTimer::singleShot(0, this, [this] { rebuild(); });
            });
            col_->addWidget(again);
            break;
        }
        }
    }

    QCoro::Task<> sendRecovery()
    {
        OnboardingNotifier* n = context_.notifier();
        // The flag is set before the first wait, so a second click during the request ends here
        // and only one code is asked for.
        if (sending_ || !n)
            co_return;
        sending_ = true;
        rebuild();
        QPointer<ForgotPinSheet> self(this);
        const PinResetCodeRequestResult result = co_await n->requestPinResetCode();
        // The sheet may have been closed during the request; its members must not be touched then.
        if (!self)
            co_return;
        // Both fields change before the rebuild, which reads them to choose what to draw.
        sending_ = false;
        result_ = result;
        rebuild();
    }

    OnboardingScreenContext context_;
    // Taken when the sheet opens; a later change of language does not reach a sheet that is
    // already open.
    bool sw_;
    bool sending_ = false;
    // Empty while no request has been answered; otherwise the outcome that rebuild() draws.
    std::optional<PinResetCodeRequestResult> result_;
    QVBoxLayout* col_;
};

} // namespace

// Builds both views with blank texts, then connects the sources of change, and leaves texts,
// visibility and cards to the closing refresh().
PinLoginScreen::PinLoginScreen(OnboardingScreenContext context, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
{
    setObjectName(QStringLiteral("pinLoginScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new OnboardingPage(OnboardingImages::signUpProvider(), this);
    outer->addWidget(page_);
    page_->setBackButton([this] { handleSystemBack(); });
    page_->setHelpButton(QString(), [this] {
        HelpLink::open(this,
            t("Hello Kivora Help Desk, I need help with login.", "Habari Kivora Help Desk, nahitaji msaada wa kuingia."),
            HelpLink::failureText(swahili()));
    });
    new OnboardingBackHandler(this, [this] { handleSystemBack(); });

    QWidget* content = page_->contentWidget();
    views_ = new QStackedWidget(content);
    OtpVerifyBody::Callbacks callbacks;
    QPointer<PinLoginScreen> guard(this);
    // With the screen or the notifier gone there is nothing to ask, and the code form is told that
    // sending failed. onVerify below answers the same way.
    callbacks.onSend = [guard]() -> QCoro::Task<bool> {
        if (!guard || !guard->context_.notifier())
            co_return false;
        co_return co_await guard->context_.notifier()->sendOtp();
    };
    callbacks.onVerify = [guard](QString code) -> QCoro::Task<bool> {
        if (!guard || !guard->context_.notifier())
            co_return false;
        co_return co_await guard->context_.notifier()->verifyOtp(code);
    };
    otp_ = new OtpVerifyBody(callbacks, views_);
    // The code view must be added first: refresh() and showsCodeView() rely on it being index 0
    // and the PIN view index 1.
    views_->addWidget(otp_);

    auto* pinView = new QWidget(views_);
    auto* col = new QVBoxLayout(pinView);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    greeting_
        = onboardingText(QString(), 24, 800, QColor(AppColors::navy), Qt::AlignCenter, pinView);
    waiting_
        = onboardingText(QString(), 14, 500, QColor(AppColors::muted), Qt::AlignCenter, pinView);
    heading_ = onboardingText(QString(), 13, 700, QColor(AppColors::navy), Qt::AlignLeft, pinView);
    cards_ = new QWidget(pinView);
    cardsColumn_ = new QVBoxLayout(cards_);
    cardsColumn_->setContentsMargins(0, 0, 0, 0);
    cardsColumn_->setSpacing(8);
    enterPin_
        = onboardingText(QString(), 13, 700, QColor(AppColors::navy), Qt::AlignCenter, pinView);
    pin_ = new PinDotsInput(QStringLiteral("pin"), 4, pinView);
    pin_->setAutofocus(true);
    // The first edit after a refusal takes away the red state. The test keeps ordinary typing from
    // setting it again and again; the banner's message is left to the notifier's state.
    pin_->onChanged = [this](const QString&) {
        if (pinError_) {
            pinError_ = false;
            pin_->setHasError(false);
        }
    };
    // A full entry signs in without a tap on the button. It starts on the next turn of the event
    // loop, once the entry has finished handling its last digit.
    pin_->onCompleted = [this] {
        QPointer<PinLoginScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->submit();
        });
    };
    error_ = new OnboardingErrorBanner(QString(), pinView);
    offline_ = new OnboardingOfflineBanner(std::nullopt, QString(), pinView);
    signIn_ = new OnboardingButton(OnboardingButton::Kind::amber, QString(), pinView);
    signIn_->setObjectName(QStringLiteral("signInButton"));
    signingIn_
        = onboardingText(QString(), 13, 600, QColor(AppColors::muted), Qt::AlignCenter, pinView);
    forgot_ = new OnboardingButton(OnboardingButton::Kind::text, QString(), pinView);
    forgot_->setObjectName(QStringLiteral("forgotPinButton"));
    col->addWidget(greeting_);
    col->addWidget(waiting_);
    col->addWidget(heading_);
    col->addWidget(cards_);
    col->addSpacing(4);
    col->addWidget(enterPin_);
    col->addWidget(pin_);
    col->addWidget(error_);
    col->addWidget(offline_);
    col->addWidget(signIn_);
    col->addWidget(signingIn_);
    col->addWidget(forgot_, 0, Qt::AlignHCenter);
    col->addStretch(1);
    views_->addWidget(pinView);
    page_->column()->addWidget(views_);
    page_->column()->addStretch(1);

    // The button and the completed entry lead to the same submit(), which lets only one of them
    // through at a time.
    connect(signIn_, &QPushButton::clicked, this, [this] { submit(); });
    connect(forgot_, &QPushButton::clicked, this, [this] { showForgotPin(); });
    // The three sources of change all end in the same refresh(). The notifier and the connection
    // may be missing, and the screen then simply does not follow them.
    if (OnboardingNotifier* n = context_.notifier())
        connect(n, &OnboardingNotifier::changed, this, &PinLoginScreen::refresh);
    if (context_.online)
        connect(context_.online, &ValueNotifierBase::changed, this, &PinLoginScreen::refresh);
    if (context_.container) {
        context_.container->listen(permissionsLoadedProvider, this,
            [this](const std::optional<bool>&, const bool&) { refresh(); });
    }
    // Signals only tell of later changes, so the state at opening is drawn here.
    refresh();
}

bool PinLoginScreen::swahili() const
{
    const OnboardingNotifier* n = context_.notifier();
    // Without a notifier the texts are English.
    return n && n->state().language == AppLanguage::swahili;
}

QString PinLoginScreen::t(const char* en, const char* sw) const
{
    return pick(swahili(), en, sw);
}

bool PinLoginScreen::showsCodeView() const
{
    return views_->currentIndex() == 0;
}

bool PinLoginScreen::isBusy() const
{
    const OnboardingNotifier* n = context_.notifier();
    if (!n)
        return false;
    // Stays true between a completed sign-in and the loading of the rights, so the entry and
    // buttons do not come back to life in that gap.
    return PinLoginLogic::isBusy(n->state().isLoading, n->state().isComplete, context_.permissionsLoaded());
}

// Rebuilds the cards only when their key differs from the last one. refresh() runs at every
// change, and needless rebuilding would lose the keyboard focus and load the logos again.
void PinLoginScreen::rebuildCards()
{
    const OnboardingNotifier* n = context_.notifier();
    if (!n)
        return;
    const OnboardingState& s = n->state();
    QList<LoginBusiness> owned;
    for (const BusinessSummary& b : s.ownedBusinesses)
        owned.append({ b.id, b.businessName, b.businessType, b.logoUrl.value_or(QString()) });
    const QList<BusinessCardModel> models
        = PinLoginLogic::cards(owned, s.businessId, s.businessName, s.businessType, s.businessLogo, s.role, isBusy());
    // The language is in the key: the type badge is a label of it.
    QString key = swahili() ? QStringLiteral("sw;") : QStringLiteral("en;");
    // The two digits are selected and tappable. A selected business "a" named "Duka" gives
    // "a|Duka|11;" when idle and "a|Duka|10;" during a sign-in, so the cards are rebuilt when busy
    // starts and ends.
    for (const BusinessCardModel& m : models)
        key += m.id + u'|' + m.name + u'|' + (m.selected ? u'1' : u'0') + (m.tappable ? u'1' : u'0') + u';';
    if (key == cardsKey_)
        return;
    cardsKey_ = key;
    clearOnboardingLayout(cardsColumn_);
    for (int i = 0; i < models.size(); ++i) {
        // Copied for the tap handler, which lives longer than the list of models.
        const QString id = models[i].id;
        cardsColumn_->addWidget(new BusinessCard(models[i], i, swahili(),
            [this, id] {
                // Only the notifier is told; the selection shows once its state has changed and
                // refresh() has built the cards with it.
                if (OnboardingNotifier* notifier = context_.notifier())
                    notifier->selectLoginBusiness(id);
            },
            cards_));
    }
    heading_->setVisible(PinLoginLogic::showsHeading(owned));
}

// Brings every widget in line with the current state. It can run at any time and any number of
// times, because it sets values outright; only the reset notice is held to one showing.
void PinLoginScreen::refresh()
{
    OnboardingNotifier* n = context_.notifier();
    if (!n)
        return;
    const OnboardingState& s = n->state();
    const bool sw = swahili();
    const bool busy = isBusy();
    const bool codeView = PinLoginLogic::viewFor(s.otpRequiredForLogin, s.otpVerified) == PinLoginLogic::View::code;
    views_->setCurrentIndex(codeView ? 0 : 1);
    otp_->setSwahili(sw);
    otp_->setPhone(s.phone);
    // The code view is busy only while the notifier works; waiting for the rights matters to the
    // PIN view alone.
    otp_->setBusy(s.isLoading);
    otp_->setOnline(context_.isOnline());
    otp_->setErrorMessage(s.errorMessage);
    page_->setHelpLabel(t("Help", "Msaada"));
    greeting_->setText(PinLoginLogic::greeting(s.firstName, sw));
    waiting_->setText(t("Your business is waiting for you.", "Biashara yako inakungoja."));
    heading_->setText(t("Choose a business to open", "Chagua biashara ya kufungua"));
    rebuildCards();
    enterPin_->setText(t("Enter your PIN", "Ingiza PIN yako"));
    pin_->setEnabled(!busy);
    // pinError_ belongs to the screen, not to the notifier's state, so it is applied again here to
    // survive a refresh.
    pin_->setHasError(pinError_);
    error_->setVisible(s.errorMessage.has_value());
    if (s.errorMessage)
        error_->setMessage(*s.errorMessage);
    offline_->setTexts(std::nullopt,
        t("Signing in requires internet. Please connect and try again.",
            "Kuingia kunahitaji mtandao. Tafadhali unganisha na ujaribu tena."));
    // The banner only informs: the button stays usable, and submit() checks the connection itself.
    offline_->setVisible(!context_.isOnline());
    signIn_->setText(t("Sign in", "Ingia"));
    signIn_->setBusy(busy);
    signingIn_->setText(t("Signing you in, please wait…", "Inakuingia, subiri kidogo…"));
    signingIn_->setVisible(busy);
    forgot_->setText(t("Forgot your PIN?", "Umesahau PIN yako?"));
    forgot_->setEnabled(!busy);
    if (s.pinJustReset && !resetNoticeShown_) {
        // Set before the timer runs, so a refresh in between does not queue a second notice.
        resetNoticeShown_ = true;
        const QString notice = t("Your PIN has been reset. Sign in with your new PIN.",
            "PIN yako imewekwa upya. Ingia na PIN yako mpya.");
        QPointer<PinLoginScreen> self(this);
        // The notice and the change to the notifier wait until this refresh is over, which may
        // have been called from the constructor. The flag in the state is cleared only once the
        // notice has been shown.
        QTimer::singleShot(0, this, [self, notice] {
            if (!self)
                return;
            AppNotification::success(self, notice);
            if (OnboardingNotifier* notifier = self->context_.notifier())
                notifier->clearPinJustReset();
        });
    }
}

// Checks the connection, then the PIN, then signs in. The widget can vanish during either wait, so
// self is tested after each before a member is touched.
QCoro::Task<> PinLoginScreen::submit()
{
    // One sign-in per tap: a second start while the connection check runs is ignored.
    if (submitting_ || isBusy())
        co_return;
    // isBusy() is still false during the connection check, as the notifier has not started; this
    // flag covers that time.
    submitting_ = true;
    QPointer<PinLoginScreen> self(this);
    const bool online = co_await ensureOnlineForAction(self.data());
    if (!self)
        co_return;
    // Released before the early returns below, otherwise a refused attempt would block each later
    // one.
    submitting_ = false;
    OnboardingNotifier* n = context_.notifier();
    // Looked up and tested again, since the state may have changed during the wait.
    if (!online || !n || n->state().isLoading)
        co_return;
    const QString pin = pin_->text().trimmed();
    // A value means a refusal. Only its presence is used: the entry turns red and the notifier is
    // not called.
    if (OnboardingValidator::validatePin(pin, swahili())) {
        pinError_ = true;
        refresh();
        co_return;
    }
    pinError_ = false;
    // Taken again for the second wait, so that a tap cannot start another sign-in before this one
    // returns.
    submitting_ = true;
    co_await n->loginWithPin(pin);
    if (!self)
        co_return;
    submitting_ = false;
    // Success needs nothing here, as the state change has already run refresh(); only a failure
    // resets the entry.
    if (context_.notifier()->state().errorMessage) {
        // An empty red row with the focus back: the next try is typed straight away.
        pin_->clear();
        // Set after clear(), because an edit of the entry drops this flag in onChanged.
        pinError_ = true;
        refresh();
        // Comes after refresh(), which enables the entry again: a disabled widget cannot take the
        // focus.
        pin_->focusInput();
    }
}

QCoro::Task<> PinLoginScreen::showForgotPin()
{
    // Mirrors the disabled link: no recovery starts while a sign-in is running.
    if (isBusy())
        co_return;
    // The sheet is built from copies, so it does not depend on the screen's members.
    const OnboardingScreenContext context = context_;
    const bool sw = swahili();
    co_await showAppSheet(this, [context, sw] { return new ForgotPinSheet(context, sw); });
}

void PinLoginScreen::handleSystemBack()
{
    // Typed digits are dropped before leaving, so they are not found in the entry later.
    pin_->clear();
    context_.goTo(QStringLiteral("/phone"));
}

bool PinLoginScreen::handleBack()
{
    handleSystemBack();
    // Back is always taken care of here, by the move to the phone page.
    return true;
}

} // namespace kivora
