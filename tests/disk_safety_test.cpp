// What the disk may hold that a run must not destroy or wait on: another file system or a bind
// mount inside the install folder, a pipe where the program opens a file by name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "install/run.h"
#include "platform/failure.h"
#include "platform/install_log.h"
#include "platform/mount_points.h"
#include "platform/tree_removal.h"
#include "platform/whole_file.h"
#include "program_start.h"
#include "run_fixture.h"
#include "sql_fixture.h"
#include "temp_folder.h"
#include "tree_snapshot.h"

namespace fs = std::filesystem;
using namespace norvel;
using namespace norvel::test;

namespace {

// A mount made for one case and taken away at its end.
class Mount {
 public:
  Mount(const fs::path& source, const fs::path& target, const char* type, unsigned long flags)
      : target_(target) {
    mounted_ = ::mount(source.c_str(), target.c_str(), type, flags, nullptr) == 0;
  }
  ~Mount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path target_;
  bool mounted_ = false;
};

struct MountCase {
  const char* what;
  const char* type;  // "bind" or "tmpfs"
  bool file;         // a file bind-mounted over a file of the installation
};

class MountPointTest : public ::testing::TestWithParam<MountCase> {
 protected:
  RunFixture f;
  fs::path install() const { return f.driveC() / "Install"; }
  fs::path outside() const { return f.temp.path() / "data-disk"; }

  void SetUp() override {
    f.fillValidSettings();
    f.addClientDatabase();
    writeFile(f.clientPackage() / "NorVelT.exe", "program");
    f.form.setText(SettingBox::InstallFolder, "c:\\Install");
    ASSERT_EQ(f.run(), RunResult::Completed) << f.logText();
    writeFile(outside() / "records.dat", "the server's data on another disk");
    writeFile(install() / "data" / "placeholder", "inside");
    writeFile(install() / "NorVelT.exe", "program");
  }

