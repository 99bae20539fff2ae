/*
 * Swaps a skeleton for the real screen: the constructor lays out the skeleton and starts a
 * coroutine, which awaits the load, builds the screen, adds it to the same layout and then
 * announces it.
 */
#include "shared/routing/lazy_page.h"

#include "shared/routing/route_skeleton.h"

#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

namespace kivora {

LazyPage::LazyPage(std::function<QWidget*()> build, Load load, QWidget* parent)
    : QWidget(parent)
    , build_(std::move(build))
{
    setObjectName(QStringLiteral("lazyPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    skeleton_ = new RouteSkeleton(this);
    layout->addWidget(skeleton_);
    start(load ? std::move(load) : Load(&LazyPage::loadNow));
}

QCoro::Task<> LazyPage::loadNow()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

QCoro::Task<> LazyPage::start(Load load)
{
    // The page can be deleted while the load is awaited, so no member may be touched after it
    // unless this guard still holds.
    QPointer<LazyPage> self(this);
    co_await load();
    if (!self) {
        co_return;
    }
    QWidget* screen = build_ ? build_() : nullptr;
    if (screen == nullptr) {
        co_return;
    }
    screen_ = screen;
    layout()->addWidget(screen);
    delete skeleton_.data();
    emit screenBuilt(screen);
}

} // namespace kivora
