/*
 * Maps the phases of an export to a fraction and a status text, and builds its closing messages;
 * it is stateless, so the page decides when to show them.
 */
#include "features/settings/presentation/screens/data_export_logic.h"

#include <cmath>

namespace kivora {

namespace {
QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}
} // namespace

double DataExportLogic::progressOf(Phase phase)
{
    switch (phase) {
    case Phase::preparing:
        return 0;
    case Phase::gathering:
        return 0.3;
    case Phase::building:
        return 0.7;
    case Phase::done:
        break;
    }
    // `done` leaves the switch and lands here, as would a value outside the enum.
    return 1;
}

QString DataExportLogic::statusText(Phase phase, bool sw)
{
    switch (phase) {
    case Phase::preparing:
        return pick(sw, "Preparing export...", "Inatayarisha hamisha...");
    case Phase::gathering:
        return pick(sw, "Gathering data...", "Ina kufanya kazi na data...");
    case Phase::building:
        return pick(sw, "Compressing...", "Inajenga faili...");
    case Phase::done:
        break;
    }
    // `done` has no status text, so the result is an empty string.
    return {};
}

QString DataExportLogic::percent(double progress)
{
    // Rounds instead of cutting off: 0.29 * 100 falls just under 29 in floating point and still
    // gives "29%".
    return QString::number(std::lround(progress * 100)) + u'%';
}

QString DataExportLogic::successMessage(const QString& fileName, bool sw)
{
    return pick(sw, "Data exported: ", "Data ilihamishibwa: ") + fileName;
}

QString DataExportLogic::failureMessage(bool sw)
{
    return pick(sw, "Export failed", "Hamisha iliishindwa");
}

QString DataExportLogic::refusedMessage(bool sw)
{
    return pick(sw, "You do not have permission for this.", "Huna ruhusa ya kufanya hili.");
}

} // namespace kivora
