#pragma once

#include <QString>
#include <QTextStream>

#include <qcoro/qcorotask.h>

namespace kivora::tools {

// The business the load writes into.
inline constexpr const char* kLoadBusiness = "load-shop";

// Seeds the load business on first use (stock items with their opening stock, customers,
// activated accounts), then records `count` sales through the sale recorder, printing
// "sale <id> <number>" after each commit. Returns the exit code.
QCoro::Task<int> runSaleLoad(QString path, qint64 count, quint32 seed, QTextStream& out,
    QTextStream& err);

} // namespace kivora::tools
