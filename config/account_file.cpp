#include "config/account_file.h"

namespace norvel {

void writeAccountFile(RunContext&) {}

}  // namespace norvel
