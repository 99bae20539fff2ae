#pragma once

#include "shell/shell_logic.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace kivora {

// The navigation panel: a navy panel at the left edge, 72 % of the window up to 300 wide, with
// the signed-in person, their role (not for the owner), and the sections grouped under their
// labels; a white flared tab marks the current one. A press beside it closes it.
class NavigationPanel {
public:
    NavigationPanel() = delete;

    struct Content {
        std::vector<ShellLogic::PanelRow> rows;
        ShellLogic::ProfileData header;
        std::optional<QString> roleTag;
        QString location; // the current full location, which selects its entry
    };
    struct Built {
        QWidget* layer = nullptr; // for a full-window overlay
        QWidget* focus = nullptr; // the current section's entry, if listed
    };
    // `choose` runs with an entry's path once the entry has closed the panel.
    static Built build(const Content& content, std::function<void(const QString& path)> choose);
    static int panelWidth(int windowWidth);
};

} // namespace kivora
