/*
 * Wraps one child widget edge to edge in a zero-margin layout, which also makes the placeholder
 * its parent.
 */
#include "shared/routing/shell_placeholder.h"

#include <QVBoxLayout>

namespace kivora {

ShellPlaceholder::ShellPlaceholder(QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mainShellPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

} // namespace kivora
