#pragma once

#include "run/run_context.h"

namespace norvel {

// The settings checked for what the installed programs can store and use: no box of the kind
// may hold a control character ("输入的内容含有控制字符，请修改。"); the install folder must be a
// path the installed Windows programs can use (no reserved device name, no name ending in a dot
// or a space, at most 259 characters) and no file; every text that goes
// into a code-page-936 file must be representable there, every port a whole number from 1 to
// 65535. The first one refused is reported, its box gets the focus, and it stops the run as
// Refused.
StageOutcome CheckStorableSettings(RunContext& run);

}  // namespace norvel
