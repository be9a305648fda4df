#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace norvel::test {

// Every file, folder and link below a folder, with its content (or link target) and permissions,
// keyed by the path relative to the folder.
using Tree = std::map<std::string, std::string>;

// The tree below top; the skipped paths (and what lies below them) are left out.
Tree treeOf(const std::filesystem::path& top,
            const std::vector<std::filesystem::path>& skipped = {});

// What differs between two trees, one line per entry; "" when they are the same.
std::string changes(const Tree& before, const Tree& after);

}  // namespace norvel::test
