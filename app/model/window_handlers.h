#pragma once

#include "platform/form.h"

namespace norvel {

// Click on Option1 / Option2: switches the kind and the visible group when that option is
// selected. While a run is in progress the kind stays: the selection goes back to the option of
// InstallKind, so what the window shows keeps matching what the run reads.
void onOption1Click(Form& form, WindowValues& window);
void onOption2Click(Form& form, WindowValues& window);

}  // namespace norvel
