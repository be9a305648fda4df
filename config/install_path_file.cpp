#include "config/install_path_file.h"

namespace norvel {

void writeInstallPathFile(RunContext&) {}

}  // namespace norvel
