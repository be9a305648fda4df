/*
 * Finds the separate window program in one of three places under the program's folder and replaces
 * this process with it, passing the package folder as "--package <folder>". findWindowProgram
 * tries the places from windowProgramPlaces in their order and takes the first regular file that
 * is executable. startWindow prints every searched folder when none qualifies. Before execv it may
 * point fontconfig at the configuration beside the window program and flushes both console
 * streams. It returns 1 only when the program is missing or execv fails.
 */
#include "cli/window_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli/console_services.h"
#include "install/startup.h"
#include "platform/system_reason.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kRuntimeFolder[] = "runtime";
constexpr const char kPackagedFolder[] = "../lib/norvel-setup";
constexpr const char kFontConfiguration[] = "fonts/fonts.conf";
constexpr const char kWindowMissing[] = "找不到安装窗口程序 norvel-setup-window（应在 ";
constexpr const char kWindowMissingEnd[] =
    " 中）。无人值守安装请用 norvel-setup install …，用法见 norvel-setup --help。";
constexpr const char kWindowUnstartable[] = "无法启动安装窗口程序 ";

// The error_code overload makes a missing or unreadable path give false instead of throwing;
// access then checks execute permission for the process's real IDs.
bool isExecutableFile(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

// Lists each place's folder, normalised so the packaged place reads cleanly:
// /opt/x/../lib/norvel-setup/norvel-setup-window gives /opt/lib/norvel-setup, joined to the others
// with "、".
std::string placesText(const std::vector<fs::path>& places) {
  std::string text;
  for (const fs::path& place : places) {
    if (!text.empty()) text += "、";
    text += place.parent_path().lexically_normal().string();
  }
  return text;
}

// Only when the user has named no configuration of their own.
void useBundledFonts(const fs::path& windowProgram) {
  const fs::path configuration = windowProgram.parent_path() / kFontConfiguration;
  std::error_code error;
  // A FONTCONFIG_FILE the user already set is left alone. Setting it here just before execv hands
  // it to the window, because execv keeps this process's environment.
  if (std::getenv("FONTCONFIG_FILE") == nullptr && fs::is_regular_file(configuration, error)) {
    ::setenv("FONTCONFIG_FILE", configuration.c_str(), 1);
  }
}

}  // namespace

std::vector<fs::path> windowProgramPlaces(const fs::path& programFolder) {
  return {programFolder / kWindowProgramName, programFolder / kRuntimeFolder / kWindowProgramName,
          programFolder / kPackagedFolder / kWindowProgramName};
}

std::optional<fs::path> findWindowProgram(const fs::path& programFolder) {
  for (const fs::path& place : windowProgramPlaces(programFolder)) {
    if (isExecutableFile(place)) return place;
  }
  return std::nullopt;
}

int startWindow(const std::optional<fs::path>& package, const CliEnvironment& environment,
                const CliConsole& console) {
  const std::optional<fs::path> window = findWindowProgram(environment.run.programFolder);
  if (!window) {
    std::fputs((kWindowMissing + placesText(windowProgramPlaces(environment.run.programFolder)) +
                kWindowMissingEnd + "\n")
                   .c_str(),
               console.err);
    return 1;
  }
  const std::string packageFolder =
      choosePackageFolder(environment.run.programFolder, package, environment.workingFolder);
  useBundledFonts(*window);
  // execv takes non-const char*, so the texts are copied into mutable strings whose buffers
  // outlive the call.
  std::string program = window->string(), option = "--package", folder = packageFolder;
  char* const arguments[] = {program.data(), option.data(), folder.data(), nullptr};
  // Output still buffered in stdio would be lost when execv replaces the process image.
  std::fflush(console.out);
  std::fflush(console.err);
  ::execv(program.c_str(), arguments);
  // execv returns only on failure. errno is read at once, before printLine can change it.
  const int reason = errno;
  printLine(console.err, kCaptionError,
            kWindowUnstartable + program + kReasonSeparator + systemErrorText(reason));
  return 1;
}

}  // namespace norvel