  // Mounts the case's thing at install()/data (or over install()/NorVelT.exe); false where this
  // machine does not let the test mount.
  std::unique_ptr<Mount> mountInside(const MountCase& c) {
    if (c.file) {
      writeFile(outside() / "file", "outside file");
      return std::make_unique<Mount>(outside() / "file", install() / "NorVelT.exe", nullptr,
                                     MS_BIND);
    }
    if (std::string(c.type) == "tmpfs") {
      auto mount = std::make_unique<Mount>("none", install() / "data", "tmpfs", 0);
      if (mount->mounted()) writeFile(install() / "data" / "records.dat", "on the tmpfs");
      return mount;
    }
    return std::make_unique<Mount>(outside(), install() / "data", nullptr, MS_BIND);
  }
};

TEST_P(MountPointTest, AReinstallAndEveryRemovalStopBeforeTheMountAndChangeNothing) {
  const MountCase& c = GetParam();
  auto mount = mountInside(c);
  if (!mount->mounted()) GTEST_SKIP() << "mounting is not possible here";
  const Tree before = treeOf(install());
  const Tree outsideBefore = treeOf(outside());
  const std::string mountPoint = c.file ? "c:\\Install\\NorVelT.exe" : "c:\\Install\\data";

  // The reinstallation is refused before anything changes, naming the mount point.
  f.messages.clear();
  EXPECT_EQ(f.run(), RunResult::Refused) << f.logText();
  ASSERT_FALSE(f.messages.shown().empty());
  EXPECT_NE(f.messages.shown().back().text.find(mountPoint), std::string::npos)
      << f.messages.shown().back().text;
  EXPECT_NE(f.messages.shown().back().text.find("挂载点"), std::string::npos);
  EXPECT_EQ(changes(before, treeOf(install())), "");
  EXPECT_EQ(changes(outsideBefore, treeOf(outside())), "");
  EXPECT_FALSE(fs::exists(f.driveC() / ".Install.norvel-setup-new"));

  // The platform's removals (uninstall --files, a leftover, an emptied folder) refuse as well.
  LinuxFileSystem files(f.drives());
  for (const auto remove : {&FileSystem::removeFolder, &FileSystem::removeFolderContents}) {
    try {
      (files.*remove)("c:\\Install");
      ADD_FAILURE() << "the removal went on";
    } catch (const PathFailure& failure) {
      EXPECT_EQ(failure.reason(), kMountPointLeftAlone);
      const std::string nativeTail = c.file ? "Install\\NorVelT.exe" : "Install\\data";
      EXPECT_NE(std::string(failure.what()).find(nativeTail), std::string::npos) << failure.what();
    }
    EXPECT_EQ(changes(before, treeOf(install())), "");
    EXPECT_EQ(changes(outsideBefore, treeOf(outside())), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Mounts, MountPointTest,
                         ::testing::Values(MountCase{"bind", "bind", false},
                                           MountCase{"tmpfs", "tmpfs", false},
                                           MountCase{"file", "bind", true}),
                         [](const auto& instance) { return std::string(instance.param.what); });

// `uninstall --files` of a folder that holds a mount point is refused before anything changes:
// the start entries and the registry store's value stay, and so do the files on both sides.
TEST(MountPointUninstallTest, UninstallWithFilesIsRefusedBeforeAnythingChanges) {
  TempFolder temp;
  const fs::path prefix = temp.path() / "prefix";
  const fs::path installed = prefix / "drive_c" / "NorvelFile";
  writeFile(temp.path() / "package" / "客户机" / "NorVelT.exe", "client");
  makeDemoDatabase(temp.path() / "package" / "客户机" / "date" / "unitlib.mdb", "unitlib.sql");
  writeFile(temp.path() / "data-disk" / "records.dat", "the data on another disk");
  std::vector<std::string> environment = setupEnvironment(temp.path());
  environment.push_back("WINE=none");
  auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), setupExecutable().string());
    arguments.insert(arguments.end(), {"--prefix", prefix.string(), "--yes"});
    int status = 0;
    ::waitpid(startProgram({.arguments = arguments,
                            .environment = environment,
                            .input = "/dev/null",
                            .output = temp.path() / "out",
                            .errors = temp.path() / "err",
                            .timeLimitSeconds = 60}),
              &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run({"install", "--kind", "client", "--dir", "c:\\NorvelFile", "--server-ip",
                 "192.168.1.10", "--package", (temp.path() / "package").string()}),
            0)
      << readFile(temp.path() / "err");
  fs::create_directories(installed / "data");
  Mount mount(temp.path() / "data-disk", installed / "data", nullptr, MS_BIND);
  if (!mount.mounted()) GTEST_SKIP() << "mounting is not possible here";
  const Tree before =
      treeOf(temp.path(), {temp.path() / "state", temp.path() / "out", temp.path() / "err"});
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const auto& entry) {
    return entry.first.rfind("config/autostart/norvel-NorvelF", 0) == 0;
  }));

  EXPECT_EQ(run({"uninstall", "--files", "--dir", "c:\\NorvelFile"}), 1);
  const std::string said = readFile(temp.path() / "err") + readFile(temp.path() / "out");
  EXPECT_NE(said.find("c:\\NorvelFile\\data（" + fs::canonical(installed / "data").string() + "）" +
                      kMountPointLeftAlone),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("确要卸载"), std::string::npos) << said;
  EXPECT_EQ(changes(before, treeOf(temp.path(), {temp.path() / "state", temp.path() / "out",
                                                 temp.path() / "err"})),
            "");
}

