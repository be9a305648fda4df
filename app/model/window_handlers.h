#pragma once

#include "run/form.h"

namespace norvel {

// Click on the server or the client kind option: switches the kind and the visible group when that
// option is selected. While a run is in progress the kind stays: the selection goes back to the
// option of InstallKind, so what the window shows keeps matching what the run reads.
void onServerOptionClick(Form& form, WindowValues& window);
void onClientOptionClick(Form& form, WindowValues& window);

}  // namespace norvel
