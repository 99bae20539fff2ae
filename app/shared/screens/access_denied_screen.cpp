/*
 * Picks one of two views from the session state and the member record, and builds a new one when
 * either changes; a view is replaced as a whole, not brought up to date. What must outlast a view,
 * the retry and sign-out flags, lives in the screen. A click runs from a view's button through a
 * callback to the screen, which may then replace the very view that sent it. Signing out is a
 * coroutine that can outlive the screen, so it works on guarded pointers and copies.
 */
#include "shared/screens/access_denied_screen.h"

#include "core/platform/cloud_exception.h"
#include "core/platform/platform_exception.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

namespace kivora {

namespace {

using L = LocalizationService;

// fromRgba keeps the alpha of the theme value, which QColor's plain QRgb constructor would ignore.
const QColor kAmber = QColor::fromRgba(AppColors::warning);
const QColor kRed = QColor::fromRgba(AppColors::error);
const QColor kNavy = QColor::fromRgba(AppColors::navy);
const QColor kSlate = QColor::fromRgba(AppColors::muted);

// glyph() has a case for each value and no default; a value added here without a case there gives
// a transparent pixmap.
enum class Glyph { syncProblem, lock, info, badge, refresh, signOut, grid, spinner };

// The few icons of this page, drawn so that they need no icon theme.
QPixmap glyph(Glyph kind, const QColor& color, int size, qreal turn = 0)
{
    // Twice the pixels at a ratio of 2: for size 20 the pixmap is 40 by 40, while the painter
    // still works in 0 to 20. Shapes are given as fractions of that size, so they scale with it.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // No brush is set, so closed shapes stay outlines. The round cap also turns drawPoint into a
    // dot as wide as the pen, 2 at size 20.
    QPen pen(color, s / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QRectF box(s * 0.18, s * 0.18, s * 0.64, s * 0.64);
    switch (kind) {
    case Glyph::syncProblem:
    case Glyph::refresh: {
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one
        // runs from 30 to 310 degrees and leaves an 80 degree gap on the right, with the arrow
        // head near its upper end.
        p.drawArc(box, 30 * 16, 280 * 16);
        QPainterPath head;
        const QPointF tip(box.right() - s * 0.02, box.center().y() - s * 0.22);
        head.moveTo(tip + QPointF(-s * 0.16, -s * 0.02));
        head.lineTo(tip);
        head.lineTo(tip + QPointF(-s * 0.02, s * 0.16));
        p.drawPath(head);
        // Both kinds share the ring and arrow; only this one gets the exclamation mark inside.
        if (kind == Glyph::syncProblem) {
            p.drawLine(QPointF(s / 2, s * 0.36), QPointF(s / 2, s * 0.54));
            p.drawPoint(QPointF(s / 2, s * 0.64));
        }
        break;
    }
    case Glyph::lock: {
        p.drawRoundedRect(QRectF(s * 0.22, s * 0.45, s * 0.56, s * 0.38), s * 0.06, s * 0.06);
        QPainterPath shackle;
        shackle.moveTo(s * 0.34, s * 0.45);
        shackle.lineTo(s * 0.34, s * 0.34);
        // The negative sweep goes clockwise, from the left leg over the top to the right one. The
        // rectangle's middle lies at 0.16 + 0.18 = 0.34, the height where the left leg ends, so
        // leg and arc meet without a step.
        shackle.arcTo(QRectF(s * 0.34, s * 0.16, s * 0.32, s * 0.36), 180, -180);
        shackle.lineTo(s * 0.66, s * 0.45);
        p.drawPath(shackle);
        break;
    }
    case Glyph::info:
        p.drawEllipse(box);
        p.drawLine(QPointF(s / 2, s * 0.46), QPointF(s / 2, s * 0.66));
        p.drawPoint(QPointF(s / 2, s * 0.34));
        break;
    case Glyph::badge:
        p.drawRoundedRect(QRectF(s * 0.2, s * 0.28, s * 0.6, s * 0.46), s * 0.06, s * 0.06);
        p.drawEllipse(QRectF(s * 0.3, s * 0.38, s * 0.14, s * 0.14));
        p.drawLine(QPointF(s * 0.52, s * 0.42), QPointF(s * 0.7, s * 0.42));
        p.drawLine(QPointF(s * 0.52, s * 0.56), QPointF(s * 0.66, s * 0.56));
        break;
    case Glyph::signOut:
        p.drawLine(QPointF(s * 0.4, s * 0.5), QPointF(s * 0.82, s * 0.5));
        p.drawLine(QPointF(s * 0.68, s * 0.36), QPointF(s * 0.82, s * 0.5));
        p.drawLine(QPointF(s * 0.68, s * 0.64), QPointF(s * 0.82, s * 0.5));
        p.drawPolyline(QPolygonF({ QPointF(s * 0.5, s * 0.26), QPointF(s * 0.2, s * 0.26),
            QPointF(s * 0.2, s * 0.74), QPointF(s * 0.5, s * 0.74) }));
        break;
    case Glyph::grid:
        for (const qreal x : { 0.2, 0.54 })
            for (const qreal y : { 0.2, 0.54 })
                p.drawRoundedRect(QRectF(s * x, s * y, s * 0.26, s * 0.26), s * 0.04, s * 0.04);
        break;
    case Glyph::spinner:
        // The origin moves to the centre first, so that the turn spins the arc in place instead of
        // swinging it round the corner. Three quarters of the ring are drawn; the open quarter
        // makes the turning visible.
        p.translate(s / 2, s / 2);
        p.rotate(turn);
        p.drawArc(QRectF(-s * 0.32, -s * 0.32, s * 0.64, s * 0.64), 0, 270 * 16);
        break;
    }
    return pixmap;
}

// The round tinted badge at the top of both views.
QLabel* iconCircle(Glyph kind, const QColor& color, qreal opacity, QWidget* parent)
{
    // Again at double density: 192 pixels for a circle of 96, with the 48 glyph set in by 24 on
    // each side.
    QPixmap pixmap(192, 192);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    // Only the copy is made faint; the glyph is drawn later in the full colour.
    fill.setAlphaF(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(0, 0, 96, 96));
    p.drawPixmap(QPointF(24, 24), glyph(kind, color, 48));
    // Painting ends before the label takes the pixmap, so nothing is still drawing on it when it
    // is shared.
    p.end();
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(96, 96);
    return label;
}

QLabel* text(const QString& value, const QString& style, QWidget* parent)
{
    // Plain text keeps Qt from reading markup into a value such as a role label. Long texts wrap
    // and are centred; a caller that wants another alignment sets it afterwards.
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style);
    return label;
}

QPushButton* primaryButton(const QString& label, Glyph icon, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setIcon(QIcon(glyph(icon, Qt::white, 20)));
    b->setIconSize(QSize(20, 20));
    b->setMinimumHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    // The disabled colour shows while a retry runs, the one time a button made here is disabled.
    b->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
        " font-size: 15px; font-weight: 600; padding: 0 16px; }"
        "QPushButton:disabled { background: %2; }")
                         .arg(AppColors::css(AppColors::navy), AppColors::css(AppColors::muted)));
    return b;
}

