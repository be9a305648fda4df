#pragma once

#include <string>

namespace norvel {

// The bash completion script of norvel-setup, made from the table of commands and the table of
// settings: the command words, each command's options, and what follows an option.
std::string completionScript();

}  // namespace norvel
