#pragma once

#include <stdexcept>
#include <string>

#include "platform/system_reason.h"

namespace norvel {

// Joins what could not be done and why in a message a person reads: "<what>：<reason>".
inline constexpr const char kReasonSeparator[] = "：";

// What every system operation raises when it cannot do its work. The text is the reason in
// Chinese (for example "没有那个文件或目录"), ready for the install log and the run's summary.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace norvel
