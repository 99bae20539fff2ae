#pragma once

#include <QDBusVariant>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kivora::runner {

// Where the desktop's light or dark preference is read. Each read is fresh.
class ThemeSource {
public:
    virtual ~ThemeSource() = default;
    // True for dark, false for light, none when the preference cannot be read.
    virtual std::optional<bool> prefersDark() = 0;
};

// The XDG desktop portal's "color-scheme" setting (1 dark, 0 or 2 light).
class PortalThemeSource final : public ThemeSource {
public:
    std::optional<bool> prefersDark() override;
};

// GNOME's "color-scheme" setting, read through gsettings when it is installed.
class GnomeThemeSource final : public ThemeSource {
public:
    std::optional<bool> prefersDark() override;
};

// The first source that can answer.
class FirstAnsweringThemeSource final : public ThemeSource {
public:
    explicit FirstAnsweringThemeSource(std::vector<std::unique_ptr<ThemeSource>> sources);
    std::optional<bool> prefersDark() override;

private:
    std::vector<std::unique_ptr<ThemeSource>> sources_;
};

// The portal, else GNOME.
std::unique_ptr<ThemeSource> makeSystemThemeSource();

// Where the preference is written: the title bar of one window.
class TitleBarTheme {
public:
    virtual ~TitleBarTheme() = default;
    virtual void setDark(QWidget* window, bool dark) = 0;
};

// The X11 dark-variant hint (_GTK_THEME_VARIANT "dark" or "light"); does nothing elsewhere.
class X11TitleBarTheme final : public TitleBarTheme {
public:
    void setDark(QWidget* window, bool dark) override;
};

// Reads the preference and writes it to the window's title bar; leaves the title bar alone
// when the preference cannot be read.
void applySystemTheme(QWidget* window, ThemeSource& source, TitleBarTheme& titleBar);

// Calls `changed` when the portal reports a new colour scheme, while the watcher lives.
class PortalThemeWatcher final : public QObject {
    Q_OBJECT

public:
    explicit PortalThemeWatcher(std::function<void()> changed, QObject* parent = nullptr);

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    std::function<void()> changed_;
};

// True when a session bus is configured; never autolaunches one.
bool sessionBusConfigured();

} // namespace kivora::runner
