#pragma once

#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kivora {

class OverlayHost;

enum class AppNotificationType { info, success, error, warning };

struct ToastAction {
    QString label;
    std::function<void()> onPressed;
    std::optional<QColor> color;
};

struct ToastOptions {
    AppNotificationType type = AppNotificationType::info;
    std::optional<int> durationMs; // 4 s when none
    std::optional<QString> icon; // a Material icon name; none = the kind's own
    bool showIcon = true;
    std::optional<ToastAction> action;
    // A second button after the first ("toastSecondActionButton"; a file's "Save as…" and
    // "Print").
    std::optional<ToastAction> secondAction;
};

// Short feedback in one floating card near the bottom of the window, above every page, sheet
// and dialog; it goes away by itself. Callers pass finished texts. One toast at a time: a new
// one removes the current one at once.
class AppNotification {
public:
    AppNotification() = delete;

    static constexpr int defaultDurationMs = 4000;
    static constexpr int motionMs = 220;

    // Shows over the host that encloses `context`, lifted above the shell's bottom bar. Nothing
    // when the context is gone or sits in no host.
    static void show(QWidget* context, const QString& message, ToastOptions options = {});
    // Shows in the given host (taken before closing a sheet, so the toast outlives it).
    static void showVia(OverlayHost* overlay, const QString& message, ToastOptions options = {},
        double navLift = 0);

    static void success(QWidget* context, const QString& message);
    static void error(QWidget* context, const QString& message);
    static void warning(QWidget* context, const QString& message);
    // An icon only when one is given.
    static void info(QWidget* context, const QString& message,
        std::optional<int> durationMs = std::nullopt, std::optional<QString> icon = std::nullopt,
        std::optional<ToastAction> action = std::nullopt);

    // The card on screen, for tests and the shell; none when no toast shows.
    static QWidget* current();
    // The card's colour and default icon of a kind.
    static QColor colorOf(AppNotificationType type);
    static QString defaultIconOf(AppNotificationType type);
    // Distance of the card's bottom edge from the host's bottom edge.
    static double bottomOffset(double navLift) { return 16 + navLift + 64; }
};

} // namespace kivora
