#pragma once

#include <QString>
#include <QTextStream>

namespace kivora::tools {

// Writes "status=count" for each outbox status, in the state machine's order, zeros included.
// Opens the file read-only; returns false (with the reason written to `err`) when the file is
// missing, is not an SQLite database or has no outbox table.
bool printQueueCounts(const QString& path, QTextStream& out, QTextStream& err);

} // namespace kivora::tools
