#include <gtest/gtest.h>

#include <cstdlib>

// Every test program starts the way the setup program does: under LANGUAGE the C library would
// give the system's reasons in that language, and the program drops it as it starts.
int main(int argc, char** argv) {
  ::unsetenv("LANGUAGE");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
