#pragma once

#include "core/session/permission_service.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

namespace kivora {

class AppDatabase;

// A refused export: the user lacks the right to take the data away.
class ExportRefused : public std::runtime_error {
public:
    ExportRefused()
        : std::runtime_error("export refused")
    {
    }
};

// One copy of the business's data as a JSON or CSV file. The rows are read on the database
// worker and the file is written on a thread of its own through QSaveFile, so a failure leaves
// no partial file and the interface never waits.
class DataExportService {
public:
    // The kinds of data, in file order.
    static const QStringList& dataTypes(); // invoices, customers, expenses, inventory, accounts, settings

    struct Request {
        QSet<QString> types;
        QString format = QStringLiteral("json"); // or "csv"
        QString folder;
        QDateTime now;
        QString businessId;
        PermissionService rights;
        QString uid; // the member's own rows under an "own" scope
        // "Account Settings": only these profile fields and preferences are ever written.
        QVariantMap profile;
        QString language;
        bool reducedMotion = false;
    };
    struct Result {
        QString path;
        QString fileName;
    };
    enum class Phase { gathering, building };

    explicit DataExportService(AppDatabase& db)
        : db_(db)
    {
    }

    // "kivora-data-2026-12-19T17:59:20.123.json": local time to the millisecond.
    static QString fileName(const QDateTime& now, const QString& format);
    // The allow-listed profile keys of "Account Settings".
    static const QStringList& profileKeys();

    // Throws ExportRefused without the right, or the error that stopped the export.
    QCoro::Task<Result> run(Request request, std::function<void(Phase)> onPhase = {}) const;

private:
    AppDatabase& db_;
};

} // namespace kivora
