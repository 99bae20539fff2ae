/*
 * Publishes the space taken by the shell's bars on a scope widget and lets widgets inside find it
 * by walking up their parents. The bottom lift is a child object with a change signal, which
 * NavAwareFab follows to pad its button. The top inset is a plain dynamic property without a
 * signal of its own, read when asked for.
 */
#include "shared/widgets/kit/nav_bar_lift.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kivora {

NavBarLift::NavBarLift(QWidget* scope)
    : QObject(scope)
{
    setObjectName(QStringLiteral("navBarLift"));
}

NavBarLift* NavBarLift::install(QWidget* scope)
{
    if (!scope)
        return nullptr;
    if (auto* existing = scope->findChild<NavBarLift*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto* lift = new NavBarLift(scope);
    // Buttons placed before the shell published its lift start following it now.
    for (NavAwareFab* fab : scope->findChildren<NavAwareFab*>())
        fab->follow();
    return lift;
}

NavBarLift* NavBarLift::find(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        // Only direct children count, so a lift belonging to a sibling branch is not picked up on
        // the way.
        if (auto* lift = w->findChild<NavBarLift*>(QString(), Qt::FindDirectChildrenOnly))
            return lift;
    }
    return nullptr;
}

double NavBarLift::of(const QWidget* context)
{
    const NavBarLift* lift = find(context);
    return lift ? lift->lift() : 0.0;
}

namespace {
constexpr const char* kTopBarInset = "kivoraTopBarInset";
}

void TopBarInset::install(QWidget* scope, int inset)
{
    if (scope)
        scope->setProperty(kTopBarInset, std::max(0, inset));
}

int TopBarInset::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        const QVariant v = w->property(kTopBarInset);
        // An inset of 0 is still a valid value and ends the search, so an inner scope can cancel
        // an outer one.
        if (v.isValid())
            return v.toInt();
    }
    return 0;
}

void NavBarLift::setLift(double lift)
{
    // NaN never equals itself, so it would get past the comparison below and signal on each call.
    if (!std::isfinite(lift))
        lift = 0;
    if (lift == lift_)
        return;
    lift_ = lift;
    emit liftChanged(lift_);
}

NavAwareFab::NavAwareFab(QWidget* fab, QWidget* parent)
    : QWidget(parent)
    , fab_(fab)
{
    setObjectName(QStringLiteral("navAwareFab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (fab_)
        layout->addWidget(fab_);
    follow();
}

int NavAwareFab::bottomPadding() const
{
    return static_cast<int>(std::round(std::max(0.0, NavBarLift::of(this) - bottomInset)));
}

// ParentChange reaches the widget that is itself moved; when a page around it moves, Show brings
// it up to date.
bool NavAwareFab::event(QEvent* event)
{
    // A page is built before the router places it in the shell: shown there, it finds the
    // shell's lift.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        follow();
    return QWidget::event(event);
}

// Listens to the lift above its current place; a move into another scope listens there.
void NavAwareFab::follow()
{
    // Dropped first, so repeated calls leave one connection and a former scope no longer sets the
    // padding.
    disconnect(connection_);
    if (NavBarLift* lift = NavBarLift::find(this)) {
        connection_ = connect(lift, &NavBarLift::liftChanged, this, [this] {
            layout()->setContentsMargins(0, 0, 0, bottomPadding());
        });
    }
    // The signal reports later changes only, so the present lift is applied here; without a lift
    // the padding returns to 0.
    layout()->setContentsMargins(0, 0, 0, bottomPadding());
}

} // namespace kivora
