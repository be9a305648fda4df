// The hash, the manifest's text form, the comparison of a package listing with it and which
// files of an installation are data.
#include "install/manifest.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "install/manifest_check.h"
#include "platform/failure.h"
#include "platform/sha256.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace norvel::test {
namespace {

// Feeds the bytes to the hash in pieces of the given size, with the last piece shorter. For
// example, 10 bytes in pieces of 3 are added as 3, 3, 3 and 1. The result is the lowercase hex
// digest.
std::string digestOf(const std::string& bytes, Sha256Engine engine, size_t piece) {
  Sha256 hash(engine);
  for (size_t at = 0; at < bytes.size(); at += piece)
    hash.add(bytes.data() + at, std::min(piece, bytes.size() - at));
  return hexDigest(hash.finish());
}

struct KnownDigest {
  std::string bytes;
  const char* digest;
};

// The table is built once, on first call, and shared by every test that asks for it.
const std::vector<KnownDigest>& knownDigests() {
  static const std::vector<KnownDigest> known = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  return known;
}

// Both engines, whole and fed in pieces that cut blocks and the padding at every place.
TEST(Sha256Test, KnownDigestsWithEitherEngineInPiecesOfAnySize) {
  for (Sha256Engine engine : {Sha256Engine::Fastest, Sha256Engine::Portable}) {
    for (const KnownDigest& known : knownDigests()) {
      for (size_t piece :
           {size_t{1}, size_t{3}, size_t{55}, size_t{64}, size_t{65}, size_t{4096}}) {
        // For the million-byte input, only pieces of 64 bytes or more are used, which avoids up to
        // a million add calls per engine.
        if (piece < 64 && known.bytes.size() > 100000) continue;
        EXPECT_EQ(digestOf(known.bytes, engine, piece), known.digest)
            << known.bytes.size() << " bytes in pieces of " << piece;
      }
    }
  }
}

// Lengths around every block edge (55, 56, 63, 64 … bytes) against sha256sum.
TEST(Sha256Test, AgreesWithSha256sumAtEveryLengthAroundTheBlockEdges) {
  TempFolder temp;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // A 64-byte block holds at most 55 message bytes plus the 0x80 byte and the 8-byte length. So 55
  // bytes pad into one block and 56 need two; the same holds at 119 and 120.
  for (size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 70001}) {
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    const fs::path file = temp.path() / ("data-" + std::to_string(length));
    writeFile(file, bytes);
    std::string command = "sha256sum " + file.string();
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[100] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ::pclose(pipe);
    // sha256sum prints the 64 hex digits first, then the file name, so only the first 64
    // characters are kept.
    const std::string expected(line, 64);
    EXPECT_EQ(digestOf(bytes, Sha256Engine::Fastest, 4096), expected) << length;
    // Pieces of 7 bytes never line up with the 64-byte blocks, so the portable engine is fed
    // across every block edge.
    EXPECT_EQ(digestOf(bytes, Sha256Engine::Portable, 7), expected) << length;
  }
}

