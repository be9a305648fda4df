// The Linux platform layer: drive letters, GBK text files, file listing and copying, command
// lines, the single-instance lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "platform/drive_map.h"
#include "platform/entry_access.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/flush.h"
#include "platform/folder_making.h"
#include "platform/install_log.h"
#include "platform/instance_lock.h"
#include "platform/system_folders.h"
#include "platform/system_reason.h"
#include "platform/text_encoding.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"
#include "recording_services.h"
#include "run/command_runner.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace norvel;
using norvel::test::readFile;
using norvel::test::TempFolder;
using norvel::test::writeFile;

namespace {

class DriveMapTest : public ::testing::Test {
 protected:
  TempFolder temp;
  DriveMap drives{temp.path() / "prefix"};
  void SetUp() override { drives.ensureLayout(); }
  fs::path driveC() const { return fs::canonical(temp.path() / "prefix" / "drive_c"); }
};

TEST_F(DriveMapTest, LayoutIsCreatedTheWayWineHasIt) {
  EXPECT_EQ(fs::read_symlink(temp.path() / "prefix" / "dosdevices" / "c:"), "../drive_c");
  EXPECT_EQ(fs::read_symlink(temp.path() / "prefix" / "dosdevices" / "z:"), "/");
  EXPECT_EQ(drives.drives(), (std::vector<std::string>{"c:", "z:"}));
  drives.ensureLayout();  // a second time changes nothing and does not fail
}

TEST_F(DriveMapTest, WindowsPathsResolveThroughTheDrives) {
  struct Case {
    const char* windows;
    fs::path expected;
  };
  const Case cases[] = {
      {"c:\\x", driveC() / "x"},
      {"C:/x", driveC() / "x"},
      {"c:\\NorvelFile/date/unitlib.mdb", driveC() / "NorvelFile" / "date" / "unitlib.mdb"},
      {"c:\\x\\", driveC() / "x"},
      {"c:\\..\\x", driveC() / "x"},
      {"c:\\a\\..\\..\\..\\b", driveC() / "b"},
      {"c:", driveC()},
      {"z:\\opt", "/opt"},
      {"/opt", "/opt"},
      {"/opt\\sub", "/opt/sub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows);
    EXPECT_EQ(drives.toNative(c.windows), c.expected);
  }
}

TEST_F(DriveMapTest, UnknownDriveOrRelativePathIsAnError) {
  for (const char* path : {"q:\\x", "relative\\x", "", "\\x"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(drives.toNative(path), Failure);
  }
  try {
    drives.toNative("q:\\x");
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "没有这个驱动器");
  }
}

TEST_F(DriveMapTest, NativeFoldersGetTheirWindowsForm) {
  fs::create_directories(driveC() / "Soft" / "Sub");
  EXPECT_EQ(drives.toWindows("c:", driveC()), "c:\\");
  EXPECT_EQ(drives.toWindows("c:", driveC() / "Soft" / "Sub"), "c:\\Soft\\Sub");
  EXPECT_EQ(drives.toWindows("z:", "/usr"), "z:\\usr");
  EXPECT_THROW(drives.toWindows("c:", "/usr"), Failure);
}

// The C library's Chinese texts, also under settings that would otherwise make it speak English.
TEST(SystemReasonTest, ErrnoValuesAreChineseWhateverTheLanguageSettings) {
  ::setenv("LANG", "en_US.UTF-8", 1);
  ::setenv("LC_ALL", "C", 1);
  ::setenv("LANGUAGE", "en_US:en", 1);
  keepSystemReasonsChinese();
  EXPECT_EQ(std::getenv("LANGUAGE"), nullptr);
  struct Case {
    int errorNumber;
    const char* reason;
  };
  const Case cases[] = {
      {ENOENT, "没有那个文件或目录"}, {EROFS, "只读文件系统"},     {ENAMETOOLONG, "文件名过长"},
      {EACCES, "权限不够"},           {99999, "未知的错误 99999"},
  };
  for (const auto& c : cases) EXPECT_EQ(systemErrorText(c.errorNumber), c.reason);
  EXPECT_EQ(systemErrorText(std::make_error_code(std::errc::no_space_on_device)), "设备上没有空间");
  EXPECT_EQ(systemErrorText(std::error_code(ENOTDIR, std::system_category())), "不是目录");
  // Codes of other kinds keep their own texts.
  std::error_code other = std::make_error_code(std::future_errc::no_state);
  EXPECT_EQ(systemErrorText(other), other.message());
}

TEST(SystemReasonTest, DatabaseReasonsNameTheCauseInChinese) {
  struct Case {
    int resultCode;
    int systemError;
    const char* engineMessage;
    const char* reason;
  };
  const Case cases[] = {
      {SQLITE_CANTOPEN, ENOENT, "unable to open database file", "没有那个文件或目录"},
      {SQLITE_CANTOPEN, 0, "unable to open database file", "无法打开数据库文件"},
      {SQLITE_IOERR_WRITE, ENOSPC, "disk I/O error", "设备上没有空间"},
      {SQLITE_FULL, 0, "database or disk is full", "数据库或磁盘已满"},
      // An errno left over from an earlier call says nothing about a refused write.
      {SQLITE_READONLY, EACCES, "attempt to write a readonly database", "数据库是只读的，不能写入"},
      {SQLITE_BUSY, 0, "database is locked", "数据库正被其他程序使用"},
      {SQLITE_NOTADB, 0, "file is not a database", "文件不是数据库"},
      {SQLITE_NOMEM, 0, "out of memory", "无法分配内存"},
      {SQLITE_CONSTRAINT_NOTNULL, 0, "NOT NULL constraint failed: IP.Port",
       "该列不接受这个值（NOT NULL constraint failed: IP.Port）"},
      {SQLITE_ERROR, 0, "near \"x\": syntax error", "near \"x\": syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engineMessage);
    EXPECT_EQ(databaseErrorText(c.resultCode, c.systemError, c.engineMessage), c.reason);
  }
}

TEST(TextEncodingTest, ChineseRoundTripsThroughGbk) {
  const std::string line = "Wang☆示范单位☆管理员☆";
  std::string gbk = utf8ToGbk(line);
  EXPECT_EQ(gbk.substr(4, 2), "\xA1\xEE");  // ☆
  EXPECT_EQ(gbkToUtf8(gbk), line);
  EXPECT_THROW(utf8ToGbk("emoji \xF0\x9F\x98\x80"), Failure);  // not in code page 936
  EXPECT_THROW(utf8ToGbk("\xFF\xFE"), Failure);
  EXPECT_THROW(gbkToUtf8("\x81"), Failure);  // a lead byte without its trail
}

TEST(TextEncodingTest, SettingsTrimSpacesTabsAndIdeographicSpaces) {
  EXPECT_EQ(trimSetting(" \t\xE3\x80\x80 a b \xE3\x80\x80\t "), "a b");
  EXPECT_EQ(trimSetting("   "), "");
}

TEST(TextFileTest, LinesAreReadInGbkOrUtf8WithEitherLineEnd) {
  TempFolder temp;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"gbk crlf", utf8ToGbk("示范单位") + "\r\n1.2\r\n", {"示范单位", "1.2"}},
      {"lf only", "a\nb\n", {"a", "b"}},
      {"no final line end", "a\r\nb", {"a", "b"}},
      {"utf-8 with bom", "\xEF\xBB\xBF示范单位\r\n", {"示范单位"}},
      {"empty lines kept", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"spaces kept", " a \r\n", {" a "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(temp.path() / "f.txt", c.bytes);
    EXPECT_EQ(readTextLines(temp.path() / "f.txt"), c.lines);
  }
}

TEST(TextFileTest, InvalidBytesNameTheFileAndLine) {
  TempFolder temp;
  writeFile(temp.path() / "bad.txt", "ok\r\n\x81\r\n");
  try {
    readTextLines(temp.path() / "bad.txt");
    FAIL() << "invalid bytes were accepted";
  } catch (const Failure& failure) {
    std::string text = failure.what();
    EXPECT_NE(text.find("bad.txt 第 2 行："), std::string::npos) << text;
  }
  EXPECT_THROW(readTextLines(temp.path() / "missing.txt"), Failure);
}

TEST(TextFileTest, WrittenLinesAreGbkWithCrLf) {
  TempFolder temp;
  fs::path file = temp.path() / "out.txt";
  writeTextLines(file, {"c:\\示范"}, WriteMode::Replace);
  writeTextLines(file, {"x"}, WriteMode::Append);
  EXPECT_EQ(readFile(file), "c:\\" + utf8ToGbk("示范") + "\r\nx\r\n");
  writeTextLines(file, {"y"}, WriteMode::Replace);
  EXPECT_EQ(readFile(file), "y\r\n");
  // A line that cannot be written leaves the file as it was.
  EXPECT_THROW(writeTextLines(file, {"\xF0\x9F\x98\x80"}, WriteMode::Replace), Failure);
  EXPECT_EQ(readFile(file), "y\r\n");
}

// The one whole-file reader: a file that is not there is no error only where the caller allows
// it; anything else unreadable names the file.
TEST(WholeFileTest, AbsentAndUnreadableFilesAreToldApart) {
  TempFolder temp;
  writeFile(temp.path() / "f.txt", std::string("a\0b", 3));
  fs::create_directory(temp.path() / "folder");
  struct Case {
    const char* name;
    bool present;     // readFileIfPresent gives true
    bool unreadable;  // readFileIfPresent throws
  } cases[] = {
      {"f.txt", true, false},
      {"missing.txt", false, false},
      {"f.txt/below", false, false},
      {"folder", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = temp.path() / c.name;
    std::string bytes;
    if (c.unreadable) {
      EXPECT_THROW(readFileIfPresent(file, bytes), Failure);
    } else {
      EXPECT_EQ(readFileIfPresent(file, bytes), c.present);
    }
    if (c.present) {
      EXPECT_EQ(bytes, std::string("a\0b", 3));
      EXPECT_EQ(readWholeFile(file), bytes);
    } else {
      try {
        readWholeFile(file);
        FAIL() << "read without an error";
      } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind(file.string() + ": ", 0), 0u) << failure.what();
      }
    }
  }
}

class FileSystemTest : public DriveMapTest {
 protected:
  LinuxFileSystem files{drives};
};

TEST_F(FileSystemTest, MatchFindsOrdinaryVisibleFilesOnly) {
  writeFile(driveC() / "pkg" / "b.txt", "b");
  writeFile(driveC() / "pkg" / "a.exe", "a");
  writeFile(driveC() / "pkg" / ".hidden", "h");
  fs::create_directories(driveC() / "pkg" / "folder");
  fs::create_symlink(driveC() / "pkg" / "a.exe", driveC() / "pkg" / "link");
  ASSERT_EQ(::mkfifo((driveC() / "pkg" / "pipe").c_str(), 0600), 0);

  EXPECT_EQ(files.matchFiles("c:\\pkg\\*.*"), (std::vector<std::string>{"a.exe", "b.txt"}));
  EXPECT_EQ(files.matchFiles("c:\\pkg\\b.txt"), std::vector<std::string>{"b.txt"});
  EXPECT_TRUE(files.matchFiles("c:\\pkg\\.hidden").empty());
  EXPECT_TRUE(files.matchFiles("c:\\pkg\\folder").empty());
  EXPECT_TRUE(files.matchFiles("c:\\pkg\\missing.txt").empty());
  EXPECT_THROW(files.matchFiles("c:\\missing\\*.*"), Failure);
}

TEST_F(FileSystemTest, FolderContentsGiveFilesWithSizesAndReportLinksWithoutFollowingThem) {
  fs::create_directories(driveC() / "pkg" / "date");
  fs::create_directories(driveC() / "pkg" / ".config");
  fs::create_directory_symlink("/usr", driveC() / "pkg" / "usr");
  fs::create_symlink("/etc/passwd", driveC() / "pkg" / "passwd");
  writeFile(driveC() / "pkg" / "b.txt", "bb");
  writeFile(driveC() / "pkg" / "a.exe", "");
  writeFile(driveC() / "pkg" / ".hidden", "h");
  ASSERT_EQ(::mkfifo((driveC() / "pkg" / "pipe").c_str(), 0600), 0);
  const FolderContents contents = files.folderContents("c:\\pkg");
  EXPECT_EQ(contents.files, (std::vector<std::string>{"a.exe", "b.txt"}));
  EXPECT_EQ(contents.fileBytes, (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(contents.below.folders,
            (std::vector<std::string>{"c:\\pkg\\.config", "c:\\pkg\\date"}));
  EXPECT_EQ(contents.below.links, (std::vector<std::string>{"c:\\pkg\\passwd", "c:\\pkg\\usr"}));
  EXPECT_THROW(files.folderContents("c:\\missing"), Failure);
}

TEST_F(FileSystemTest, CopyReplacesTheDestinationWholeAndKeepsPermissions) {
  writeFile(driveC() / "src" / "tool", "new");
  fs::permissions(driveC() / "src" / "tool", fs::perms(0750));
  writeFile(driveC() / "dst" / "tool", "old and longer");
  writeFile(temp.path() / "outside", "outside");
  fs::create_symlink(temp.path() / "outside", driveC() / "dst" / "linked");

  files.copyFile("c:\\src\\tool", "c:\\dst\\tool");
  files.copyFile("c:\\src\\tool", "c:\\dst\\linked");
  EXPECT_EQ(readFile(driveC() / "dst" / "tool"), "new");
  EXPECT_EQ(fs::status(driveC() / "dst" / "tool").permissions(), fs::perms(0750));
  EXPECT_EQ(readFile(temp.path() / "outside"), "outside");  // the link was replaced, not followed
  EXPECT_THROW(files.copyFile("c:\\src\\missing", "c:\\dst\\x"), Failure);
  EXPECT_EQ(std::distance(fs::directory_iterator(driveC() / "dst"), fs::directory_iterator()), 2);
}

// Copies come one after another through the folders they last used; each must still find its
// files as Wine does, and follow what others change in those folders meanwhile.
TEST_F(FileSystemTest, CopiesInARowFindTheirFilesAsWineDoes) {
  writeFile(driveC() / "src" / "tool", "tool");
  writeFile(driveC() / "src" / "Setup.exe", "new setup");
  fs::create_directories(driveC() / "dst");
  files.copyFile("c:\\src\\tool", "c:\\dst\\tool");

  struct Case {
    const char* name;
    std::function<void()> meanwhile;  // done by someone else before the copy
    const char* from;
    const char* to;
    fs::path landed;
  };
  const fs::path dst = driveC() / "dst";
  const Case cases[] = {
      {"a file of the name in another case is replaced, as Wine would open it",
       [&] {
         ::usleep(20000);  // a tick of the file system's clock, so the folder's change time moves
         writeFile(dst / "SETUP.EXE", "old setup");
       },
       "c:\\src\\Setup.exe", "c:\\dst\\setup.exe", dst / "SETUP.EXE"},
      {"the source named in another case", [] {}, "c:\\SRC\\TOOL", "c:\\dst\\tool2", dst / "tool2"},
      {"a case variant made meanwhile by someone else",
       [&] {
         ::usleep(20000);  // a tick of the file system's clock, so the folder's change time moves
         writeFile(dst / "Tool3", "theirs");
       },
       "c:\\src\\tool", "c:\\dst\\tool3", dst / "Tool3"},
      {"the folder removed and made again meanwhile",
       [&] {
         fs::remove_all(dst);
         fs::create_directories(dst);
       },
       "c:\\src\\tool", "c:\\dst\\tool", dst / "tool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.meanwhile();
    files.copyFile(c.from, c.to);
    EXPECT_EQ(readFile(c.landed), readFile(files.nativePath(c.from)));
    // Nothing else of that name in any letter case.
    int alike = 0;
    for (const auto& entry : fs::directory_iterator(dst)) {
      alike += strcasecmp(entry.path().filename().c_str(), c.landed.filename().c_str()) == 0;
    }
    EXPECT_EQ(alike, 1);
  }
}

// A folder the program made is filled without looking at it again for each file: what it made
// there itself must still be found as Wine finds it.
TEST_F(FileSystemTest, AFolderTheProgramMadeKnowsTheFilesItMadeThere) {
  writeFile(driveC() / "src" / "Setup.exe", "new setup");
  writeFile(driveC() / "src" / "tool", "tool");
  files.makeNewFolder("c:\\made");
  files.makeFolders("c:\\made\\sub");
  for (const char* folder : {"c:\\made", "c:\\made\\sub"}) {
    SCOPED_TRACE(folder);
    const std::string in = folder;
    files.copyFile("c:\\src\\tool", in + "\\Setup.exe");
    files.copyFile("c:\\src\\Setup.exe", in + "\\SETUP.EXE");  // the same file to Wine
    files.copyFile("c:\\src\\tool", in + "\\tool");
    EXPECT_EQ(readFile(files.nativePath(in + "\\Setup.exe")), "new setup");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(files.nativePath(in))) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Setup.exe", "tool"}));
  }
}

// Resolving a path reads what the system reaches: links and ".." after them resolved, a missing
// rest taken as written and normalised.
TEST(ResolvedPathTest, LinksAndMissingPartsResolveAsTheSystemReachesThem) {
  TempFolder temp;
  const fs::path root = fs::canonical(temp.path());
  fs::create_directories(root / "a" / "b");
  fs::create_directory_symlink("a/b", root / "link");
  fs::create_directory_symlink("nowhere/x", root / "dangling");
  const struct {
    const char* path;
    const char* resolved;  // below root
  } cases[] = {
      {"a/b", "a/b"},
      {"a/b/", "a/b"},
      {"a/./b//c", "a/b/c"},
      {"link", "a/b"},
      {"link/..", "a"},
      {"link/../c", "a/c"},
      {"link/new/deeper/", "a/b/new/deeper"},
      {"missing/../a", "a"},
      {"missing/x/../y", "missing/y"},
      {"dangling", "dangling"},
      {"dangling/y", "dangling/y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(resolvedPath(temp.path() / c.path), root / c.resolved);
  }
  EXPECT_EQ(resolvedPath("/"), fs::path("/"));
}

// The one walk up to what stands, used both for the free space of a folder not made yet and for
// the trust check before folders are made.
TEST(NearestExistingTest, AMissingPathGivesTheNearestPlaceAboveItThatStands) {
  TempFolder temp;
  const fs::path root = temp.path();
  fs::create_directories(root / "a" / "b");
  writeFile(root / "a" / "file", "f");
  fs::create_directory_symlink("a", root / "link");
  fs::create_directory_symlink("nowhere", root / "dangling");
  const struct {
    const char* path;
    const char* nearest;  // below root
  } cases[] = {
      {"a/b", "a/b"},
      {"a/b/", "a/b"},
      {"a/b/missing/deeper", "a/b"},
      {"a/file", "a/file"},
      {"a/file/below", "a/file"},
      {"link/missing", "link"},
      {"dangling/missing", "."},
      {"a/./b/../missing", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const fs::path nearest = std::string(c.nearest) == "." ? root : root / c.nearest;
    EXPECT_EQ(nearestExisting(root / c.path), nearest);
  }
  EXPECT_EQ(nearestExisting("/"), fs::path("/"));
}

// Below an open folder the missing folders of a path are made one at a time; a folder already there
// is kept, and a link or a climb above the top stops the walk before anything is made past it.
TEST(MakeFolderBeneathTest, MissingFoldersAreMadeButNoLinkIsPassedNorTheTopLeft) {
  TempFolder temp;
  const fs::path root = temp.path() / "top";
  fs::create_directories(root / "kept");
  fs::create_directories(temp.path() / "outside");
  writeFile(root / "file", "f");
  fs::create_directory_symlink(temp.path() / "outside", root / "link");
  FileDescriptor top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(top.valid());
  const struct {
    const char* relative;
    int error;            // 0: opened
    const char* reached;  // where the walk stopped, on a failure
  } cases[] = {
      {"", 0, ""},
      {"kept", 0, ""},
      {"kept/new/deeper", 0, ""},
      {"kept/new/deeper", 0, ""},
      {"link", ELOOP, "link"},
      {"link/made", ELOOP, "link/made"},
      // A link met only once the walk has begun making folders.
      {"kept/fresh/../../link/made", ELOOP, "kept/fresh/../../link/made"},
      {"kept/x/../../../outside/made", EXDEV, "kept/x/../../../outside"},
      {"file/below", ENOTDIR, "file/below"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    std::string reached;
    errno = 0;
    FileDescriptor folder = makeFolderBeneath(top.get(), c.relative, reached);
    EXPECT_EQ(folder.valid() ? 0 : errno, c.error);
    if (c.error == 0) {
      EXPECT_TRUE(fs::is_directory(root / c.relative));
      EXPECT_EQ(reached, c.relative);
    } else {
      EXPECT_EQ(reached, c.reached);
    }
  }
  EXPECT_TRUE(fs::is_empty(temp.path() / "outside"));
  EXPECT_TRUE(fs::is_directory(root / "kept" / "x"));
}

// A file is replaced only when its bytes or its bits are to change: a second write of the same
// bytes leaves the very file there, unflushed and untouched.
TEST(ReplaceFileTest, TheSameBytesLeaveTheFileAndOthersReplaceIt) {
  TempFolder temp;
  const fs::path file = temp.path() / "entry";
  FileDescriptor folder(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat before {};
  struct Case {
    const char* name;
    std::string bytes;
    FileAccess access;
    bool sameFile;
  };
  replaceFileAt(folder.get(), "entry", "one", FileAccess::FollowUmask, file.string());
  fs::permissions(file, fs::perms(0644));
  const Case cases[] = {
      {"the same bytes", "one", FileAccess::FollowUmask, true},
      {"other bytes", "two", FileAccess::FollowUmask, false},
      {"longer bytes that begin the same", "two and more", FileAccess::FollowUmask, false},
      {"the same bytes for the owner alone, the bits not yet so", "two and more",
       FileAccess::OwnerOnly, false},
      {"the same bytes for the owner alone", "two and more", FileAccess::OwnerOnly, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    replaceFileAt(folder.get(), "entry", c.bytes, c.access, file.string());
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.sameFile);
    EXPECT_EQ(readFile(file), c.bytes);
    if (c.access == FileAccess::OwnerOnly) {
      EXPECT_EQ(after.st_mode & 07777, 0600u);
    }
  }
}
// The platform's single-entry calls, which every room above takes its opens from: a link is
// followed only by the open of a folder a person names, a FIFO opens without waiting, a removal
// takes no folder, a move never replaces.
TEST(EntryAccessTest, OnlyTheNamedFolderOpenFollowsALink) {
  TempFolder temp;
  const fs::path folder = temp.path() / "folder";
  writeFile(folder / "file", "bytes");
  fs::create_symlink(folder / "file", temp.path() / "file-link");
  fs::create_directory_symlink(folder, temp.path() / "folder-link");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  FileDescriptor top = openFolderNoFollow(temp.path());
  FileDescriptor held = openFolderNoFollow(folder);
  ASSERT_TRUE(top.valid() && held.valid());
  struct Case {
    const char* what;
    std::function<FileDescriptor()> open;
    bool opens;
  };
  const Case cases[] = {
      {"a file in a folder", [&] { return openForReadingAt(held.get(), "file"); }, true},
      {"a link in a folder", [&] { return openForReadingAt(top.get(), "file-link"); }, false},
      {"a FIFO, without waiting", [&] { return openForReadingAt(held.get(), "pipe"); }, true},
      {"a file by its path", [&] { return openFileNoFollow(folder / "file"); }, true},
      {"a link by its path", [&] { return openFileNoFollow(temp.path() / "file-link"); }, false},
      {"a named folder", [&] { return openNamedFolder(folder); }, true},
      {"a named folder behind a link", [&] { return openNamedFolder(temp.path() / "folder-link"); },
       true},
      {"a folder", [&] { return openFolderNoFollow(folder); }, true},
      {"a folder's link", [&] { return openFolderNoFollow(temp.path() / "folder-link"); }, false},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    EXPECT_EQ(one.open().valid(), one.opens);
  }

  EXPECT_EQ(removeFileAt(top.get(), "folder-link"), 0);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(removeFileAt(top.get(), "folder"), EISDIR);
  EXPECT_EQ(removeFileAt(held.get(), "missing"), ENOENT);

  writeFile(temp.path() / "new", "new bytes");
  EXPECT_EQ(moveWithoutReplacing(temp.path() / "new", folder / "file"), EEXIST);
  EXPECT_EQ(readFile(folder / "file"), "bytes");
  EXPECT_EQ(moveWithoutReplacing(temp.path() / "new", folder / "moved"), 0);
  EXPECT_EQ(readFile(folder / "moved"), "new bytes");
  EXPECT_FALSE(fs::exists(temp.path() / "new"));
}

// A failure's reason names its file as every path a person sees is shown: in Windows form, the
// Linux tree through z:, so that a summary line never mixes the two forms.
// Every file that is replaced, by a copy or by a write, goes through one temporary name, so a
// temporary that a killed replacement left is known and cleared by the next one of that name.
TEST_F(FileSystemTest, ACopyOverAFileClearsWhatAKilledReplacementLeft) {
  writeFile(driveC() / "src" / "tool", "new");
  writeFile(driveC() / "dst" / "tool", "old");
  writeFile(driveC() / "dst" / ".tool.norvel-new-abcd1234", "half");
  writeFile(driveC() / "dst" / ".other.norvel-new-abcd1234", "someone else's");
  files.copyFile("c:\\src\\tool", "c:\\dst\\tool");
  EXPECT_EQ(readFile(driveC() / "dst" / "tool"), "new");
  EXPECT_FALSE(fs::exists(driveC() / "dst" / ".tool.norvel-new-abcd1234"));
  EXPECT_TRUE(fs::exists(driveC() / "dst" / ".other.norvel-new-abcd1234"));
  for (const auto& entry : fs::directory_iterator(driveC() / "dst")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "tool" || name.starts_with(".other")) << name;
  }

  const struct {
    const char* name;
    bool temporary;
  } names[] = {
      {".tool.norvel-new-abcd1234", true},
      {"tool.norvel-new-abcd1234", false},
      {".tool.norvel-new-abc", false},
      {".tool.norvel-part", false},
      {".tool", false},
  };
  for (const auto& n : names) EXPECT_EQ(isReplacementTemporary(n.name), n.temporary) << n.name;
}

// Below a held folder every missing folder is made through the one above it: a folder already
// there is kept, and a link on the way (to a place outside) stops the walk before anything is
// made through it.
TEST_F(FileSystemTest, FoldersMadeBelowAHeldFolderKeepWhatIsThereAndNeverPassALink) {
  fs::create_directories(driveC() / "top" / "kept");
  fs::create_directories(temp.path() / "outside");
  fs::create_directory_symlink(temp.path() / "outside", driveC() / "top" / "link");
  files.holdFolder("c:\\top");

  files.makeFolders("c:\\top\\kept\\new\\deeper");
  files.makeFolders("c:\\top\\kept\\new\\deeper");
  EXPECT_TRUE(fs::is_directory(driveC() / "top" / "kept" / "new" / "deeper"));
  EXPECT_THROW(files.makeNewFolder("c:\\top\\kept"), Failure);

  for (const char* path : {"c:\\top\\link", "c:\\top\\link\\made", "c:\\top\\link\\a\\b"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(files.makeFolders(path), Failure);
  }
  EXPECT_TRUE(fs::is_empty(temp.path() / "outside"));
}

TEST_F(FileSystemTest, FailuresNameTheirFileInWindowsForm) {
  try {
    files.copyFile("c:\\src\\missing", "c:\\dst\\x");
    FAIL() << "copying a missing file succeeded";
  } catch (const Failure& failure) {
    const std::string reason = failure.what();
    EXPECT_TRUE(reason.starts_with("z:\\")) << reason;
    EXPECT_EQ(reason.find('/'), std::string::npos) << reason;
    EXPECT_NE(reason.find("\\src\\missing: "), std::string::npos) << reason;
  }
}

TEST_F(FileSystemTest, CopiesAreWritableByTheirOwnerWithTheOtherBitsKept) {
  const std::pair<fs::perms, fs::perms> cases[] = {
      {fs::perms(0444), fs::perms(0644)},
      {fs::perms(0555), fs::perms(0755)},
      {fs::perms(0400), fs::perms(0600)},
      {fs::perms(0640), fs::perms(0640)},
  };
  for (const auto& [source, copy] : cases) {
    SCOPED_TRACE(static_cast<int>(source));
    writeFile(driveC() / "cd" / "file", "from a read-only disc");
    fs::permissions(driveC() / "cd" / "file", source);
    files.copyFile("c:\\cd\\file", "c:\\installed");
    files.copyFile("c:\\cd\\file", "c:\\installed");  // over the earlier copy
    EXPECT_EQ(fs::status(driveC() / "installed").permissions(), copy);
    EXPECT_EQ(readFile(driveC() / "installed"), "from a read-only disc");
    fs::remove(driveC() / "cd" / "file");
  }
}

TEST_F(FileSystemTest, ALargeFileIsCopiedInChunksThatTheCallerCanAbandon) {
  // Three and a half megabytes of varied bytes: three pauses between four chunks.
  std::string bytes(7 << 19, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 5);
  writeFile(driveC() / "src" / "large.bin", bytes);

  // Into an empty place, and over an existing file (which goes beside it and then replaces it).
  for (const char* destination : {"c:\\dst\\new.bin", "c:\\dst\\old.bin"}) {
    SCOPED_TRACE(destination);
    writeFile(driveC() / "dst" / "old.bin", "old");
    int pauses = 0;
    files.copyFile("c:\\src\\large.bin", destination, [&] { ++pauses; });
    EXPECT_EQ(pauses, 3);
    EXPECT_TRUE(readFile(files.nativePath(destination)) == bytes);

    // Abandoned at the second pause: nothing partial stays, an old file stays as it was.
    fs::remove(driveC() / "dst" / "new.bin");
    writeFile(driveC() / "dst" / "old.bin", "old");
    struct Abandoned {};
    pauses = 0;
    EXPECT_THROW(files.copyFile("c:\\src\\large.bin", destination,
                                [&] {
                                  if (++pauses == 2) throw Abandoned{};
                                }),
                 Abandoned);
    EXPECT_TRUE(readFile(driveC() / "dst" / "old.bin") == "old");
    EXPECT_FALSE(fs::exists(driveC() / "dst" / "new.bin"));
    EXPECT_EQ(std::distance(fs::directory_iterator(driveC() / "dst"), fs::directory_iterator()), 1);
  }
}

TEST_F(FileSystemTest, RemovingContentsKeepsLinkTargetsAndTheFolder) {
  writeFile(temp.path() / "target" / "keep.txt", "keep");
  writeFile(driveC() / "inst" / "sub" / "f.txt", "f");
  fs::create_directory_symlink(temp.path() / "target", driveC() / "inst" / "sub" / "dirlink");
  fs::create_symlink(temp.path() / "target" / "keep.txt", driveC() / "inst" / "filelink");

  files.removeFolderContents("c:\\inst");
  EXPECT_TRUE(fs::is_directory(driveC() / "inst"));
  EXPECT_TRUE(fs::is_empty(driveC() / "inst"));
  EXPECT_EQ(readFile(temp.path() / "target" / "keep.txt"), "keep");

  fs::create_directory_symlink(temp.path() / "target", driveC() / "linkedinst");
  EXPECT_THROW(files.removeFolderContents("c:\\linkedinst"), Failure);
  EXPECT_TRUE(fs::exists(temp.path() / "target" / "keep.txt"));
}

TEST(CommandTest, CommandLinesAreExactlyAsTheOriginalBuiltThem) {
  EXPECT_EQ(removalCommand("c:\\NorvelFile").text(), "cmd /c \"rmdir.exe /s /q c:\\NorvelFile\\\"");
  EXPECT_EQ(fileManagerCommand("c:\\Norvel File").text(), "explorer.exe  c:\\Norvel File");
  EXPECT_EQ(registrationCommand("c:\\N\\A.OCX").text(), "regsvr32 /s c:\\N\\A.OCX");
  for (const std::string path : {"c:\\x y", "c:\\\"quoted\"", ""}) {
    EXPECT_EQ(removalCommand(path).action, Command::Action::RemoveFolder);
    EXPECT_EQ(removalCommand(path).path, path);
    EXPECT_EQ(fileManagerCommand(path).action, Command::Action::OpenFolder);
    EXPECT_EQ(fileManagerCommand(path).path, path);
    EXPECT_EQ(registrationCommand(path).action, Command::Action::RegisterComponent);
    EXPECT_EQ(registrationCommand(path).path, path);
  }
}

TEST_F(FileSystemTest, CommandsAreCarriedOutNativelyOrNoted) {
  RecordingLauncher launcher;
  InstallLog log;
  ScriptedEventPump events;
  Wine noWine(findWine("none", "", nullptr), true, temp.path() / "prefix", log);
  NativeCommandRunner runner(files, launcher, noWine, events);
  fs::create_directories(driveC() / "Norvel");

  CommandOutcome open = runner.run(fileManagerCommand("c:\\Norvel"), WindowStyle::MaximizedFocus);
  EXPECT_FALSE(open.ran);
  EXPECT_EQ(open.note, "not run: no display for a file manager");
  CommandOutcome reg = runner.run(registrationCommand("c:\\Norvel\\A.OCX"), WindowStyle::Hidden);
  EXPECT_EQ(reg.note, "not run: WINE=none leaves Wine out");
  Wine missing(findWine("/nowhere/wine", "", nullptr), true, temp.path() / "prefix", log);
  NativeCommandRunner withoutWine(files, launcher, missing, events);
  EXPECT_THROW(withoutWine.run(registrationCommand("c:\\Norvel\\A.OCX"), WindowStyle::Hidden),
               Failure);
  EXPECT_TRUE(launcher.starts.empty());

  launcher.display = true;
  launcher.programs = {"xdg-open"};
  runner.run(fileManagerCommand("c:\\Norvel"), WindowStyle::MaximizedFocus);
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].argv,
            (std::vector<std::string>{"xdg-open", (driveC() / "Norvel").string()}));
}

TEST_F(FileSystemTest, RegistrationRunsUnderWineAndItsStatusCounts) {
  RecordingLauncher launcher;
  InstallLog log;
  ScriptedEventPump events;
  const fs::path prefix = temp.path() / "prefix";
  Wine wine(standInWine(), true, prefix, log);
  NativeCommandRunner runner(files, launcher, wine, events);
  fs::create_directories(driveC() / "Norvel");

  setenv("WINE_STAND_IN_RULES", "*B.OCX*=3", 1);
  EXPECT_TRUE(runner.run(registrationCommand("c:\\norvel\\A.OCX"), WindowStyle::Hidden).ran);
  std::string failure;
  try {
    runner.run(registrationCommand("c:\\Norvel\\B.OCX"), WindowStyle::Hidden);
  } catch (const Failure& raised) {
    failure = raised.what();
  }
  unsetenv("WINE_STAND_IN_RULES");
  EXPECT_EQ(failure, "regsvr32: exit status 3");
  EXPECT_TRUE(launcher.starts.empty());  // waited for, never started detached
  const std::string calls = readFile(prefix / "wine-stand-in.log");
  EXPECT_NE(calls.find("wine regsvr32 /s " + (driveC() / "Norvel" / "A.OCX").string() + " |"),
            std::string::npos)
      << calls;
  EXPECT_NE(calls.find("wine regsvr32 /s " + (driveC() / "Norvel" / "B.OCX").string() + " |"),
            std::string::npos);
}

TEST(LauncherTest, StartsDetachedAndReportsWhatCannotStart) {
  TempFolder temp;
  PosixLauncher launcher;
  fs::path marker = temp.path() / "started";
  launcher.startDetached({"touch", marker.string()}, {});
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) ::usleep(10000);
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_THROW(launcher.startDetached({"no-such-program-norvel"}, {}), Failure);
  EXPECT_TRUE(launcher.available("sh"));
  EXPECT_FALSE(launcher.available("no-such-program-norvel"));
}

TEST(InstanceLockTest, SecondHolderIsRefusedWhileTheFirstRuns) {
  TempFolder temp;
  fs::path file = temp.path() / "setup.lock";
  InstanceLock first(file);
  ASSERT_TRUE(first.acquire());
  pid_t child = ::fork();
  if (child == 0) {
    InstanceLock second(file);
    ::_exit(second.acquire() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(InstanceLockTest, LockIsFreeAgainWhenTheHolderEnds) {
  TempFolder temp;
  fs::path file = temp.path() / "setup.lock";
  {
    InstanceLock first(file);
    ASSERT_TRUE(first.acquire());
  }
  InstanceLock again(file);
  EXPECT_TRUE(again.acquire());
}

}  // namespace

// A flush that takes its time lets the window answer meanwhile, and its result comes back; when
// the window's handling throws (the program is ending), the flush is still waited for.
TEST(FlushAnswering, KeepsAnsweringUntilTheFlushEnds) {
  int answers = 0;
  std::atomic<bool> flushing{false};
  const auto slowFlush = [&] {
    flushing = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    flushing = false;
    return EIO;
  };
  EXPECT_EQ(flushAnswering(slowFlush, [&] { ++answers; }), EIO);
  EXPECT_GE(answers, 3);  // every 20 ms or so
  EXPECT_EQ(flushAnswering([] { return 0; }, [] {}), 0);

  struct Ending {};
  EXPECT_THROW(flushAnswering(slowFlush, [] { throw Ending{}; }), Ending);
  EXPECT_FALSE(flushing);
}
