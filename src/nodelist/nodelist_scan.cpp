#include "nodelist/nodelist_scan.h"

namespace nodelist {

void ScanNodelist(driver::RunContext&) {}

}  // namespace nodelist