TEST(ManifestTest, TextRoundTripsWithSpacesAndChineseInPaths) {
  Manifest manifest;
  // The digest of empty input serves every entry here; what is checked is that paths with spaces
  // and Chinese, and sizes, come back unchanged.
  Sha256 hash;
  const Sha256Digest digest = hash.finish();
  manifest.kinds["服务器"] = {{"NorVelT.exe", 5, digest}, {"帮助/说明 文件.txt", 12, digest}};
  manifest.kinds["客户机"] = {{"date/unitlib.mdb", 8192, digest}};
  const Manifest read = parseManifest(manifestText(manifest));
  ASSERT_EQ(read.kinds.size(), 2u);
  const auto* server = read.section("服务器");
  ASSERT_NE(server, nullptr);
  ASSERT_EQ(server->size(), 2u);
  EXPECT_EQ((*server)[1].path, "帮助/说明 文件.txt");
  EXPECT_EQ((*server)[1].size, 12u);
  EXPECT_EQ((*server)[1].digest, digest);
  // Asking for a section name that isn't there gives nullptr.
  EXPECT_EQ(read.section("other"), nullptr);
  // CR LF line ends, as a manifest edited on Windows has them, read the same.
  std::string crlf;
  // Every LF becomes CR LF. Parsing that text and writing it out again must give the original LF
  // text.
  for (char c : manifestText(manifest)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(manifestText(parseManifest(crlf)), manifestText(manifest));
}

TEST(ManifestTest, MalformedLinesAreRefusedWithTheirNumber) {
  const std::string digest(64, 'a');
  const struct {
    std::string text;
    const char* line;
  } cases[] = {
      {digest + " 5 before-any-section\n", "第 1 行"},
      {"[客户机]\n" + digest.substr(1) + " 5 short-digest\n", "第 2 行"},
      {"[客户机]\n" + std::string(63, 'a') + "g 5 not-hex\n", "第 2 行"},
      {"[客户机]\n# fine\n" + digest + " -5 negative\n", "第 3 行"},
      {"[客户机]\n" + digest + " 5\n", "第 2 行"},
      {"[客户机]\n" + digest + " 99999999999999999999 too-large\n", "第 2 行"},
      {"[]\n", "第 1 行"},
  };
  for (const auto& bad : cases) {
    try {
      parseManifest(bad.text);
      // Reached only when parsing did not throw.
      ADD_FAILURE() << bad.text;
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(bad.line), std::string::npos) << failure.what();
    }
  }
}

// The listing is matched by path, not by order, as the first case lists b before a. At most one
// damage comes back. An empty listing names a.txt as missing.
TEST(ManifestTest, ThePackageListingIsComparedFileByFile) {
  const std::vector<ManifestEntry> expected = {{"a.txt", 1, {}}, {"sub/b.txt", 2, {}}};
  const struct {
    ListedFiles listed;
    std::optional<std::string> path;
    const char* reason;
  } cases[] = {
      {{{"sub/b.txt", 2}, {"a.txt", 1}}, std::nullopt, ""},
      {{{"a.txt", 1}}, "sub/b.txt", kFileMissing},
      {{{"a.txt", 1}, {"sub/b.txt", 2}, {"sub/c.txt", 0}}, "sub/c.txt", kFileNotListed},
      {{{"a.txt", 1}, {"sub/b.txt", 3}}, "sub/b.txt", kSizeDiffers},
      {{}, "a.txt", kFileMissing},
  };
  for (const auto& listing : cases) {
    const auto damage = compareListing(expected, listing.listed);
    ASSERT_EQ(damage.has_value(), listing.path.has_value());
    if (!damage) continue;
    EXPECT_EQ(damage->path, *listing.path);
    EXPECT_EQ(damage->reason, listing.reason);
  }
}

// The cases show the matching ignores case (DATE/ServerFile.MDB). UserInfo.txt counts as data only
// at the top level, an .mdb file only under date/, and SerFile only for a server.
TEST(ManifestTest, DataFilesAreTheDatabasesTheSettingsFilesAndTheServersSerFile) {
  const struct {
    InstallationKind kind;
    const char* path;
    bool data;
  } cases[] = {
      {InstallationKind::Client, "date/unitlib.mdb", true},
      {InstallationKind::Server, "DATE/ServerFile.MDB", true},
      {InstallationKind::Client, "UserInfo.txt", true},
      {InstallationKind::Server, "setupath.txt", true},
      {InstallationKind::Server, "SerFile/2026/report.doc", true},
      {InstallationKind::Client, "SerFile/report.doc", false},
      {InstallationKind::Client, "NorVelT.exe", false},
      {InstallationKind::Client, "date/readme.txt", false},
      {InstallationKind::Client, "sub/UserInfo.txt", false},
      {InstallationKind::Client, "other.mdb", false},
  };
  for (const auto& file : cases)
    EXPECT_EQ(isDataFile(file.kind, file.path), file.data) << file.path;
}

