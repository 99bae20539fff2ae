#pragma once

class QAbstractScrollArea;

namespace kivora {

// Lists and pages can be dragged with a mouse as with a finger. Applied to scrolling lists only:
// a drag on a text field still selects its text.
class AppScrollBehavior {
public:
    AppScrollBehavior() = delete;

    // Makes a left-button drag on `area`'s viewport scroll it, per pixel, once the pointer has
    // moved the platform's drag distance; a press that does not move stays a click. The drag's
    // moves and its release are not passed to the view, so it neither selects nor clicks.
    static void apply(QAbstractScrollArea* area);
};

} // namespace kivora
