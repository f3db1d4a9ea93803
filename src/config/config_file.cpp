#include "config/config_file.h"

namespace config {

void ReadConfigFile(driver::RunContext&) {}

}  // namespace config
