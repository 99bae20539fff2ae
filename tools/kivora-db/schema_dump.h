#pragma once

#include <QString>
#include <QTextStream>

namespace kivora::tools {

// Writes the tables, columns, keys and indexes of a database file, opened read-only.
// Returns false (with the error written to `err`) when the file cannot be read.
bool dumpSchema(const QString& path, QTextStream& out, QTextStream& err);

} // namespace kivora::tools