// Makes the white, vertically centred frame of a view and hands back, through column, the layout
// that takes the content. The caller owns nothing extra: all widgets hang under the returned one.
QWidget* page(QWidget* parent, QVBoxLayout*& column)
{
    auto* w = new QWidget(parent);
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::white);
    w->setPalette(palette);
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch();
    auto* holder = new QWidget(w);
    // The cap keeps lines readable in a wide window, and the stretches beside the holder share
    // what is left. In a view 800 wide the margins leave 752, so about 156 falls on either side; a
    // narrow view just shrinks the holder.
    holder->setMaximumWidth(440);
    column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(holder, 1);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();
    return w;
}

// The member record could not be found: try again, or sign out and start over.
class RecoveryView final : public QWidget {
public:
    // With retrying set, the button starts disabled and spinning; the view cannot change that
    // later, as the screen builds another one for each state. Both callbacks must be callable,
    // since the clicks call them unchecked. Texts are chosen here, in the language of the moment.
    RecoveryView(bool retrying, std::function<void()> onRetry, std::function<void()> onSignOut,
        QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("recoveryView"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QVBoxLayout* column = nullptr;
        // page() sets column, which is null until this call returns.
        layout->addWidget(page(this, column));
        column->addWidget(iconCircle(Glyph::syncProblem, kAmber, 0.10, this), 0, Qt::AlignHCenter);
        column->addWidget(text(L::tr(QStringLiteral("Your permissions need to be refreshed"),
                                   QStringLiteral("Ruhusa zako zinahitaji kusasishwa")),
            QStringLiteral("font-size: 22px; font-weight: 700; color: %1;")
                .arg(AppColors::css(AppColors::navy)),
            this));
        column->addWidget(text(
            L::tr(QStringLiteral("We found your account but could not load your role assignment. "
                                 "This usually resolves in a few seconds. Please tap \"Try "
                                 "again\" \u2014 if the problem persists, contact your business "
                                 "owner."),
                QStringLiteral("Tumepata akaunti yako lakini hatukuweza kupakia jukumu lako. Hii "
                               "kawaida hutatuliwa kwa sekunde chache. Tafadhali bonyeza "
                               "\"Jaribu tena\" \u2014 ikiwa tatizo linaendelea, wasiliana na "
                               "mmiliki wa biashara.")),
            QStringLiteral("font-size: 15px; color: %1;").arg(AppColors::css(AppColors::muted)),
            this));

        auto* info = new QWidget(this);
        info->setObjectName(QStringLiteral("infoBox"));
        // The selector names the box alone, so its background and radius do not spread to the
        // labels inside.
        info->setStyleSheet(QStringLiteral("#infoBox { background: %1; border-radius: 12px; }")
                                .arg(AppColors::cssOpacity(AppColors::warning, 0.08)));
        auto* infoRow = new QHBoxLayout(info);
        infoRow->setContentsMargins(14, 12, 14, 12);
        auto* infoIcon = new QLabel(info);
        infoIcon->setPixmap(glyph(Glyph::info, kAmber, 20));
        infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
        QLabel* infoText = text(
            L::tr(QStringLiteral("Your account is active \u2014 only your permission data needs "
                                 "to be refreshed."),
                QStringLiteral("Akaunti yako iko hai \u2014 data ya ruhusa tu inahitaji "
                               "kusasishwa.")),
            QStringLiteral("font-size: 14px; color: %1;")
                .arg(AppColors::css(AppColors::onWarningContainer)),
            info);
        // Replaces the centring from text(), as this one sits beside an icon.
        infoText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        infoRow->addWidget(infoText, 1);
        column->addWidget(info);

        retry_ = primaryButton(retrying
                ? L::tr(QStringLiteral("Checking\u2026"), QStringLiteral("Inakagua\u2026"))
                : L::tr(QStringLiteral("Try again"), QStringLiteral("Jaribu tena")),
            Glyph::refresh, this);
        retry_->setObjectName(QStringLiteral("retryPushButton"));
        retry_->setEnabled(!retrying);
        if (retrying) {
            // The button owns the timer, so the spinning ends when the view is deleted.
            auto* spin = new QTimer(retry_);
            // The angle is shared because connect() stores a copy of the lambda: the direct call
            // draws 0 and moves on to 30, and the first tick must go on from there. Twelve steps
            // of 30 degrees at 80 ms make a turn in 960 ms.
            auto turn = std::make_shared<qreal>(0);
            const auto paint = [b = retry_, turn] {
                b->setIcon(QIcon(glyph(Glyph::spinner, Qt::white, 20, *turn)));
                *turn += 30;
            };
            paint();
            connect(spin, &QTimer::timeout, retry_, paint);
            spin->start(80);
        }
        connect(retry_, &QPushButton::clicked, this, [onRetry] { onRetry(); });
        column->addSpacing(8);
        column->addWidget(retry_);

        auto* out = new QPushButton(
            L::tr(QStringLiteral("Sign out and try again"), QStringLiteral("Toka na ujaribu tena")),
            this);
        out->setObjectName(QStringLiteral("signOutPushButton"));
        out->setIcon(QIcon(glyph(Glyph::signOut, kNavy, 20)));
        out->setIconSize(QSize(20, 20));
        out->setMinimumHeight(48);
        out->setCursor(Qt::PointingHandCursor);
        out->setStyleSheet(QStringLiteral(
            "QPushButton { background: white; color: %1; border: 1.5px solid %1;"
            " border-radius: 12px; font-size: 15px; font-weight: 600; padding: 0 16px; }")
                               .arg(AppColors::css(AppColors::navy)));
        connect(out, &QPushButton::clicked, this, [onSignOut] { onSignOut(); });
        column->addWidget(out);
    }

private:
    QPushButton* retry_ = nullptr;
};

// The user may not open what they asked for.
class AccessView final : public QWidget {
public:
    // The role label comes in apart from the member because the sentence needs one even when there
    // is no member; the member only decides whether the role box is shown.
    AccessView(const std::optional<TeamMember>& member, const QString& roleLabel,
        std::function<void()> onDashboard, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("accessView"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QVBoxLayout* column = nullptr;
        layout->addWidget(page(this, column));
        column->addWidget(iconCircle(Glyph::lock, kRed, 0.08, this), 0, Qt::AlignHCenter);
        column->addWidget(text(L::tr(QStringLiteral("You don't have access to this feature"),
                                   QStringLiteral("Huna ruhusa ya kutumia kipengele hiki")),
            QStringLiteral("font-size: 22px; font-weight: 700; color: %1;")
                .arg(AppColors::css(AppColors::navy)),
            this));
        // The label is joined in between two translated halves, so each language keeps its own
        // word order around it.
        QLabel* body = text(
            L::tr(QStringLiteral("This feature is only available to users with the required "
                                 "permissions. Your current role (")
                    + roleLabel
                    + QStringLiteral(") does not include access to this area. Please contact "
                                     "your business owner if you believe this is a mistake."),
                QStringLiteral("Kipengele hiki kinapatikana tu kwa watumiaji wenye ruhusa "
                               "zinazohitajika. Jukumu lako la sasa (")
                    + roleLabel
                    + QStringLiteral(") halijumuishi ufikiaji wa sehemu hii. Wasiliana na mmiliki "
                                     "wa biashara ikiwa unaamini hii ni kosa.")),
            QStringLiteral("font-size: 15px; color: %1;").arg(AppColors::css(AppColors::muted)),
            this);
        body->setObjectName(QStringLiteral("bodyLabel"));
        column->addWidget(body);

        // Without a record the box is left out, and the text above names the general label from
        // roleLabelOf().
        if (member) {
            auto* box = new QWidget(this);
            box->setObjectName(QStringLiteral("roleBox"));
            box->setStyleSheet(QStringLiteral("#roleBox { background: %1; border-radius: 10px; }")
                                   .arg(AppColors::css(AppColors::paleSurface)));
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(12, 8, 12, 8);
            row->addStretch();
            auto* icon = new QLabel(box);
            icon->setPixmap(glyph(Glyph::badge, kSlate, 20));
            row->addWidget(icon);
            auto* caption = new QLabel(box);
            caption->setObjectName(QStringLiteral("roleLabel"));
            // Rich text for the bold label only; the label itself is escaped.
            caption->setTextFormat(Qt::RichText);
            caption->setText(L::tr(QStringLiteral("Your role: "), QStringLiteral("Jukumu lako: "))
                                 .toHtmlEscaped()
                + QStringLiteral("<b>") + roleLabel.toHtmlEscaped() + QStringLiteral("</b>"));
            caption->setStyleSheet(
                QStringLiteral("font-size: 14px; color: %1;").arg(AppColors::css(AppColors::navy)));
            row->addWidget(caption);
            row->addStretch();
            column->addWidget(box);
        }

        auto* dashboard = primaryButton(
            L::tr(QStringLiteral("Go to Dashboard"), QStringLiteral("Rudi kwenye Dashibodi")),
            Glyph::grid, this);
        dashboard->setObjectName(QStringLiteral("dashboardPushButton"));
        connect(dashboard, &QPushButton::clicked, this, [onDashboard] { onDashboard(); });
        column->addSpacing(8);
        column->addWidget(dashboard);
        column->addWidget(text(L::tr(QStringLiteral("Need more access? Ask your business owner "
                                                    "to update your role."),
                                   QStringLiteral("Unahitaji ufikiaji zaidi? Mwambie mmiliki wa "
                                                  "biashara akusasishe jukumu lako.")),
            QStringLiteral("font-size: 13px; color: %1;").arg(AppColors::css(AppColors::muted)),
            this));
    }
};

// The fallback is translated, unlike a real role's label. It also covers a record that is still
// loading or failed to load, since rebuild() passes none then.
QString roleLabelOf(const std::optional<TeamMember>& member)
{
    if (!member)
        return L::tr(QStringLiteral("Team Member"), QStringLiteral("Mwanachama"));
    return TeamRoles::labelEn(member->role()); // English in both languages
}

// Gives the log a short code in place of the exception's own message. Exceptions of neither type,
// a std::runtime_error for instance, come out as "unknown".
QString codeOf(const std::exception& e)
{
    if (const auto* p = dynamic_cast<const PlatformException*>(&e))
        return p->code();
    if (const auto* c = dynamic_cast<const CloudException*>(&e))
        return c->code();
    return QStringLiteral("unknown");
}

} // namespace

AccessDeniedScreen::AccessDeniedScreen(ProviderContainer& container, GoFunction go, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , go_(std::move(go))
{
    setObjectName(QStringLiteral("accessDeniedScreen"));
    // Must exist before the first rebuild(), which adds the view to it.
    stack_ = new QStackedLayout(this);
    // Both are watched because the session state picks the view and the member record fills in the
    // role.
    container_.listen(sessionStateProvider, this, [this](const auto&, const auto&) { rebuild(); });
    container_.listen(currentMemberProvider, this, [this](const auto&, const auto&) { rebuild(); });
    rebuild();
}

AccessDeniedScreen::~AccessDeniedScreen() = default;

// Reads both providers afresh, so it can be called at any time and as often as needed. The retry
// flag is passed on too: a change of the member record during a retry brings up a new recovery
// view that is still checking.
void AccessDeniedScreen::rebuild()
{
    const SessionState state = container_.read(sessionStateProvider);
    const AsyncValue<std::optional<TeamMember>> memberValue
        = container_.read(currentMemberProvider);
    // A record without a value and a value holding no member both end as no member.
    const std::optional<TeamMember> member
        = memberValue.hasValue() ? *memberValue.value() : std::nullopt;
    QWidget* next = nullptr;
    if (state == SessionState::memberNotFound) {
        next = new RecoveryView(
            retrying_, [this] { retrySession(); }, [this] { signOut(); }, this);
    } else {
        next = new AccessView(
            member, roleLabelOf(member), [this] { go_(QStringLiteral("/")); }, this);
    }
    // The new view is added and made current before the old one is taken out, so the stack is not
    // left empty in between. On the first call view_ is null and there is nothing to remove.
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    if (view_) {
        stack_->removeWidget(view_);
        // The old view may be the sender of the click that led here.
        view_->deleteLater();
    }
    view_ = next;
}

// Shows the checking state for 800 ms and then builds the view again from whatever the session
// says by then. If the record has turned up, that is the access view; if not, the retry button
// comes back enabled.
void AccessDeniedScreen::retrySession()
{
    if (retrying_)
        return;
    // Set before rebuild(), which hands the flag to the new view.
    retrying_ = true;
    rebuild();
    // Asks nothing of the cloud: the record and the session are live; this only gives the
    // user a moment's feedback while they catch up.
    QPointer<AccessDeniedScreen> self(this);
    QTimer::singleShot(800, this, [self] {
        if (!self)
            return;
        self->retrying_ = false;
        self->rebuild();
    });
}

// Clears the role cache, signs out and goes to the welcome page, in that order. Failing to clear
// is logged and does not stop the rest; failing to sign out leaves the user on this page, free to
// press again. The flag turns away a second click while the first is still running.
void AccessDeniedScreen::signOut()
{
    if (signingOut_)
        return;
    signingOut_ = true;
    const RoleCacheService cache = container_.read(roleCacheServiceProvider);
    CloudAuth* auth = container_.read(cloudAuthProvider);
    // The lambda captures nothing: it is a temporary, gone at the end of this statement, and
    // captures would go with it while the coroutine is still suspended. Parameters are kept in the
    // coroutine's own frame. The returned task is dropped, which QCoro allows; the work runs on to
    // its end.
    [](QPointer<AccessDeniedScreen> self, RoleCacheService roleCache,
        QPointer<CloudAuth> cloudAuth) -> QCoro::Task<> {
        try {
            co_await roleCache.clear();
        } catch (const std::exception& e) {
            // Where no secret store runs the cache cannot be cleared; it is keyed by uid, so
            // signing out is still safe.
            qWarning("The role cache could not be cleared (%s).", qPrintable(codeOf(e)));
        }
        bool signedOut = false;
        try {
            // Checked only now, as the object may have been destroyed during the wait above.
            // Without it signedOut stays false and the page stays.
            if (cloudAuth) {
                co_await cloudAuth->signOut();
                signedOut = true;
            }
        } catch (const std::exception& e) {
            qWarning("Signing out failed (%s).", qPrintable(codeOf(e)));
        }
        // The screen may be gone after either wait; the sign-out itself has been carried through
        // by then.
        if (!self)
            co_return;
        // Reset before go_, which comes last because navigating may take this screen away; no
        // member may be touched after it.
        self->signingOut_ = false;
        if (signedOut)
            self->go_(QStringLiteral("/welcome"));
    }(QPointer<AccessDeniedScreen>(this), cache, QPointer<CloudAuth>(auth));
}

} // namespace kivora
