#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace norvel {

// The nearest folder on the way to path (path itself included when it is a folder, every link on
// the way resolved) that someone other than its owner may change: one that group or others may
// write without the sticky bit, or whose owner is neither the caller nor root. Such a folder lets
// another user swap what lies below it. Nothing when there is none.
std::optional<std::filesystem::path> folderOthersMayChange(const std::filesystem::path& path);

// The reason a folder that folderOthersMayChange found is refused: "文件夹 <folder>
// 可被其他用户修改" with the folder as given.
std::string othersMayChangeReason(const std::string& folder);

}  // namespace norvel
