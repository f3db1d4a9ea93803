#include "platform/archive/archive_support.h"

// The build says it: 1 when the archive plugin was built with libarchive.
#ifndef DARUDAZO_READS_ARCHIVES
#error "DARUDAZO_READS_ARCHIVES must be defined by the build"
#endif

namespace platform {

bool BuildReadsArchives() { return DARUDAZO_READS_ARCHIVES != 0; }

}  // namespace platform