// The walk itself stops at a mount point even when the list of mounts says nothing (a mount made
// between the check and the walk): what lies before it goes, the mount's files stay.
TEST(MountWalkTest, TheWalkStopsAtABindMountOfTheSameFileSystem) {
  TempFolder temp;
  writeFile(temp.path() / "outside" / "kept", "kept");
  writeFile(temp.path() / "tree" / "a" / "file", "x");
  fs::create_directories(temp.path() / "tree" / "z");
  Mount mount(temp.path() / "outside", temp.path() / "tree" / "z", nullptr, MS_BIND);
  if (!mount.mounted()) GTEST_SKIP() << "mounting is not possible here";
  FileDescriptor tree(::open((temp.path() / "tree").c_str(), O_RDONLY | O_DIRECTORY));
  try {
    removeContentsAt(tree.get(), temp.path() / "tree");
    ADD_FAILURE() << "the walk went into the mount";
  } catch (const PathFailure& failure) {
    EXPECT_EQ(failure.reason(), kMountPointLeftAlone);
  }
  EXPECT_EQ(readFile(temp.path() / "outside" / "kept"), "kept");
  EXPECT_EQ(mountPointsBelow(temp.path() / "tree"),
            std::vector<fs::path>{fs::canonical(temp.path() / "tree" / "z")});
}

// A package file that is mostly a hole is installed with its hole: it takes few blocks on the
// disk, and reads back the same.
TEST(SparseCopyTest, AFileWithALargeHoleStaysSparse) {
  RunFixture f;
  f.fillValidSettings();
  f.addClientDatabase();
  const fs::path sparse = f.clientPackage() / "Music" / "sparse.dat";
  writeFile(sparse, "head");
  constexpr off_t kSize = off_t{64} << 20;
  {
    FileDescriptor file(::open(sparse.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_EQ(::pwrite(file.get(), "tail", 4, kSize - 4), 4);
  }
  struct stat source;
  ASSERT_EQ(::stat(sparse.c_str(), &source), 0);
  if (source.st_blocks * 512 > (off_t{1} << 20)) GTEST_SKIP() << "this file system keeps no holes";
  f.form.setText(SettingBox::InstallFolder, "c:\\Install");
  ASSERT_EQ(f.run(), RunResult::Completed) << f.logText();

  const fs::path copy = f.driveC() / "Install" / "Music" / "sparse.dat";
  struct stat installed;
  ASSERT_EQ(::stat(copy.c_str(), &installed), 0);
  EXPECT_EQ(installed.st_size, kSize);
  EXPECT_LT(installed.st_blocks * 512, off_t{1} << 20);
  const std::string bytes = readFile(copy);
  EXPECT_EQ(bytes.substr(0, 4), "head");
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "tail");
  EXPECT_EQ(bytes.find_first_not_of('\0', 4), bytes.size() - 4);
}

// A pipe (with nobody writing into it) or a file with another name where the program opens a file
// by name is refused at once with a reason, never waited on.
TEST(PipeTest, APipeWhereAFileIsOpenedIsRefusedAtOnce) {
  TempFolder temp;
  const fs::path pipe = temp.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ::alarm(20);  // a wait would hang the test: end it instead
  EXPECT_THROW(readWholeFile(pipe), NotOrdinaryFile);
  std::string bytes;
  EXPECT_THROW(readFileIfPresent(pipe, bytes), NotOrdinaryFile);
  EXPECT_FALSE(readFileIfPresent(temp.path() / "missing", bytes));
  EXPECT_THROW(InstallLog log(pipe), PathFailure);

  writeFile(temp.path() / "other", "another file's lines\n");
  fs::create_hard_link(temp.path() / "other", temp.path() / "second-name.log");
  EXPECT_THROW(InstallLog log(temp.path() / "second-name.log"), PathFailure);
  EXPECT_EQ(readFile(temp.path() / "other"), "another file's lines\n");

  writeFile(temp.path() / "large", std::string(4096, 'x'));
  EXPECT_THROW(readOrdinaryFile(temp.path() / "large", 1024), FileTooLarge);
  EXPECT_EQ(readOrdinaryFile(temp.path() / "large", 4096).size(), 4096u);
  ::alarm(0);
}

}  // namespace
