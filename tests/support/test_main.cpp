// Main of every unit-test binary: the decimal context is set up first, as
// every program's main does.
#include "core/strings/decimal_context.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  Oxel_MPD_Context_Init();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
