#pragma once

#include <QObject>
#include <QWidget>

namespace kivora {

// The room the shell's floating bottom bar takes at the bottom of the routed page, published on
// the widget that holds the page. Views below it read it with of(); they are told only when the
// lift really changes.
class NavBarLift : public QObject {
    Q_OBJECT
public:
    // The lift of `scope` and everything inside it, created on first use.
    static NavBarLift* install(QWidget* scope);
    // The nearest lift above `context`; none outside the shell.
    static NavBarLift* find(const QWidget* context);
    // The nearest lift's value, 0 outside the shell.
    static double of(const QWidget* context);

    double lift() const { return lift_; }
    void setLift(double lift);

signals:
    void liftChanged(double lift);

private:
    explicit NavBarLift(QWidget* scope);
    double lift_ = 0;
};

// The room the shell's floating top bar takes over the top of the routed page, which runs
// behind it: headers at the page's top start below it. 0 outside the shell.
class TopBarInset {
public:
    TopBarInset() = delete;
    static void install(QWidget* scope, int inset);
    // The nearest inset above `context`.
    static int of(const QWidget* context);
};

// Holds a floating action button and keeps it above the bottom bar: it pads its child from the
// bottom by the lift less the window's bottom inset (none on the desktop), never less than 0.
class NavAwareFab : public QWidget {
    Q_OBJECT
public:
    explicit NavAwareFab(QWidget* fab, QWidget* parent = nullptr);

    QWidget* fab() const { return fab_; }
    int bottomPadding() const;
    // The desktop has no system inset at the bottom; kept for the rule's sake.
    static constexpr double bottomInset = 0;

protected:
    bool event(QEvent* event) override;

private:
    friend class NavBarLift;
    void follow();
    QWidget* fab_;
    QMetaObject::Connection connection_;
};

} // namespace kivora
