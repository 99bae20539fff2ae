#pragma once

#include "core/state/providers.h"
#include "features/settings/data/audit_log_event.h"

namespace kivora {

// The newest 100 entries of the current business, live while a screen watches; an empty list
// without a business. An entry that does not read is left out (and logged), never the log.
extern const StreamProvider<QList<AuditLogEvent>> auditLogsProvider;

} // namespace kivora
