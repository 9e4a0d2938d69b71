/*
 * Checks the exported table against an interface written out by hand, so a changed name, order,
 * parameter or reference mark in the macro list fails here. Describe turns a descriptor back into
 * the notation of that list, and the first test compares the two row by row. The second test loads
 * the built library and runs built-ins through the library's own table. The last one lets the
 * compiler read the library while it compiles one correct and one faulty source, and is skipped
 * when the compiler is not there.
 */
#include "plugins/gd/libgd_function_table.h"

#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <string>

#include "plugins/gd/gd_test_host.h"

namespace {

// The published table of built-ins, written out by hand: name(parameters),
// a trailing & marking a parameter passed as the caller's own variable.
const char* const kPublished[] = {
    "gdImageCreate(sx, sy)",
    "gdImageCreateTrueColor(sx, sy)",
    "gdImageCreateFromPng(filename, location)",
    "gdImageCreateFromPngMem(data&)",
    "gdImageCreateFromGif(filename, location)",
    "gdImageCreateFromGifMem(data&)",
    "gdImageCreateFromWBMP(filename, location)",
    "gdImageCreateFromWBMPMem(data&)",
    "gdImageCreateFromJpeg(filename, location)",
    "gdImageCreateFromJpegMem(data&)",
    "gdImageCreateFromWebp(filename, location)",
    "gdImageCreateFromWebpMem(data&)",
    "gdImageCreateFromAvif(filename, location)",
    "gdImageCreateFromAvifMem(data&)",
    "gdImageCreateFromGd(filename, location)",
    "gdImageCreateFromGdMem(data&)",
    "gdImageCreateFromGd2(filename, location)",
    "gdImageCreateFromGd2Mem(data&)",
    "gdImageCreateFromGd2Part(filename, location, srcx, srcy, w, h)",
    "gdImageCreateFromGd2PartMem(data&, srcx, srcy, w, h)",
    "gdImageDestroy(im)",
    "gdImageSetPixel(im, x, y, color)",
    "gdImageGetPixel(im, x, y)",
    "gdImageGetTrueColorPixel(im, x, y)",
    "gdImageAABlend(im)",
    "gdImageLine(im, x1, y1, x2, y2, color)",
    "gdImageDashedLine(im, x1, y1, x2, y2, color)",
    "gdImageRectangle(im, x1, y1, x2, y2, color)",
    "gdImageFilledRectangle(im, x1, y1, x2, y2, color)",
    "gdImageSetClip(im, x1, y1, x2, y2)",
    "gdImageGetClip(im, x1P&, y1P&, x2P&, y2P&)",
    "gdImageBoundsSafe(im, x, y)",
    "gdImageStringFT(im, brect&, fg, fontlist, ptsize, angle, x, y, string)",
    "gdImagePolygon(im, points&, n, color)",
    "gdImageOpenPolygon(im, points&, n, color)",
    "gdImageFilledPolygon(im, points&, n, color)",
    "gdImageColorAllocate(im, r, g, b)",
    "gdImageColorAllocateAlpha(im, r, g, b, a)",
    "gdImageColorClosest(im, r, g, b)",
    "gdImageColorClosestAlpha(im, r, g, b, a)",
    "gdImageColorClosestHWB(im, r, g, b)",
    "gdImageColorExact(im, r, g, b)",
    "gdImageColorExactAlpha(im, r, g, b, a)",
    "gdImageColorResolve(im, r, g, b)",
    "gdImageColorResolveAlpha(im, r, g, b, a)",
    "gdImageColorDeallocate(im, color)",
    "gdImageCreatePaletteFromTrueColor(im, ditherFlag, colorsWanted)",
    "gdImageTrueColorToPalette(im, ditherFlag, colorsWanted)",
    "gdImageColorTransparent(im, color)",
    "gdImagePaletteCopy(dst, src)",
    "gdImagePng(im, filename, location)",
    "gdImagePngMem(im, output&)",
    "gdImagePngOutput(im)",
    "gdImageGif(im, filename, location)",
    "gdImageGifMem(im, output&)",
    "gdImageGifOutput(im)",
    "gdImageWBMP(im, fg, filename, location)",
    "gdImageWBMPMem(im, fg, output&)",
    "gdImageWBMPOutput(im, fg)",
    "gdImageJpeg(im, filename, location, quality)",
    "gdImageJpegMem(im, output&, quality)",
    "gdImageJpegOutput(im, quality)",
    "gdImageWebp(im, filename, location, quality)",
    "gdImageWebpMem(im, output&, quality)",
    "gdImageWebpOutput(im, quality)",
    "gdImageAvif(im, filename, location, quality, speed)",
    "gdImageAvifMem(im, output&, quality, speed)",
    "gdImageAvifOutput(im, quality, speed)",
    "gdImageGifAnimBegin(im, filename, location, GlobalCM, Loops)",
    "gdImageGifAnimBeginMem(im, GlobalCM, Loops)",
    "gdImageGifAnimBeginOutput(im, GlobalCM, Loops)",
    "gdImageGifAnimAdd(im, out, LocalCM, LeftOfs, TopOfs, Delay, Disposal, previm)",
    "gdImageGifAnimAddMem(im, ctx, LocalCM, LeftOfs, TopOfs, Delay, Disposal, previm)",
    "gdImageGifAnimAddOutput(im, LocalCM, LeftOfs, TopOfs, Delay, Disposal, previm)",
    "gdImageGifAnimEnd(out)",
    "gdImageGifAnimEndMem(ctx, output&)",
    "gdImageGifAnimEndOutput()",
    "gdImageFilledArc(im, cx, cy, w, h, s, e, color, style)",
    "gdImageArc(im, cx, cy, w, h, s, e, color)",
    "gdImageEllipse(im, cx, cy, w, h, color)",
    "gdImageFilledEllipse(im, cx, cy, w, h, color)",
    "gdImageFillToBorder(im, x, y, border, color)",
    "gdImageFill(im, x, y, color)",
    "gdImageCopy(dst, src, dstX, dstY, srcX, srcY, w, h)",
    "gdImageCopyMerge(dst, src, dstX, dstY, srcX, srcY, w, h, pct)",
    "gdImageCopyMergeGray(dst, src, dstX, dstY, srcX, srcY, w, h, pct)",
    "gdImageCopyResized(dst, src, dstX, dstY, srcX, srcY, dstW, dstH, srcW, srcH)",
    "gdImageCopyResampled(dst, src, dstX, dstY, srcX, srcY, dstW, dstH, srcW, srcH)",
    "gdImageCopyRotated(dst, src, dstX, dstY, srcX, srcY, srcWidth, srcHeight, angle)",
    "gdImageSetBrush(im, brush)",
    "gdImageSetTile(im, tile)",
    "gdImageSetAntiAliased(im, c)",
    "gdImageSetAntiAliasedDontBlend(im, color, dont_blend)",
    "gdImageSetStyle(im, style&, n)",
    "gdImageSetThickness(im, thickness)",
    "gdImageInterlace(im, interlaceArg)",
    "gdImageAlphaBlending(im, alphaBlendingArg)",
    "gdImageSaveAlpha(im, saveAlphaArg)",
    "gdImageCompare(im1, im2)",
    "gdTrueColor(r, g, b)",
    "gdTrueColorAlpha(r, g, b, a)",
    "gdImageTrueColor(im)",
    "gdImageSX(im)",
    "gdImageSY(im)",
    "gdImageColorsTotal(im)",
    "gdImageRed(im, c)",
    "gdImageGreen(im, c)",
    "gdImageBlue(im, c)",
    "gdImageAlpha(im, c)",
    "gdImageGetTransparent(im)",
    "gdImageGetInterlaced(im)",
    "gdImagePalettePixel(im, x, y)",
    "gdImageTrueColorPixel(im, x, y)",
    "gdImageSquareToCircle(im, radius)",
    "gdImageStringFTCircle(im, cx, cy, radius, textRadius, fillPortion, font, points, top, bottom, fgcolor)",
    "gdImageSharpen(im, pct)",
    "gdImageCrop(im, rect&)",
    "gdImageCropAuto(im, cropmode)",
    "gdImageCropThreshold(im, color, threshold)",
    "gdVersionString()",
    "gdClearLastError()",
    "gdLastError()",
};

// Uses the stored lengths and not the terminating NUL, so a wrong name_length shows up as a wrong
// text. A descriptor without parameters skips the loop and gives, for example,
// "gdVersionString()".
std::string Describe(const _ZT_EL_Function& f) {
  std::string text(f.name, static_cast<size_t>(f.name_length));
  text += "(";
  for (int i = 0; i < f.parameter_count; ++i) {
    // The separator goes before each parameter but the first, so none is left at the end.
    if (i) text += ", ";
    text.append(f.parameters[i].name, static_cast<size_t>(f.parameters[i].name_length));
    if (f.parameters[i].by_reference) text += "&";
  }
  return text + ")";
}

TEST(FunctionTable, RowsMatchThePublishedTable) {
  _ZT_EL_FunctionTable* table = oxel_function_table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->version, 1u);
  size_t count = 0;
  // The table stores no row count; the row with a null name ends it.
  for (const _ZT_EL_Function* f = table->functions; f->name; ++f, ++count) {
    // Has to be an ASSERT: with more rows than published entries, the next line would read past
    // the end of kPublished.
    ASSERT_LT(count, std::size(kPublished));
    EXPECT_EQ(Describe(*f), kPublished[count]) << "row " << count;
    EXPECT_NE(f->entry, nullptr) << kPublished[count];
    // Compares two conditions: the parameter array is null exactly when the count is 0, as for the
    // F0 rows.
    EXPECT_EQ(f->parameters == nullptr, f->parameter_count == 0) << kPublished[count];
  }
  // Catches a table that ends too early, which the loop alone would let pass.
  EXPECT_EQ(count, std::size(kPublished));
  // The closing row is all zero.
  const _ZT_EL_Function& end = table->functions[count];
  EXPECT_EQ(end.name_length, 0);
  EXPECT_EQ(end.parameter_count, 0);
  EXPECT_EQ(end.parameters, nullptr);
  EXPECT_EQ(end.entry, nullptr);
}

