// kivora-db: opens (creating or upgrading) or describes a database file of the application.

#include "queue_counts.h"
#include "schema_dump.h"

#include "core/database/app_database.h"

#include <QCoreApplication>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace kivora;

namespace {

int usage(QTextStream& err)
{
    err << "usage: kivora-db open FILE    open FILE through the application's database, creating "
           "or "
           "upgrading it\n"
           "       kivora-db schema FILE  print the tables, columns, keys and indexes of FILE\n"
           "       kivora-db queue FILE   print the number of outbox entries in each status\n";
    err.flush();
    return 2;
}

QCoro::Task<int> openFile(AppDatabase& db, QTextStream& out, QTextStream& err)
{
    try {
        const qint64 version = co_await db.run(
            [](Connection& c) { return c.scalar(QStringLiteral("PRAGMA user_version")).toInt(); });
        out << "user_version=" << version << Qt::endl;
        co_return 0;
    } catch (const std::exception& e) {
        err << "Cannot open " << db.filePath() << ": " << QString::fromUtf8(e.what()) << Qt::endl;
        co_return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        return usage(err);
    }
    const QString& command = args[0];
    const QString& file = args[1];
    if (command == QLatin1String("open")) {
        AppDatabase db(file);
        return QCoro::waitFor(openFile(db, out, err));
    }
    if (command == QLatin1String("schema")) {
        return tools::dumpSchema(file, out, err) ? 0 : 1;
    }
    if (command == QLatin1String("queue")) {
        return tools::printQueueCounts(file, out, err) ? 0 : 1;
    }
    return usage(err);
}
