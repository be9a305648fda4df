/*
 * Generates the bash completion script for norvel-setup from the command table and the settings
 * table, so the script follows every change to a command or option row. completionScript wraps
 * fixed head and tail text around four generated pieces. The first finds the first command word
 * typed. The second completes an option's value by its OptionValue. The third holds one branch per
 * command listing its options or completing a folder. The fourth is a fallback for when no command
 * has been typed. optionsOf gives each command's accepted options, and optionsTaking groups option
 * names across all commands by value kind.
 */
#include "cli/completion_script.h"

#include <set>
#include <vector>

#include "cli/command_table.h"
#include "cli/options.h"
#include "run/setting_table.h"

namespace norvel {
namespace {

// The loop scans the words between the program name and the word being completed; the generated
// branch breaks at the first command word, setting $command.
constexpr const char kScriptHead[] =
    "# bash completion for norvel-setup: its commands, each command's options and their values.\n"
    "_norvel_setup() {\n"
    "  local current previous command word\n"
    "  current=${COMP_WORDS[COMP_CWORD]}\n"
    "  previous=${COMP_WORDS[COMP_CWORD-1]}\n"
    "  command=\n"
    "  for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
    "    case $word in\n";

// Every branch that did not return leaves its words in $options, and compgen keeps those that
// start with the current word.
constexpr const char kScriptTail[] =
    "  esac\n"
    "  COMPREPLY=($(compgen -W \"$options\" -- \"$current\"))\n"
    "}\n"
    "complete -F _norvel_setup norvel-setup\n";

// Directory and file completions set COMPREPLY themselves and return early instead of going
// through $options.
constexpr const char kFolders[] = "COMPREPLY=($(compgen -d -- \"$current\"))";
constexpr const char kFiles[] = "COMPREPLY=($(compgen -f -- \"$current\"))";

// A command's options as the parser reads them: the settings' first where it takes them.
std::vector<std::pair<std::string, OptionValue>> optionsOf(const CommandEntry& entry) {
  std::vector<std::pair<std::string, OptionValue>> options;
  // Settings options come first and are completed as free text; a row with a null option has no
  // command-line name.
  if (entry.takesSettings) {
    for (const SettingRow& row : kSettingRows) {
      if (row.option) options.emplace_back(row.option, OptionValue::Text);
    }
  }
  for (const OptionRow* row : entry.options) {
    // Refused rows such as --password are left out so they are never suggested.
    if (row->value != OptionValue::Refused) options.emplace_back(row->name, row->value);
  }
  return options;
}

// The words joined by " | ", as a case pattern.
std::string pattern(const std::vector<std::string>& words) {
  std::string text;
  // For example {"--a", "--b"} gives "--a | --b"; an empty list gives an empty string.
  for (const std::string& word : words) text += (text.empty() ? "" : " | ") + word;
  return text;
}

// The options of every command whose value is of this kind, each once.
std::vector<std::string> optionsTaking(OptionValue value) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  // The window's package option belongs to no command but takes a folder, so it is put first and
  // marked seen.
  if (value == OptionValue::Folder) names.push_back(kWindowPackageOption);
  seen.insert(names.begin(), names.end());
  for (const CommandEntry& entry : commandTable()) {
    for (const auto& [name, taken] : optionsOf(entry)) {
      // seen keeps a name shared by several commands, such as --prefix, from appearing twice in
      // one pattern.
      if (taken == value && seen.insert(name).second) names.push_back(name);
    }
  }
  return names;
}

std::string valueCompletion(OptionValue value, const std::string& reply) {
  const std::vector<std::string> names = optionsTaking(value);
  // With no option of this kind no branch is written, since an empty case pattern would not parse.
  if (names.empty()) return "";
  // An empty reply is used for Text: the branch returns without setting COMPREPLY, so nothing is
  // suggested for a free value.
  return "    " + pattern(names) + ")\n" + (reply.empty() ? "" : "      " + reply + "\n") +
         "      return ;;\n";
}

std::string commandWords() {
  std::vector<std::string> words;
  for (const CommandEntry& entry : commandTable()) words.push_back(entry.word);
  return "      " + pattern(words) + ") command=$word; break ;;\n";
}

std::string valueCompletions() {
  const std::string kinds = std::string("COMPREPLY=($(compgen -W '") +
                            kindWord(InstallationKind::Client) + " " +
                            kindWord(InstallationKind::Server) + "' -- \"$current\"))";
  return "  case $previous in\n" + valueCompletion(OptionValue::Kind, kinds) +
         valueCompletion(OptionValue::Folder, kFolders) +
         valueCompletion(OptionValue::File, kFiles) + valueCompletion(OptionValue::Text, "") +
         "  esac\n";
}

// What follows a command's word: its FOLDER, or its options.
std::string commandCompletion(const CommandEntry& entry) {
  std::string text = "    " + std::string(entry.word) + ")\n";
  // A command that takes a folder, such as manifest, completes directories right after its word
  // and offers no options.
  if (entry.takesFolder) return text + "      " + kFolders + "\n      return ;;\n";
  std::string names;
  for (const auto& [name, value] : optionsOf(entry)) names += (names.empty() ? "" : " ") + name;
  return text + "      options='" + names + "' ;;\n";
}

// Before a command: the command words and what the program takes without one.
std::string noCommandCompletion() {
  std::string words;
  for (const CommandEntry& entry : commandTable()) words += std::string(entry.word) + " ";
  return "    *)\n      options='" + words + kWindowPackageOption + " " + kHelpWord + " " +
         kVersionWord + "' ;;\n";
}

}  // namespace

std::string completionScript() {
  std::string script = kScriptHead + commandWords() + "    esac\n  done\n\n" + valueCompletions() +
                       "\n  local options\n  case $command in\n";
  for (const CommandEntry& entry : commandTable()) script += commandCompletion(entry);
  return script + noCommandCompletion() + kScriptTail;
}

}  // namespace norvel
