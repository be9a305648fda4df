#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace norvel::test {

// A file system whose changes below one native folder fail the way a read-only file system's do:
// for sandboxes that refuse to mount one.
class ReadOnlyBelow : public LinuxFileSystem {
 public:
  ReadOnlyBelow(const DriveMap& drives, std::filesystem::path top)
      : LinuxFileSystem(drives), top_(std::move(top)) {}
  void makeFolder(const std::string& path, IfPresent ifPresent) override;
  void remove(const std::string& path, Removal what) override;
  void copyFileKeeping(const std::string& from, const std::string& to,
                       const BetweenChunks& betweenChunks, CopyFolders& kept) override;
  void writeFile(const std::string& path, const std::string& bytes, WriteMode mode) override;

 private:
  void check(const std::string& path) const;
  std::filesystem::path top_;
};

// A file system on which the package files of one name cannot be read, the way a file without
// read permission is for any user but root.
class UnreadableSource : public LinuxFileSystem {
 public:
  UnreadableSource(const DriveMap& drives, std::string name)
      : LinuxFileSystem(drives), name_(std::move(name)) {}
  void copyFileKeeping(const std::string& from, const std::string& to,
                       const BetweenChunks& betweenChunks, CopyFolders& kept) override;

 private:
  std::string name_;
};

// Ends its process the hard way (SIGKILL, as kill -9 or a power cut would) at a chosen call of
// nativePath or of a file's copy: every file operation, and the opening of each database, passes
// through one (a copy may find its folders already open and need no nativePath).
class KillingFileSystem : public LinuxFileSystem {
 public:
  KillingFileSystem(const DriveMap& drives, long killAt)
      : LinuxFileSystem(drives), killAt_(killAt) {}
  std::filesystem::path nativePath(const std::string& path) const override;
  void copyFileKeeping(const std::string& from, const std::string& to,
                       const BetweenChunks& betweenChunks, CopyFolders& kept) override;
  long calls() const { return calls_; }

 private:
  void countCall() const;
  long killAt_;
  mutable long calls_ = 0;
};

// Ends its process with SIGKILL at one named point of a run: before or after the nth call
// (1 for the first) of one operation on a path that ends with a given text, or between the chunks
// of a large file's copy. For tables of kill points that say where each one lands.
class KillAtOperation : public LinuxFileSystem {
 public:
  enum class Operation {
    CopyFile,        // a whole file's copy; `to` is the path
    CopyChunk,       // after the nth chunk of a copy to the path
    WriteTextLines,  // a file written (every text file is)
    OpenPath,        // nativePath: every file and database is found through it
    SwapIntoPlace,   // the exchange of the new installation with the old; `target` is the path
    RemoveFolder,    // a whole folder removed
  };
  enum class When { Before, After };
  struct Point {
    Operation operation;
    std::string pathEnd;  // "" matches every path
    long nth = 1;
    When when = When::Before;
  };
  KillAtOperation(const DriveMap& drives, Point point)
      : LinuxFileSystem(drives), point_(std::move(point)) {}

  std::filesystem::path nativePath(const std::string& path) const override;
  void copyFileKeeping(const std::string& from, const std::string& to,
                       const BetweenChunks& betweenChunks, CopyFolders& kept) override;
  void writeFile(const std::string& path, const std::string& bytes, WriteMode mode) override;
  bool swapIntoPlace(const std::string& staged, const std::string& target, const std::string& aside,
                     const std::function<void()>& keepAnswering) override;
  void remove(const std::string& path, Removal what) override;

 private:
  // True when this call is the chosen one.
  bool chosen(Operation operation, const std::string& path) const;
  void killIf(bool chosen, When when) const;
  Point point_;
  mutable long seen_ = 0;
};

}  // namespace norvel::test