// A package folder: every file of each kind's folder at any depth; hidden files and links left
// out, as the copy leaves them out.
TEST(ManifestTest, APackagesManifestListsWhatTheCopyCopies) {
  TempFolder temp;
  const fs::path package = temp.path();
  writeFile(package / "客户机" / "NorVelT.exe", "main");
  writeFile(package / "客户机" / ".hidden", "left out");
  writeFile(package / "客户机" / "帮助" / "说明" / "readme.txt", "deep");
  writeFile(package / "服务器" / "SerFile" / "x", "");
  fs::create_symlink("NorVelT.exe", package / "客户机" / "link.exe");
  // The hidden file and the symlink must be left out of the manifest. The empty server file is
  // listed with size 0.
  const Manifest manifest = packageManifest(package);
  ASSERT_EQ(manifest.kinds.size(), 2u);
  std::vector<std::string> client;
  for (const auto& entry : *manifest.section("客户机")) client.push_back(entry.path);
  EXPECT_EQ(client, (std::vector<std::string>{"NorVelT.exe", "帮助/说明/readme.txt"}));
  // The listed digest must equal a separate hash of the same four bytes.
  EXPECT_EQ(hexDigest(manifest.section("客户机")->front().digest),
            digestOf("main", Sha256Engine::Portable, 64));
  EXPECT_EQ(manifest.section("服务器")->front().size, 0u);
}

// The copy's hasher reports the damage of the file copied first, whichever of its threads finds
// which, and records every file it hashed.
TEST(CopiedFileHasherTest, TheDamageNamedIsThatOfTheFileCopiedFirst) {
  TempFolder temp;
  std::vector<ManifestEntry> expected;
  for (int n = 0; n < 80; ++n) {
    const std::string name = "f" + std::to_string(100 + n);
    writeFile(temp.path() / "d" / name, name);
    // The entry is built by hashing the file itself, then its path is set to the package-relative
    // name.
    ManifestEntry entry =
        hashFileAt(AT_FDCWD, (temp.path() / "d" / name).string(), "d/" + name, name);
    entry.path = "d/" + name;
    // The 10th and the 60th file differ from what the manifest says.
    if (n == 9 || n == 59) entry.digest[0] ^= 1;
    expected.push_back(entry);
  }
  CopiedFileHasher hasher(FileDescriptor(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY)),
                          &expected);
  // Files are reported as copied in reverse order, f179 first. So f159 is copied before f109, and
  // its damage is the one named, whichever thread hashes it.
  for (int n = 79; n >= 0; --n) hasher.copied(expected[n].path, 3);
  // finish returns a record for each of the 80 files hashed.
  EXPECT_EQ(hasher.finish().size(), 80u);
  ASSERT_TRUE(hasher.damage().has_value());
  EXPECT_EQ(hasher.damage()->path, "d/f159");
  EXPECT_EQ(hasher.damage()->reason, kContentDiffers);
}

// Waiting for the last, large file to be hashed keeps the window answering.
TEST(CopiedFileHasherTest, FinishKeepsAnsweringWhileALargeFileIsHashed) {
  TempFolder temp;
  const fs::path large = temp.path() / "large.bin";
  writeFile(large, "x");
  // 256 << 20 is 268,435,456 bytes, held as a sparse file.
  fs::resize_file(large, std::uintmax_t{256} << 20);  // a hole: nothing on the disk
  CopiedFileHasher hasher(FileDescriptor(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY)),
                          nullptr);
  hasher.copied("large.bin", std::uint64_t{256} << 20);
  int answers = 0;
  // The callback passed to finish is called while it waits for the hashing, and must be called at
  // least once.
  const std::vector<ManifestEntry> record = hasher.finish([&] { ++answers; });
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0].size, std::uint64_t{256} << 20);
  EXPECT_GE(answers, 1);
  EXPECT_FALSE(hasher.damage().has_value());
}

}  // namespace
}  // namespace norvel::test
