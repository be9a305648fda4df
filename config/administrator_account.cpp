#include "config/administrator_account.h"

namespace norvel {

void writeAdministratorAccount(RunContext&) {}

}  // namespace norvel
