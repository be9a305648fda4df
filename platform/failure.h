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

// A failure at one file or folder: "<path>: <reason>". The reason stays apart, so that a layer
// that knows the file by the name its caller gave (a Windows-form path) can name it so.
class PathFailure : public Failure {
 public:
  PathFailure(const std::string& path, const std::string& reason)
      : Failure(path + ": " + reason), reason_(reason) {}
  PathFailure(const std::string& path, int errorNumber)
      : PathFailure(path, systemErrorText(errorNumber)) {}
  PathFailure(const std::string& path, const std::error_code& error)
      : PathFailure(path, systemErrorText(error)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

}  // namespace norvel
