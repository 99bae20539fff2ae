#pragma once

#include <QString>
#include <QTextStream>

namespace kivora::tools {

// Reads FILE without changing it (no upgrade, no checkpoint) and prints "ok", or the first
// violation of the ledgers, naming its record: a committed sale missing or incomplete, a row
// or outbox entry without its sale, an expense whose withdrawals or payable do not match it,
// an account whose balance is not its opening plus its live entries, an item whose stock is
// not its opening plus its queued changes, a customer balance that does not add up.
// `committedLog` is the output of the load (lines "sale <id> <number>"); empty for none. Returns the exit code (0 or 1).
int checkSales(const QString& path, const QString& committedLog, QTextStream& out, QTextStream& err);

} // namespace kivora::tools
