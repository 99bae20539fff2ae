#pragma once

namespace kivora {

struct RoutePage;

// Told of every page that enters or leaves the router's stack, shell pages included, in the
// order they happen.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(const RoutePage& page, const RoutePage* previous)
    {
        (void)page;
        (void)previous;
    }
    virtual void didPop(const RoutePage& page, const RoutePage* previous)
    {
        (void)page;
        (void)previous;
    }
    // A page taken away by a navigation that replaced the stack.
    virtual void didRemove(const RoutePage& page, const RoutePage* previous)
    {
        (void)page;
        (void)previous;
    }
};

} // namespace kivora
