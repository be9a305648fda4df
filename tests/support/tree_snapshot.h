#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace norvel::test {

// Every file, folder and link below a folder, by relative path: its content (or link target, or
// "folder") and its permissions. Entries at a skipped path, and all below a skipped folder, are
// left out.
using Tree = std::map<std::string, std::string>;
Tree treeOf(const std::filesystem::path& top,
            const std::vector<std::filesystem::path>& skipped = {});

// What differs between two trees, one line per entry; "" when they are the same.
std::string changes(const Tree& before, const Tree& after);

// Every regular file below a folder, as relative path -> content.
std::map<std::string, std::string> fileContents(const std::filesystem::path& folder);

}  // namespace norvel::test
