// The install folder's preparation on its own, over a real drive prefix: what it leaves the run
// to work with (the staging folder, where the stages write) on each way it ends.
#include "install/prepare_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "install/staging_folder.h"
#include "stage_fixture.h"

namespace fs = std::filesystem;
using namespace norvel;
using namespace norvel::test;

namespace {

struct UnpreparedCase {
  const char* name;
  std::string installPath;
  std::function<void(StageFixture&)> arrange;
  RunResult result;
};

// A preparation that ends without having made the staging folder leaves the run no name of one:
// discarding the staging folder later (as a run ended by the user does) must not remove a folder
// that someone else has made by that name since.
TEST(PrepareInstallFolderTest, AnEndBeforeTheStagingFolderIsMadeLeavesNoneToDiscard) {
  const UnpreparedCase cases[] = {
      {"the drive's root has no name to stage beside", "c:", [](StageFixture&) {},
       RunResult::Refused},
      {"the disk cannot hold the package", "c:\\Install",
       [](StageFixture& f) {
         f.run.listing.totalBytes = std::numeric_limits<std::uint64_t>::max() / 2;
       },
       RunResult::Refused},
      {"the user keeps a folder of other files", "c:\\Install",
       [](StageFixture& f) {
         writeFile(f.driveC() / "Install" / "notes.txt", "mine");
         f.messages.queueAnswers({MessageAnswer::No});
       },
       RunResult::Declined},
  };
  for (const UnpreparedCase& one : cases) {
    SCOPED_TRACE(one.name);
    StageFixture f;
    f.run.InstallPath = one.installPath;
    one.arrange(f);

    const StageOutcome outcome = PrepareInstallFolder(f.run);

    ASSERT_TRUE(outcome.stops());
    EXPECT_EQ(*outcome.stopWith, one.result);
    EXPECT_EQ(f.run.stagingFolder, "");
    EXPECT_FALSE(f.run.writesToStaging());
    EXPECT_EQ(f.run.targetFolder(), one.installPath);
    const fs::path planted = f.driveC() / ".Install.norvel-setup-new";
    fs::create_directories(planted / "theirs");
    discardStagingFolder(f.run);
    EXPECT_TRUE(fs::exists(planted / "theirs"));
  }
}

// Prepared, the stages write into the marked staging folder; put in place, into the install
// folder, which then holds what was staged.
TEST(PrepareInstallFolderTest, TheStagesWriteIntoTheStagingFolderUntilItIsPutInPlace) {
  StageFixture f;
  f.run.InstallPath = "c:\\Install";

  ASSERT_FALSE(PrepareInstallFolder(f.run).stops());
  EXPECT_EQ(f.run.stagingFolder, "c:\\.Install.norvel-setup-new");
  EXPECT_EQ(f.run.targetFolder(), f.run.stagingFolder);
  EXPECT_TRUE(fs::exists(f.driveC() / ".Install.norvel-setup-new" / kIncompleteMark));
  EXPECT_FALSE(fs::exists(f.driveC() / "Install"));

  ASSERT_FALSE(putInstallationInPlace(f.run).stops());
  EXPECT_FALSE(f.run.writesToStaging());
  EXPECT_EQ(f.run.targetFolder(), "c:\\Install");
  EXPECT_TRUE(fs::exists(f.driveC() / "Install" / kIncompleteMark));
  EXPECT_FALSE(fs::exists(f.driveC() / ".Install.norvel-setup-new"));
  EXPECT_TRUE(f.run.steps.failures().empty());
}

}  // namespace
