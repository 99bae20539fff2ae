#pragma once

#include "shared/routing/page_stack_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

namespace kivora {

class Router;
struct RoutePage;

// The routed part of the window: the router's pages as a stack of widgets. Pages of a shell
// route sit in the shell's own nested stack, which stays while the user moves between the
// shell's sections; leaving the shell drops it.
class RouterView : public QWidget {
    Q_OBJECT
public:
    explicit RouterView(Router& router, QWidget* parent = nullptr);

    Router& router() const { return router_; }
    PageStackView* rootStack() const { return root_; }
    // The nested stack of the shell on top, if the top page is in a shell.
    PageStackView* shellStack() const;
    // The widget of the page on top (inside the shell when there is one); for a lazy page,
    // its screen once built, else the lazy page itself.
    QWidget* currentPage() const;

    void setReduceMotion(std::function<bool()> reduceMotion);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    QWidget* buildPage(const RoutePage& page);
    void tellCurrent(QWidget* page, const QString& key);
    void installBackHandler(const QString& key, QWidget* screen);

    Router& router_;
    PageStackView* root_;
    std::map<QString, QPointer<PageStackView>> shellStacks_;
    std::function<bool()> reduceMotion_;
    QPointer<QWidget> lastCurrent_;
    QString lastCurrentKey_;
};

} // namespace kivora
