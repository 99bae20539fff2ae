#pragma once

#include <QWidget>

namespace kivora {

// Stands in for the navigation shell until it is part of the program: the shell's nested page
// stack, filling the window.
class ShellPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit ShellPlaceholder(QWidget* child, QWidget* parent = nullptr);
};

} // namespace kivora
