#pragma once

namespace platform {

// Whether this build of the program reads archives: it was built with
// libarchive, whose plugin reads them. A build without it reads plain
// nodelists only.
bool BuildReadsArchives();

}  // namespace platform
