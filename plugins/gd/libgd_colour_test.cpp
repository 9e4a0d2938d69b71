// The colour, pixel and query built-ins, run through the descriptor table
// against the installed libgd.
#include <gtest/gtest.h>

#include <string>

#include "plugins/gd/gd_test_host.h"

namespace {

// Each test gets a new fixture and so a new program with its own handle table. Handles therefore
// count from 1 in every test, and some tests rely on those numbers.
class Colour : public testing::Test {
 protected:
  // Returns the handle of the new image. The two variables need to live only for the length of the
  // call.
  int Image(const char* create, int w, int h) {
    TestVariable sx(w), sy(h);
    return program.RunInteger(create, {&sx, &sy});
  }
  TestProgram program;
};

// The cases show that components are added without masking: 256 << 16 is 16777216, a red that runs
// over into the alpha bits, and an alpha of 255 makes the value negative.
TEST_F(Colour, TrueColourValuesAreComposedUnmasked) {
  struct Case {
    std::vector<int> components;
    int expected;
  } cases[] = {
      {{255, 128, 0}, 16744448},
      {{256, 0, 0}, 16777216},
      {{255, 128, 0, 127}, 16744448 + (127 << 24)},
      {{0, 0, 0, 255}, static_cast<int>(0xFF000000u)},
  };
  for (const Case& c : cases) {
    std::vector<TestVariable> values;
    for (int v : c.components) values.emplace_back(v);
    std::vector<TestVariable*> arguments;
    // The addresses are taken in a second loop, after the vector has its final size; growing it
    // would move the elements and leave the pointers dangling.
    for (TestVariable& v : values) arguments.push_back(&v);
    // Three components select the built-in without alpha, four the one with it.
    const char* name = c.components.size() == 3 ? "gdTrueColor" : "gdTrueColorAlpha";
    EXPECT_EQ(program.RunInteger(name, arguments), c.expected);
  }
}

TEST_F(Colour, ComponentsFromTheValueOrFromThePalette) {
  TestVariable tc(Image("gdImageCreateTrueColor", 4, 4)), c(16744448);
  EXPECT_EQ(program.RunInteger("gdImageRed", {&tc, &c}), 255);
  EXPECT_EQ(program.RunInteger("gdImageGreen", {&tc, &c}), 128);
  EXPECT_EQ(program.RunInteger("gdImageBlue", {&tc, &c}), 0);
  // An alpha of 100 sits above the 24 colour bits, so the shift by 24 and the mask 0x7F bring back
  // 100.
  TestVariable translucent(16744448 + (100 << 24));
  EXPECT_EQ(program.RunInteger("gdImageAlpha", {&tc, &translucent}), 100);
  EXPECT_EQ(program.RunInteger("gdImageTrueColor", {&tc}), 1);

  // The first colour allocated in a new palette gets index 0, which the component calls below then
  // use as the colour.
  TestVariable pal(Image("gdImageCreate", 4, 4)), r(10), g(20), b(30), a(40);
  EXPECT_EQ(program.RunInteger("gdImageColorAllocateAlpha", {&pal, &r, &g, &b, &a}), 0);
  TestVariable zero(0);
  EXPECT_EQ(program.RunInteger("gdImageRed", {&pal, &zero}), 10);
  EXPECT_EQ(program.RunInteger("gdImageGreen", {&pal, &zero}), 20);
  EXPECT_EQ(program.RunInteger("gdImageBlue", {&pal, &zero}), 30);
  EXPECT_EQ(program.RunInteger("gdImageAlpha", {&pal, &zero}), 40);
  EXPECT_EQ(program.RunInteger("gdImageTrueColor", {&pal}), 0);
  // Indexes outside the palette, special colours included, have no component.
  for (const char* index : {"256", "-1", "gdTiled"}) {
    // Built from text, so that a colour can also be given by name, as with gdTiled. 256 is one
    // past the last palette index.
    TestVariable outside(index);
    for (const char* name : {"gdImageRed", "gdImageGreen", "gdImageBlue", "gdImageAlpha"})
      EXPECT_EQ(program.RunInteger(name, {&pal, &outside}), -1) << name << " " << index;
  }
}

TEST_F(Colour, PixelsOfEachKind) {
  TestVariable pal(Image("gdImageCreate", 3, 2)), tc(Image("gdImageCreateTrueColor", 3, 2));
  TestVariable r(1), g(2), b(3), x(2), y(1), color(0);
  program.Run("gdImageColorAllocate", {&pal, &r, &g, &b});
  // The components go in reverse order, so index 1 holds red 3, green 2, blue 1. Reading a pixel
  // of index 1 as true colour must then give 0x030201.
  program.Run("gdImageColorAllocate", {&pal, &b, &g, &r});
  TestVariable one(1), rgb(0x010203);
  program.Run("gdImageSetPixel", {&pal, &x, &y, &one});
  program.Run("gdImageSetPixel", {&tc, &x, &y, &rgb});
  EXPECT_EQ(program.RunInteger("gdImagePalettePixel", {&pal, &x, &y}), 1);
  EXPECT_EQ(program.RunInteger("gdImageGetPixel", {&pal, &x, &y}), 1);
  EXPECT_EQ(program.RunInteger("gdImageGetTrueColorPixel", {&pal, &x, &y}), 0x030201);
  EXPECT_EQ(program.RunInteger("gdImageTrueColorPixel", {&tc, &x, &y}), 0x010203);
  EXPECT_EQ(program.RunInteger("gdImageGetPixel", {&tc, &x, &y}), 0x010203);
  // Stores an empty error, so that the check after the loop proves that reads outside an image
  // record nothing.
  program.Run("gdClearLastError", {});
  struct Case {
    const char* name;
    // The image is given by handle number: 1 is the palette image and 2 the true-colour one, in
    // order of creation. The last case for each built-in uses a valid point in an image of the
    // wrong kind.
    int image, x, y;
  } outside[] = {
      {"gdImagePalettePixel", 1, 3, 0}, {"gdImagePalettePixel", 1, 0, 2},
      {"gdImagePalettePixel", 1, -1, 0}, {"gdImagePalettePixel", 2, 0, 0},
      {"gdImageTrueColorPixel", 2, 3, 0}, {"gdImageTrueColorPixel", 2, 0, -1},
      {"gdImageTrueColorPixel", 1, 0, 0},
  };
  for (const Case& c : outside) {
    TestVariable im(c.image), xv(c.x), yv(c.y);
    EXPECT_EQ(program.RunInteger(c.name, {&im, &xv, &yv}), -1) << c.name << c.x << c.y;
  }
  EXPECT_EQ(program.LastError(), "");
  // The image is 3 wide, so x = 2 is the last column and x = 3 the first one outside.
  TestVariable in_x(2), out_x(3);
  EXPECT_EQ(program.RunInteger("gdImageBoundsSafe", {&pal, &in_x, &y}), 1);
  EXPECT_EQ(program.RunInteger("gdImageBoundsSafe", {&pal, &out_x, &y}), 0);
}

TEST_F(Colour, PaletteColours) {
  TestVariable im(Image("gdImageCreate", 2, 2));
  TestVariable r(200), g(100), b(50), a(0), near(201), black(0);
  EXPECT_EQ(program.RunInteger("gdImageColorAllocate", {&im, &r, &g, &b}), 0);
  EXPECT_EQ(program.RunInteger("gdImageColorExact", {&im, &r, &g, &b}), 0);
  // One step of red is enough to miss an exact match, while the closest search below still finds
  // index 0, the sole entry.
  EXPECT_EQ(program.RunInteger("gdImageColorExact", {&im, &near, &g, &b}), -1);
  EXPECT_EQ(program.RunInteger("gdImageColorExactAlpha", {&im, &r, &g, &b, &a}), 0);
  EXPECT_EQ(program.RunInteger("gdImageColorClosest", {&im, &near, &g, &b}), 0);
  EXPECT_EQ(program.RunInteger("gdImageColorClosestAlpha", {&im, &near, &g, &b, &a}), 0);
  EXPECT_EQ(program.RunInteger("gdImageColorClosestHWB", {&im, &near, &g, &b}), 0);
  // Resolving looks for an exact match and otherwise allocates: black becomes index 1 and the near
  // colour index 2, which makes three colours in total.
  EXPECT_EQ(program.RunInteger("gdImageColorResolve", {&im, &black, &black, &black}), 1);
  EXPECT_EQ(program.RunInteger("gdImageColorResolveAlpha", {&im, &near, &g, &b, &a}), 2);
  EXPECT_EQ(program.RunInteger("gdImageColorsTotal", {&im}), 3);
  TestVariable one(1);
  // Built-ins without a return value must leave the result's starting text in place.
  EXPECT_EQ(program.Run("gdImageColorTransparent", {&im, &one}), "untouched");
  EXPECT_EQ(program.RunInteger("gdImageGetTransparent", {&im}), 1);
  EXPECT_EQ(program.Run("gdImageColorDeallocate", {&im, &one}), "untouched");
  // A full palette: libgd's -1 is the result, with no error.
  program.Run("gdClearLastError", {});
  // Index 1 was just freed, so 254 allocations fill the palette: one reuses index 1 and the other
  // 253 take indexes 3 to 255.
  for (int i = 3; i <= 256; ++i) {
    TestVariable v(i);
    program.Run("gdImageColorAllocate", {&im, &v, &v, &v});
  }
  TestVariable full(7);
  EXPECT_EQ(program.RunInteger("gdImageColorAllocate", {&im, &full, &full, &r}), -1);
  EXPECT_EQ(program.LastError(), "");
}

TEST_F(Colour, ConversionsAndComparison) {
  TestVariable tc(Image("gdImageCreateTrueColor", 8, 8)), dither(0), colors(16);
  TestVariable palette(
      program.RunInteger("gdImageCreatePaletteFromTrueColor", {&tc, &dither, &colors}));
  // The source image holds handle 1, so the palette copy is registered as 2.
  EXPECT_EQ(palette.value, "2");
  EXPECT_EQ(program.RunInteger("gdImageTrueColor", {&palette}), 0);
  EXPECT_EQ(program.RunInteger("gdImageTrueColor", {&tc}), 1);
  // Unlike the copy above, this changes the image behind the handle itself, so its true-colour
  // flag drops to 0.
  EXPECT_EQ(program.Run("gdImageTrueColorToPalette", {&tc, &dither, &colors}), "untouched");
  EXPECT_EQ(program.RunInteger("gdImageTrueColor", {&tc}), 0);
  EXPECT_EQ(program.RunInteger("gdImageCompare", {&tc, &tc}), 0);
  // One column wider than the converted image, so the comparison must report a difference.
  TestVariable other(Image("gdImageCreate", 9, 8));
  EXPECT_NE(program.RunInteger("gdImageCompare", {&tc, &other}), 0);
  // A valid first handle does not hide a bad second one.
  TestVariable bad(0);
  EXPECT_EQ(program.Run("gdImageCompare", {&tc, &bad}), "-1");
}

TEST_F(Colour, SizesFlagsAndVersion) {
  TestVariable im(Image("gdImageCreate", 7, 5));
  EXPECT_EQ(program.RunInteger("gdImageSX", {&im}), 7);
  EXPECT_EQ(program.RunInteger("gdImageSY", {&im}), 5);
  EXPECT_EQ(program.RunInteger("gdImageColorsTotal", {&im}), 0);
  // -1 is libgd's value for an image with no transparent colour; here it is a normal answer, not a
  // failure.
  EXPECT_EQ(program.RunInteger("gdImageGetTransparent", {&im}), -1);
  EXPECT_EQ(program.RunInteger("gdImageGetInterlaced", {&im}), 0);
  TestVariable zero(0);
  for (const char* name : {"gdImageSX", "gdImageSY", "gdImageColorsTotal", "gdImageGetTransparent",
                           "gdImageGetInterlaced", "gdImageTrueColor"}) {
    // Cleared in each round, so that the message checked below must come from this call and not
    // from the round before.
    program.Run("gdClearLastError", {});
    EXPECT_EQ(program.Run(name, {&zero}), "-1") << name;
    EXPECT_EQ(program.LastError(), "Invalid gdImage reference");
  }
  std::string version = program.Run("gdVersionString", {});
  // Only the major version is compared, because the rest depends on the libgd that is installed.
  EXPECT_EQ(version.substr(0, 2), "2.");
}

}  // namespace
