#pragma once

#include "features/reports/domain/aging_report.h"

namespace kivora::aging_detail {

// A report with its four labelled buckets and nothing in them.
AgingReport emptyReport();
// Adds "_ageDays" and "_amount" to the entry and files it under its age.
void place(AgingReport& report, QVariantMap entry, qint64 ageDays, double amount);

} // namespace kivora::aging_detail
