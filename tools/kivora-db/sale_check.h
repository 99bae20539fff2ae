#pragma once

#include <QString>
#include <QTextStream>

namespace kivora::tools {

// Reads FILE without changing it (no upgrade, no checkpoint) and prints "ok", or the first
// sale-integrity violation: a committed sale missing or incomplete, a row or outbox entry
// without its sale, a stock or balance that does not add up. `committedLog` is the output of
// the load (lines "sale <id> <number>"); empty for none. Returns the exit code (0 or 1).
int checkSales(const QString& path, const QString& committedLog, QTextStream& out, QTextStream& err);

} // namespace kivora::tools
