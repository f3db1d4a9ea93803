#pragma once

#include "platform/result.h"

namespace platform {

// The DOS error number for a host errno value.
ErrorNumber ErrorNumberFor(int host_errno);
// The failure of a host call that left errno at `host_errno`: its DOS error
// number, and the errno value as its cause.
Status HostFailure(int host_errno);

}  // namespace platform
