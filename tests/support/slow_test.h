#pragma once

#include <gtest/gtest.h>

// A case that takes many seconds (whole runs killed at every point, many whole runs in one
// table). The mark is made where the case is declared: the macro ends the case's name in "_Slow",
// whatever it is called, and the build gives every such case the CTest label `slow`, which
// `make check` leaves out and `make test` runs. Renaming the case keeps the mark.
#define SLOW_TEST(suite, name) TEST(suite, name##_Slow)
#define SLOW_TEST_F(fixture, name) TEST_F(fixture, name##_Slow)
