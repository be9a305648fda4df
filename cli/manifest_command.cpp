/*
 * Carries out the manifest command: it picks the package folder, builds the manifest from the kind
 * folders found there, writes it into the package and prints the file path with the file count. A
 * package with no kind folder, or any Failure while building or writing, is printed as an error
 * and gives kExitNotDone instead of kExitOk.
 */
#include <fcntl.h>

#include "cli/verify_command.h"
#include "install/manifest.h"
#include "install/startup.h"
#include "platform/entry_access.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/file_replace.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kCaptionManifest[] = "安装包清单";
constexpr const char kWrittenMiddle[] = "（";
constexpr const char kWrittenEnd[] = " 个文件）";
constexpr const char kNoKindFolder[] = "中没有\"服务器\"或\"客户机\"文件夹，不是安装包文件夹。";

// Sums the entries of every kind, e.g. 3 server files and 2 client files give 5.
size_t fileCount(const Manifest& manifest) {
  size_t count = 0;
  for (const auto& [kind, entries] : manifest.kinds) count += entries.size();
  return count;
}

// Writes the package's manifest beside its kind folders, replacing the one there.
fs::path writeManifest(const fs::path& package, const Manifest& manifest) {
  // The folder is opened first so that the replacement is made through this folder's descriptor;
  // an invalid descriptor becomes a PathFailure carrying the errno of the open.
  FileDescriptor folder = openNamedFolder(package);
  const fs::path file = package / kManifestFileName;
  if (!folder.valid()) throw PathFailure(package.string(), errno);
  replaceFileAt(folder.get(), kManifestFileName, manifestText(manifest), FileAccess::FollowUmask,
                file.string());
  return file;
}

}  // namespace

int runManifestCommand(const CliOptions& options, CommandContext& context) {
  const CliEnvironment& environment = context.environment;
  const fs::path package =
      choosePackageFolder(environment.run.programFolder, options.folder, environment.workingFolder);
  try {
    const Manifest manifest = packageManifest(package);
    if (manifest.kinds.empty()) throw Failure(package.string() + " " + kNoKindFolder);
    const fs::path file = writeManifest(package, manifest);
    context.printer.message(
        kCaptionManifest,
        file.string() + kWrittenMiddle + std::to_string(fileCount(manifest)) + kWrittenEnd);
    return kExitOk;
  } catch (const Failure& failure) {
    context.printer.error(kCaptionError, failure.what());
    return kExitNotDone;
  }
}

}  // namespace norvel
