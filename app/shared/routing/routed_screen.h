#pragma once

namespace kivora {

// What a screen may offer the router and the shell, besides being built with its route's
// arguments. A screen widget inherits it next to QWidget; the page layer finds it by cast.
class RoutedScreen {
public:
    virtual ~RoutedScreen() = default;
    // The page came to the top of its stack (after a navigation or a pop).
    virtual void routeBecameCurrent() { }
    // The back action reached this page: true when the screen dealt with it itself.
    virtual bool handleBack() { return false; }
};

} // namespace kivora
