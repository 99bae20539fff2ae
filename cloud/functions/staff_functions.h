#pragma once

namespace kivora::cloud {

class FunctionRegistry;

// ensureStaffPointer {businessId, memberId}: writes the caller's pointer document
// businesses/{businessId}/staff/{caller} when it is missing and the member record
// staff/{memberId} names the verified caller as its workerUid. The pointer copies the record's
// permissions, phone and status, so a suspended record never yields an active pointer.
// Answers {"created": bool}.
void addStaffFunctions(FunctionRegistry& registry);

} // namespace kivora::cloud
