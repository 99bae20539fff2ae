#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

namespace kivora {

// A page whose screen is built only once its code has loaded: the skeleton until then. Every
// screen is linked into the program, so the load completes on the next turn of the event loop.
class LazyPage : public QWidget {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<>()>;

    LazyPage(std::function<QWidget*()> build, Load load = {}, QWidget* parent = nullptr);

    // The built screen; none while the skeleton shows.
    QWidget* screen() const { return screen_; }

    // Completes on the next turn of the event loop (all screen code is already present).
    static QCoro::Task<> loadNow();

signals:
    void screenBuilt(QWidget* screen);

private:
    QCoro::Task<> start(Load load);

    std::function<QWidget*()> build_;
    QPointer<QWidget> skeleton_;
    QPointer<QWidget> screen_;
};

} // namespace kivora
