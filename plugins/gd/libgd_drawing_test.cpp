// The drawing, text, copy and settings built-ins, run through the descriptor
// table against the installed libgd.
#include <gtest/gtest.h>

#include <string>

#include "plugins/gd/gd_test_host.h"

namespace {

// Fixture with one program for each test. Handles are given out from 1 upwards, so the tests write
// 1, 2 and 3 for images in the order they made them, and a change in the order of creation changes
// which image is checked.
class Drawing : public testing::Test {
 protected:
  // A palette image whose colour 0 (the background) is white, 1 red, 2 blue.
  int Palette(int w, int h) {
    TestVariable sx(w), sy(h);
    int image = program.RunInteger("gdImageCreate", {&sx, &sy});
    TestVariable im(image);
    // The order matters: libgd hands out palette indexes from 0, and a new palette image is filled
    // with index 0, so unpainted pixels read as white.
    for (int rgb : {0xFFFFFF, 0xFF0000, 0x0000FF}) {
      // 0xFF0000 splits into 255, 0 and 0.
      TestVariable r(rgb >> 16), g((rgb >> 8) & 0xFF), b(rgb & 0xFF);
      program.Run("gdImageColorAllocate", {&im, &r, &g, &b});
    }
    return image;
  }
  // For a palette image this is the colour index, not an RGB value.
  int Pixel(int image, int x, int y) {
    TestVariable im(image), xv(x), yv(y);
    return program.RunInteger("gdImageGetPixel", {&im, &xv, &yv});
  }
  std::string Row(int image, int y, int width) {
    std::string row;
    // One digit for each pixel, so this works for indexes 0 to 9 only.
    for (int x = 0; x < width; ++x) row += static_cast<char>('0' + Pixel(image, x, y));
    return row;
  }

