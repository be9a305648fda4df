// Cases the fuzz targets found in the parsers of outside input, kept as plain tests so that every
// build runs them.
#include <gtest/gtest.h>

#include "platform/registry_store.h"
#include "temp_folder.h"

using namespace norvel;
using namespace norvel::test;

namespace {

TEST(RegistryStoreInput, ValueLeftOpenAtTheEndOfItsKeyKeepsItsDataWhenAKeyIsAdded) {
  // A trailing backslash continues a non-string value on the next line. Left open at the end of
  // the file, it must not take in the blank line written before the next key.
  const std::string cases[] = {
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\software\\a]\r\n\"Bin\"=hex:01,\\\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\software\\a]\r\n\"Bin\"=hex:01,\\\r\n  02,\\\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\software\\a]\r\n\"Text\"=Aold\"x\\\r\n",
  };
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes);
    TempFolder temp;
    const auto file = temp.path() / "norvel-registry.reg";
    writeFile(file, bytes);
    const std::vector<RegistryValue> before = registryValues(bytes);
    ASSERT_EQ(before.size(), 1u);

    RegistryStore(file).setValue(kRunKeyPath, "NorvelF", "c:\\NorvelFile\\NorVelT.exe", 25);

    std::vector<RegistryValue> after = registryValues(readFile(file));
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1].name, "NorvelF");
    EXPECT_EQ(after[1].data, "c:\\NorvelFile\\NorVelT.exe");
  }
}

}  // namespace
