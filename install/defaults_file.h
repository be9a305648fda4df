#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run/form.h"

namespace norvel {

inline constexpr const char kDefaultsFileName[] = "SF.txt";

// The lines of SF.txt that hold defaults (organisation, server address, file port, message
// port); the table of settings says which box each one fills.
struct Defaults {
  std::vector<std::string> lines;
};

// Reads the first lines of the defaults file, those that hold defaults (UTF-8 as an editor saves
// it, with or without a byte-order mark, else code page 936; CR LF or LF). Throws Failure with the
// reason in Chinese
// ("文件不存在。", "不是普通文件。" for a folder, pipe or device, "文件过大（超过 1 MB）…" for a
// file larger than 1 MiB, "文件少于四行。", or what made
// the text unreadable), at once: a pipe is never waited on.
Defaults readDefaultsFile(const std::filesystem::path& file);

// Fills every setting box the table fills from SF.txt: the window's, or a run's settings.
void applyDefaults(Form& form, const Defaults& defaults);
void applyDefaults(RunSettings& settings, const Defaults& defaults);

}  // namespace norvel
