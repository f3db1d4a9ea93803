#include "display/display_lists.h"

namespace display {

void WriteListEntry(driver::RunContext&, bool, bool) {}
void WriteListHeader(driver::RunContext&) {}
void FinishDisplayLists(driver::RunContext&) {}

}  // namespace display