  TestProgram program;
  // Passed by pointer as if they were constants; a built-in that wrote to one would change the
  // later calls of the same test.
  TestVariable zero{0}, one{1}, two{2}, three{3}, five_{5}, nine{9};
};

TEST_F(Drawing, PixelsLinesAndRectangles) {
  TestVariable im(Palette(10, 10));
  program.Run("gdImageSetPixel", {&im, &one, &two, &one});
  EXPECT_EQ(Pixel(1, 1, 2), 1);
  program.Run("gdImageLine", {&im, &zero, &zero, &nine, &zero, &two});
  // Both ends belong to the line, so x from 0 to 9 paints all ten pixels.
  EXPECT_EQ(Row(1, 0, 10), "2222222222");
  program.Run("gdImageRectangle", {&im, &zero, &three, &three, &nine, &one});
  // Row 5 cuts through the outline between its top and bottom, so only the sides at x 0 and 3 are
  // red.
  EXPECT_EQ(Row(1, 5, 5), "10010");
  program.Run("gdImageFilledRectangle", {&im, &zero, &three, &three, &nine, &one});
  // Filled, the same row is red from x 0 to 3, and x 4 stays background.
  EXPECT_EQ(Row(1, 5, 5), "11110");
  // An invalid image stops the built-in with -1.
  TestVariable bad(7);
  // Handle 7 was not given out in this program, where only image 1 exists.
  EXPECT_EQ(program.Run("gdImageLine", {&bad, &zero, &zero, &nine, &zero, &two}), "-1");
  EXPECT_EQ(program.LastError(), "Invalid gdImage reference");
}

TEST_F(Drawing, StyledLineWithSpecialColourNames) {
  TestVariable im(Palette(8, 1)), style, n(2);
  style.Element(1)->value = "gdTransparent";
  style.Element(2)->value = "1";
  EXPECT_EQ(program.Run("gdImageSetStyle", {&im, &style, &n}), "untouched");
  TestVariable seven(7), styled("gdStyled");
  program.Run("gdImageLine", {&im, &zero, &zero, &seven, &zero, &styled});
  // The two style entries repeat along the line: even x takes gdTransparent and keeps the
  // background, odd x takes colour 1.
  EXPECT_EQ(Row(1, 0, 8), "01010101");
  // n <= 0 does nothing and reads no element.
  TestVariable none, negative(-3);
  for (TestVariable* count : {&zero, &negative})
    EXPECT_EQ(program.Run("gdImageSetStyle", {&im, &none, count}), "untouched");
  // Looking up an element creates it, so an array that is still empty shows that no lookup took
  // place.
  EXPECT_TRUE(none.elements.empty());
}

TEST_F(Drawing, PolygonsReadExactlyNPoints) {
  TestVariable im(Palette(10, 10)), points, n(3), red(1);
  SetPoint(points.Element(1), 0, 0);
  SetPoint(points.Element(2), 9, 0);
  SetPoint(points.Element(3), 0, 9);
  EXPECT_EQ(program.Run("gdImageFilledPolygon", {&im, &points, &n, &red}), "untouched");
  // Reading a fourth point would have added an element.
  EXPECT_EQ(points.elements.size(), 3u);
  // The long side joins (9,0) and (0,9), where x + y is 9. The point (2,2) gives 4 and lies
  // inside, (8,8) gives 16 and lies outside.
  EXPECT_EQ(Pixel(1, 2, 2), 1);
  EXPECT_EQ(Pixel(1, 8, 8), 0);
  TestVariable blue(2);
  program.Run("gdImagePolygon", {&im, &points, &n, &blue});
  // The outline is drawn over the red area, and (5,0) lies on its top side.
  EXPECT_EQ(Pixel(1, 5, 0), 2);
  TestVariable other(Palette(10, 10)), empty;
  for (const char* name : {"gdImagePolygon", "gdImageOpenPolygon", "gdImageFilledPolygon"})
    EXPECT_EQ(program.Run(name, {&other, &empty, &zero, &red}), "untouched");
  EXPECT_TRUE(empty.elements.empty());
  // Image 2 is still all background after three calls with n = 0.
  EXPECT_EQ(Row(2, 0, 10), "0000000000");
}

TEST_F(Drawing, ArcsEllipsesAndFills) {
  // A circle of diameter 20 around (10,10) touches 0 and 20, the outermost pixels of a 21 by 21
  // image.
  TestVariable im(Palette(21, 21)), c(10), d(20), s(0), e(360), red(1), blue(2);
  program.Run("gdImageEllipse", {&im, &c, &c, &d, &d, &red});
  EXPECT_EQ(Pixel(1, 10, 0), 1);
  // The fill spreads from the centre and stops at the red outline, so the corner outside stays
  // white.
  program.Run("gdImageFillToBorder", {&im, &c, &c, &red, &blue});
  EXPECT_EQ(Pixel(1, 10, 10), 2);
  EXPECT_EQ(Pixel(1, 0, 0), 0);
  // Starts in the white corner and recolours the area connected to it.
  program.Run("gdImageFill", {&im, &zero, &zero, &red});
  EXPECT_EQ(Pixel(1, 0, 0), 1);

  // Two style names in one value, separated by a comma, are combined.
  TestVariable arcs(Palette(21, 21)), quarter(90), pie("gdChord, gdNoFill");
  program.Run("gdImageFilledArc", {&arcs, &c, &c, &d, &d, &s, &quarter, &red, &pie});
  // Chord without fill: the straight line between the ends, nothing inside.
  EXPECT_EQ(Pixel(2, 15, 15), 1);
  EXPECT_EQ(Pixel(2, 13, 13), 0);
  TestVariable filled(Palette(21, 21)), word("filled");
  program.Run("gdImageFilledArc", {&filled, &c, &c, &d, &d, &s, &quarter, &red, &word});
  // (13,13) is about 4.2 from the centre and within the quarter, so the filled form covers it.
  EXPECT_EQ(Pixel(3, 13, 13), 1);
  program.Run("gdImageArc", {&filled, &c, &c, &d, &d, &s, &e, &blue});
  program.Run("gdImageFilledEllipse", {&filled, &c, &c, &two, &two, &blue});
  EXPECT_EQ(Pixel(3, 10, 10), 2);
}

TEST_F(Drawing, CopiesCheckBothImagesDstFirst) {
  TestVariable dst(Palette(10, 10)), src(Palette(10, 10)), red(1), four(4);
  program.Run("gdImageFilledRectangle", {&src, &zero, &zero, &nine, &nine, &red});
  program.Run("gdImageCopy", {&dst, &src, &two, &two, &zero, &zero, &two, &two});
  // The 2 by 2 block lands at (2,2), so row 2 is red at x 2 and 3 only.
  EXPECT_EQ(Row(1, 2, 6), "001100");
  TestVariable bad(0);
  // Each handle is made bad in turn while the other stays valid, so both checks are exercised.
  EXPECT_EQ(program.Run("gdImageCopy", {&dst, &bad, &two, &two, &zero, &zero, &two, &two}), "-1");
  EXPECT_EQ(program.Run("gdImageCopy", {&bad, &src, &two, &two, &zero, &zero, &two, &two}), "-1");
  for (const char* name : {"gdImageCopyMerge", "gdImageCopyMergeGray"}) {
    TestVariable pct(100);
    EXPECT_EQ(program.Run(name, {&dst, &src, &zero, &zero, &zero, &zero, &one, &one, &pct}),
              "untouched");
  }
  // A merge at 100 percent takes the source colour in full, so the single merged pixel is red.
  EXPECT_EQ(Pixel(1, 0, 0), 1);
  for (const char* name : {"gdImageCopyResized", "gdImageCopyResampled"})
    EXPECT_EQ(program.Run(name, {&dst, &src, &zero, &zero, &zero, &zero, &four, &four, &one, &one}),
              "untouched");
  // The destination point of the rotated copy is read as a double, so a fraction is allowed.
  TestVariable cx("5.5"), angle(90);
  EXPECT_EQ(program.Run("gdImageCopyRotated",
                        {&dst, &src, &cx, &cx, &zero, &zero, &two, &two, &angle}),
            "untouched");
  EXPECT_EQ(program.Run("gdImagePaletteCopy", {&dst, &src}), "untouched");
}

TEST_F(Drawing, SettingsAndClip) {
  TestVariable im(Palette(10, 10));
  TestVariable x1, y1, x2, y2;
  EXPECT_EQ(program.Run("gdImageSetClip", {&im, &one, &two, &three, &nine}), "untouched");
  EXPECT_EQ(program.Run("gdImageGetClip", {&im, &x1, &y1, &x2, &y2}), "untouched");
  // The values are text, so + joins them: 1, 2, 3 and 9 become "1239".
  EXPECT_EQ(x1.value + y1.value + x2.value + y2.value, "1239");
  TestVariable red(1);
  program.Run("gdImageLine", {&im, &zero, &five_, &nine, &five_, &red});
  // The line runs from x 0 to 9, but the clip lets through only 1 to 3, both edges included.
  EXPECT_EQ(Row(1, 5, 10), "0111000000");

  EXPECT_EQ(program.Run("gdImageInterlace", {&im, &one}), "untouched");
  EXPECT_EQ(program.RunInteger("gdImageGetInterlaced", {&im}), 1);
  for (const char* name : {"gdImageSetThickness", "gdImageAlphaBlending", "gdImageSaveAlpha",
                           "gdImageSharpen", "gdImageSetAntiAliased"})
    EXPECT_EQ(program.Run(name, {&im, &two}), "untouched") << name;
  EXPECT_EQ(program.Run("gdImageSetAntiAliasedDontBlend", {&im, &one, &two}), "untouched");
  EXPECT_EQ(program.Run("gdImageAABlend", {&im}), "untouched");
  TestVariable brush(Palette(2, 2));
  EXPECT_EQ(program.Run("gdImageSetBrush", {&im, &brush}), "untouched");
  TestVariable bad(99);
  // The image is valid and only the second handle is bad, so this reaches the tile's own check.
  EXPECT_EQ(program.Run("gdImageSetTile", {&im, &bad}), "-1");
}

TEST_F(Drawing, TransformationsMakeNewImages) {
  TestVariable sx(20), sy(20);
  TestVariable im(program.RunInteger("gdImageCreateTrueColor", {&sx, &sy}));
  TestVariable rect;
  rect.Member("x")->value = "2";
  rect.Member("y")->value = "3";
  rect.Member("width")->value = "5";
  rect.Member("height")->value = "6";
  TestVariable crop(program.RunInteger("gdImageCrop", {&im, &rect}));
  // The source has handle 1, so the crop is registered as 2.
  EXPECT_EQ(crop.value, "2");
  EXPECT_EQ(program.RunInteger("gdImageSX", {&crop}), 5);
  EXPECT_EQ(program.RunInteger("gdImageSY", {&crop}), 6);
  // Cropping leaves the source at its full size.
  EXPECT_EQ(program.RunInteger("gdImageSX", {&im}), 20);

  // A white frame around a red square: auto-crop to white and threshold crop
  // both leave the square.
  TestVariable white(0xFFFFFF), red(0xFF0000), five(5), fourteen(14), nineteen(19);
  program.Run("gdImageFilledRectangle", {&im, &zero, &zero, &nineteen, &nineteen, &white});
  program.Run("gdImageFilledRectangle", {&im, &five, &five, &fourteen, &fourteen, &red});
  TestVariable mode("GD_CROP_WHITE");
  TestVariable automatic(program.RunInteger("gdImageCropAuto", {&im, &mode}));
  // The red square runs from 5 to 14 with both ends included, which is 10 pixels.
  EXPECT_EQ(program.RunInteger("gdImageSX", {&automatic}), 10);
  TestVariable threshold("0.5");
  TestVariable by_colour(program.RunInteger("gdImageCropThreshold", {&im, &white, &threshold}));
  EXPECT_EQ(program.RunInteger("gdImageSY", {&by_colour}), 10);
  // Nothing to crop: libgd gives no image.
  TestVariable blank(program.RunInteger("gdImageCreateTrueColor", {&sx, &sy}));
  program.Run("gdImageFilledRectangle", {&blank, &zero, &zero, &nineteen, &nineteen, &white});
  // The null from libgd comes out as 0, not as the -1 of a bad handle.
  EXPECT_EQ(program.Run("gdImageCropAuto", {&blank, &mode}), "0");

  TestVariable radius(10);
  TestVariable circle(program.RunInteger("gdImageSquareToCircle", {&im, &radius}));
  EXPECT_EQ(program.RunInteger("gdImageSX", {&circle}), 20);
}

TEST_F(Drawing, TrueTypeText) {
  // The font is given by name and found through fontconfig, so the machine that runs the test
  // needs a matching font.
  TestVariable im(Palette(200, 50)), brect, fg(1), font("DejaVu Sans"), size(12), angle(0);
  TestVariable x(10), y(30), text("Oxel");
  EXPECT_EQ(program.Run("gdImageStringFT",
                        {&im, &brect, &fg, &font, &size, &angle, &x, &y, &text}),
            "untouched");
  ASSERT_EQ(brect.elements.size(), 8u);
  EXPECT_GT(brect.Element(3)->Integer(), brect.Element(1)->Integer());  // right of left
  // Handle 0: libgd measures only; the box is the same, the error recorded.
  TestVariable measured, none(0);
  // Clears earlier errors, so the message checked below must come from the measuring call.
  program.Run("gdClearLastError", {});
  EXPECT_EQ(program.Run("gdImageStringFT",
                        {&none, &measured, &fg, &font, &size, &angle, &x, &y, &text}),
            "untouched");
  EXPECT_EQ(program.LastError(), "Invalid gdImage reference");
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(measured.Element(i)->value, brect.Element(i)->value);
  // A size libgd cannot set: its text is the result and the box stays.
  TestVariable huge("1e12"), kept;
  EXPECT_EQ(program.Run("gdImageStringFT", {&im, &kept, &fg, &font, &huge, &angle, &x, &y, &text}),
            "Could not set character size");
  // The failed call returns before it writes the box, so no element was created.
  EXPECT_TRUE(kept.elements.empty());

  TestVariable cx(100), cy(25), radius(20), text_radius(10), portion("0.9"), points(8);
  TestVariable top("top"), bottom("bottom");
  TestVariable square(Palette(50, 50));
  EXPECT_EQ(program.Run("gdImageStringFTCircle", {&square, &cx, &cy, &radius, &text_radius,
                                                    &portion, &font, &points, &top, &bottom, &fg}),
            "untouched");
  // Handle 0 is refused here, though gdImageStringFT accepts it for measuring.
  EXPECT_EQ(program.Run("gdImageStringFTCircle", {&none, &cx, &cy, &radius, &text_radius,
                                                    &portion, &font, &points, &top, &bottom, &fg}),
            "-1");
}

TEST(DrawingWithoutFontconfig, TextBuiltInsFail) {
  TestProgram program;
  // With this libgd symbol hidden, the context finds no fontconfig support.
  program.hidden = {"gdFTUseFontConfig"};
  // Eleven is what gdImageStringFTCircle takes; gdImageStringFT uses the first nine.
  std::vector<TestVariable> values(11);
  std::vector<TestVariable*> arguments;
  for (TestVariable& v : values) {
    v.value = "1";
    // The pointers stay valid because values already has its full size and does not grow.
    arguments.push_back(&v);
  }
  for (const char* name : {"gdImageStringFT", "gdImageStringFTCircle"}) {
    program.Run("gdClearLastError", {});
    EXPECT_EQ(program.Run(name, arguments), "-1");
    EXPECT_EQ(program.LastError(),
              "gdImageStringFT requires a libgd installation that supports fontconfig");
  }
}

}  // namespace
