/*
 * Calls the converters directly on TestVariable values and compares the results with numbers
 * written out by hand, so that a name paired with the wrong constant is noticed. The first test
 * covers the conversions from text and their fallbacks, the second those that read array elements
 * and structure members.
 */
#include "plugins/gd/libgd_converters.h"

#include <gtest/gtest.h>

#include "plugins/gd/gd_test_host.h"

namespace {

// Only the pointer type changes and nothing is copied, so the variable must outlive the converted
// pointer.
Variable* Var(TestVariable& v) { return reinterpret_cast<Variable*>(&v); }

// The converters under test share one signature, which lets a single table hold them all. Besides
// the valid names it holds near misses: another case, one letter too many, empty pieces and
// surrounding blanks.
TEST(Converters, NamesAndNumbers) {
  struct Case {
    int (*convert)(Variable*);
    const char* text;
    int expected;
  } cases[] = {
      {libgd_file_location, "script", 1},
      {libgd_file_location, "SCRIPT", 1},
      {libgd_file_location, "ScRiPt", 1},
      {libgd_file_location, "scripts", 2},
      {libgd_file_location, "", 2},
      {libgd_file_location, "data", 2},
      {libgd_file_location, "1", 2},
      {ztVariable_to_gdColor, "gdStyled", -2},
      {ztVariable_to_gdColor, "gdBrushed", -3},
      {ztVariable_to_gdColor, "gdStyledBrushed", -4},
      {ztVariable_to_gdColor, "gdTiled", -5},
      {ztVariable_to_gdColor, "gdTransparent", -6},
      {ztVariable_to_gdColor, "gdAntiAliased", -7},
      {ztVariable_to_gdColor, "gdtiled", 0},
      {ztVariable_to_gdColor, "gdTiledX", 0},
      {ztVariable_to_gdColor, "7", 7},
      {ztVariable_to_gdDisposal, "gdDisposalUnknown", 0},
      {ztVariable_to_gdDisposal, "gdDisposalNone", 1},
      {ztVariable_to_gdDisposal, "gdDisposalRestoreBackground", 2},
      {ztVariable_to_gdDisposal, "gdDisposalRestorePrevious", 3},
      {ztVariable_to_gdDisposal, "1", 1},
      {ztVariable_to_gdDisposal, "GDDISPOSALNONE", 0},
      {ztVariable_to_gdCropMode, "GD_CROP_DEFAULT", 0},
      {ztVariable_to_gdCropMode, "GD_CROP_TRANSPARENT", 1},
      {ztVariable_to_gdCropMode, "GD_CROP_BLACK", 2},
      {ztVariable_to_gdCropMode, "GD_CROP_WHITE", 3},
      {ztVariable_to_gdCropMode, "GD_CROP_SIDES", 4},
      {ztVariable_to_gdCropMode, "gd_crop_sides", 0},
      {ztVariable_to_gdCropMode, "3", 3},
      {ztVariable_to_gdStyle, "gdChord, gdNoFill", 3},
      {ztVariable_to_gdStyle, " gdEdged , gdChord ", 5},
      {ztVariable_to_gdStyle, "gdChord,,gdChord", 1},
      {ztVariable_to_gdStyle, "gdChord,gdNoFill,gdEdged,", 7},
      {ztVariable_to_gdStyle, "\tgdNoFill\n", 2},
      {ztVariable_to_gdStyle, "gdchord", 0},
      {ztVariable_to_gdStyle, "3", 0},
      {ztVariable_to_gdStyle, "", 0},
  };
  for (const Case& c : cases) {
    TestVariable v(c.text);
    EXPECT_EQ(c.convert(Var(v)), c.expected) << c.text;
  }
  // A value without bytes falls back to its number, or to no style bit.
  TestVariable null;
  // Distinct from an empty text: the converters get no bytes at all here and must not compare or
  // scan them.
  null.null = true;
  EXPECT_EQ(ztVariable_to_gdColor(Var(null)), 0);
  EXPECT_EQ(ztVariable_to_gdStyle(Var(null)), 0);
  EXPECT_EQ(libgd_file_location(Var(null)), 2);
}

TEST(Converters, PointsAndRectangles) {
  TestVariable array;
  SetPoint(array.Element(1), 1, 2);
  SetPoint(array.Element(2), 3, 4);
  SetPoint(array.Element(3), 5, 6);
  // Filled with -9, a value not found in the array, so that an untouched point can be told from a
  // written one.
  gdPoint points[3] = {{-9, -9}, {-9, -9}, {-9, -9}};
  ztVariableArray_to_gdPointPtr(nullptr, nullptr, Var(array), 2, points);
  EXPECT_EQ(points[0].x, 1);
  EXPECT_EQ(points[1].y, 4);
  EXPECT_EQ(points[2].x, -9);  // only elements 1 to n are read
  // With no elements to read the converter must not write either, which the null destination would
  // reveal.
  for (int n : {0, -1}) {
    ztVariableArray_to_gdPointPtr(nullptr, nullptr, Var(array), n, nullptr);
  }
  // Still the three elements set above: the reads have not added any, as asking for element 0 or 4
  // might.
  EXPECT_EQ(array.elements.size(), 3u);

  // The four members have different values, so a mix-up of two of them, such as width and height,
  // cannot go unseen.
  TestVariable rect;
  rect.Member("x")->value = "1";
  rect.Member("y")->value = "2";
  rect.Member("width")->value = "30";
  rect.Member("height")->value = "40";
  gdRect area;
  ztVariable_to_gdRect(nullptr, nullptr, Var(rect), &area);
  EXPECT_EQ(area.x, 1);
  EXPECT_EQ(area.y, 2);
  EXPECT_EQ(area.width, 30);
  EXPECT_EQ(area.height, 40);
}

}  // namespace
