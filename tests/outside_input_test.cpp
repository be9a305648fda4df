// Cases the fuzz targets found in the parsers of outside input, kept as plain tests so that every
// build runs them.
#include <gtest/gtest.h>

#include <algorithm>

#include "system/registry_store.h"
#include "temp_folder.h"

using namespace norvel;
using namespace norvel::test;

namespace {

TEST(RegistryStoreInput, ValueLeftOpenAtTheEndOfItsKeyKeepsItsDataWhenAValueIsAdded) {
  // A trailing backslash continues a non-string value on the next line. Left open at the end of
  // the file, it must take in neither the blank line written before a new key nor a new value
  // written after it.
  const std::string cases[] = {
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\software\\a]\r\n\"Bin\"=hex:01,\\\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\software\\a]\r\n\"Bin\"=hex:01,\\\r\n  02,\\\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\software\\a]\r\n\"Text\"=Aold\"x\\\r\n",
      // The key the value is set in ends with a value left open.
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\" + std::string(kRunKeyPath) + "]\r\n\"Bin\"=hex:01,\\\r\n",
      // A blank line ends the data: the value after it stays a value of its own.
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\software\\a]\r\n\"Bin\"=hex:01,\\\r\n\r\n@=\"x\"\r\n",
  };
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes);
    TempFolder temp;
    const auto file = temp.path() / "norvel-registry.reg";
    writeFile(file, bytes);
    const std::vector<RegistryValue> before = registryValues(bytes);

    RegistryStore(file).setValue(kRunKeyPath, "NorvelF", "c:\\NorvelFile\\NorVelT.exe", 25);

    const std::string written = readFile(file);
    std::vector<RegistryValue> after = registryValues(written);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_EQ(after.back().name, "NorvelF");
    EXPECT_EQ(after.back().data, "c:\\NorvelFile\\NorVelT.exe");

    // Written again with the same value, the store keeps its bytes.
    RegistryStore(file).setValue(kRunKeyPath, "NorvelF", "c:\\NorvelFile\\NorVelT.exe", 25);
    EXPECT_EQ(readFile(file), written);
  }
}

}  // namespace
