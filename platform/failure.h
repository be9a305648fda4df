#pragma once

#include <stdexcept>
#include <string>

namespace norvel {

// What every system operation raises when it cannot do its work. The text is the reason as the
// system gives it (for example "No such file or directory"), ready for the install log and the
// run's summary.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& reason) : std::runtime_error(reason) {}
};

// The reason text of the current errno value.
std::string systemErrorText(int errorNumber);

}  // namespace norvel
