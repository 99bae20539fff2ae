#pragma once

#include <QStringList>
#include <QTextStream>

namespace kivora::tools {

// kivora-db report KIND FILE [--from yyyy-MM-dd] [--to yyyy-MM-dd] [--business ID]: the
// report's record as ordered JSON, computed as the report screens compute it. FILE is opened
// read-only. Exit 2 for a bad request (unknown kind, a date that is no day, --from after --to,
// several businesses without --business), 1 when the file cannot be read as a database of this
// program, 0 otherwise.
int printReport(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace kivora::tools