// The built library on its own: it loads into a host that exports the host
// functions, names its parameter arrays and entries, and works.
TEST(FunctionTable, BuiltLibraryLoadsAndRuns) {
  // RTLD_NOW resolves the library's undefined functions at once, so a host function that this
  // program does not export makes the load fail here and not at a later call.
  void* library = dlopen(ZTLIBGD_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto table_function =
      reinterpret_cast<_ZT_EL_TableFunction>(dlsym(library, "oxel_function_table"));
  ASSERT_NE(table_function, nullptr);
  _ZT_EL_FunctionTable* table = table_function();
  // The test program has a table of its own linked in; a different address shows that this one
  // comes from the loaded library.
  EXPECT_NE(table, oxel_function_table());
  // Row 0 is gdImageCreate, the first entry of the list. The exported fp_ and bi_ names must lead
  // to the same addresses as its descriptor.
  EXPECT_EQ(dlsym(library, "fp_gdImageCreate"), table->functions[0].parameters);
  EXPECT_EQ(dlsym(library, "bi_gdImageCreate"), reinterpret_cast<void*>(table->functions[0].entry));
  // gdLastError takes no parameters, so no fp_ array is defined for it.
  EXPECT_EQ(dlsym(library, "fp_gdLastError"), nullptr);
  // Internals stay private.
  EXPECT_EQ(dlsym(library, "libgd_load_context"), nullptr);
  {
    // Runs on the library's table instead of the default one. The inner block destroys the program
    // before dlclose, while the code it calls is still mapped.
    TestProgram program(table);
    TestVariable sx(20), sy(10), x(3), y(4), color(0);
    int image = program.RunInteger("gdImageCreate", {&sx, &sy});
    EXPECT_EQ(image, 1);
    TestVariable im(image);
    TestVariable r(255), g(0), b(0);
    EXPECT_EQ(program.RunInteger("gdImageColorAllocate", {&im, &r, &g, &b}), 0);
    // The variables are passed as g, r, b, which makes the colour 0, 255, 0, and the second
    // palette entry gets index 1.
    EXPECT_EQ(program.RunInteger("gdImageColorAllocate", {&im, &g, &r, &b}), 1);
    TestVariable green(1);
    program.Run("gdImageSetPixel", {&im, &x, &y, &green});
    // Index 1 differs from the background's 0, so this can only come from the pixel just set.
    EXPECT_EQ(program.RunInteger("gdImageGetPixel", {&im, &x, &y}), 1);
    EXPECT_EQ(program.RunInteger("gdImageSX", {&im}), 20);
  }
  dlclose(library);
}

// The compiler resolves and checks calls of the built-ins through the library.
TEST(FunctionTable, CompilerReadsTheTable) {
  // The compiler is a separate program, so its absence skips the test instead of failing it.
  if (access(ZTC1_PATH, X_OK) != 0) GTEST_SKIP() << "ztc1 not built";
  std::string directory = TestDirectory();
  std::string good = directory + "/good.zt", bad = directory + "/bad.zt";
  FILE* file = fopen(good.c_str(), "w");
  // The second call is written in capitals, so it compiles only if names are matched without
  // regard to case.
  fputs("<ZtASSIGN NAME=\"g.im\" VALUE=\"{gdImageCreate(10, 10)}\">\n"
        "<ZtASSIGN NAME=\"g.ok\" VALUE=\"{GDIMAGEPNGMEM(g.im, g.data)}\">\n",
        file);
  // Closing writes out the buffered text, which must be on disk before the compiler starts.
  fclose(file);
  file = fopen(bad.c_str(), "w");
  // One argument where the table lists sx and sy; the compiler can know that only from the
  // library.
  fputs("<ZtASSIGN NAME=\"g.im\" VALUE=\"{gdImageCreate(10)}\">\n", file);
  fclose(file);
  std::string compile = std::string(ZTC1_PATH) + " -b " + ZTLIBGD_PATH + " -o " + directory;
  EXPECT_EQ(system((compile + "/good.zta " + good + " 2>/dev/null").c_str()), 0);
  std::string assembly = ReadFile(directory + "/good.zta");
  // output is an R parameter at index 1, counted from 0. Finding its name marked as a reference in
  // the assembly shows that the compiler took both from the table.
  EXPECT_NE(assembly.find(".parameter\tl_1\t\"output\"\treference"), std::string::npos);
  EXPECT_NE(system((compile + "/bad.zta " + bad + " 2>/dev/null").c_str()), 0);
  // The checks above are EXPECTs, so the directory is removed even after one of them fails.
  EXPECT_EQ(system(("rm -r " + directory).c_str()), 0);
}

}  // namespace
