/*
 * Checks the context's limits as they stand, so Oxel_MPD_Context_Init must run first.
 */
#include "core/strings/decimal_context.h"

#include <gtest/gtest.h>

TEST(DecimalContext, IsDecimal64) {
  EXPECT_EQ(Oxel_MPD_Context.prec, 16);
  EXPECT_EQ(Oxel_MPD_Context.emax, 384);
  EXPECT_EQ(Oxel_MPD_Context.emin, -383);
}
