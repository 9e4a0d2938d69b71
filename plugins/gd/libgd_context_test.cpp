/*
 * Drives the GD built-ins by name through TestProgram and checks the context behind them: slot
 * order, handle numbering, binding on first use, error texts and what the end of a program frees.
 * Run gives the result as text, where "-1" is a failure and "untouched" means that the built-in
 * set no result. Tests that call built-ins make their own TestProgram, so handles start at 1 and
 * neither errors nor the stored context carry over. Fields such as hidden, gd_registered and
 * gd_loadable make the library or single functions fail on demand.
 */
#include "plugins/gd/libgd_context.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "plugins/gd/gd_test_host.h"
#include "plugins/gd/libgd_function_table.h"

namespace {

// The libgd functions the plug-in binds, in slot order, written out by hand.
const char* const kSlots[] = {
    "gdImageCreate", "gdImageCreateTrueColor", "gdImageCreateFromPngCtx",
    "gdImageCreateFromGifCtx", "gdImageCreateFromWBMPCtx", "gdImageCreateFromJpegCtx",
    "gdImageCreateFromWebpCtx", "gdImageCreateFromAvifCtx", "gdImageCreateFromGdCtx",
    "gdImageCreateFromGd2Ctx", "gdImageCreateFromGd2PartCtx", "gdImageDestroy", "gdImageSetPixel",
    "gdImageGetPixel", "gdImageGetTrueColorPixel", "gdImageAABlend", "gdImageLine",
    "gdImageDashedLine", "gdImageRectangle", "gdImageFilledRectangle", "gdImageSetClip",
    "gdImageGetClip", "gdImageBoundsSafe", "gdFontCacheSetup", "gdFontCacheShutdown",
    "gdImageStringFT", "gdFTUseFontConfig", "gdImagePolygon", "gdImageOpenPolygon",
    "gdImageFilledPolygon", "gdImageColorAllocate", "gdImageColorAllocateAlpha",
    "gdImageColorClosest", "gdImageColorClosestAlpha", "gdImageColorClosestHWB",
    "gdImageColorExact", "gdImageColorExactAlpha", "gdImageColorResolve",
    "gdImageColorResolveAlpha", "gdImageColorDeallocate", "gdImageCreatePaletteFromTrueColor",
    "gdImageTrueColorToPalette", "gdImageColorTransparent", "gdImagePaletteCopy", "gdImagePngCtx",
    "gdImageGifCtx", "gdImageWBMPCtx", "gdFree", "gdImageJpegCtx", "gdImageWebpCtx",
    "gdImageAvifCtx", "gdImageGifAnimBeginCtx", "gdImageGifAnimAddCtx", "gdImageGifAnimEndCtx",
    "gdImageFilledArc", "gdImageArc", "gdImageEllipse", "gdImageFilledEllipse",
    "gdImageFillToBorder", "gdImageFill", "gdImageCopy", "gdImageCopyMerge",
    "gdImageCopyMergeGray", "gdImageCopyResized", "gdImageCopyResampled", "gdImageCopyRotated",
    "gdImageSetBrush", "gdImageSetTile", "gdImageSetAntiAliased",
    "gdImageSetAntiAliasedDontBlend", "gdImageSetStyle", "gdImageSetThickness",
    "gdImageInterlace", "gdImageAlphaBlending", "gdImageSaveAlpha", "gdImageCompare",
    "gdImageSquareToCircle", "gdImageStringFTCircle", "gdImageSharpen", "gdImageCrop",
    "gdImageCropAuto", "gdImageCropThreshold", "gdVersionString",
};

// The hand-written list does not come from LIBGD_FUNCTIONS, so a function added, dropped or moved
// in the macro shows up here until kSlots is changed too. The sizes are asserted first because the
// loop indexes kSlots up to LIBGD_SLOT_COUNT and would run past the end of a shorter list.
TEST(Context, FunctionSlotsInOrder) {
  ASSERT_EQ(std::size(kSlots), static_cast<size_t>(LIBGD_SLOT_COUNT));
  for (int i = 0; i < LIBGD_SLOT_COUNT; ++i) EXPECT_STREQ(libgd_function_name(i), kSlots[i]);
}

// Makes a 1 by 1 image and returns its handle. The width of 1 is what later gdImageSX checks
// expect from a live handle.
int Create(TestProgram& program) {
  TestVariable one(1);
  return program.RunInteger("gdImageCreate", {&one, &one});
}

// A successful destroy sets no result, so "untouched" is the success value here; an invalid handle
// would give "-1".
void Destroy(TestProgram& program, int handle) {
  TestVariable im(handle);
  EXPECT_EQ(program.Run("gdImageDestroy", {&im}), "untouched");
}

// With a capacity of 16, handles 1 to 15 fill the table because slot 0 is never used. Only then
// are emptied slots looked for, which is why 3 comes back at once.
TEST(Context, ImageHandlesAreReusedAndTheTableGrows) {
  TestProgram program;
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(Create(program), i);
  Destroy(program, 3);
  EXPECT_EQ(Create(program), 3);
  // 15 is the high-water slot: it is not searched, so the table grows.
  Destroy(program, 15);
  // The search covers slots 1 to 14 and finds none empty, so the capacity goes from 16 to 32 and
  // the next handle is 16.
  EXPECT_EQ(Create(program), 16);
  // The high-water mark now climbs from 16 to 31, and while it can climb the empty slot 15 is
  // passed over.
  for (int i = 17; i <= 31; ++i) EXPECT_EQ(Create(program), i);
  // Now the search for an empty slot runs again and finds 15.
  EXPECT_EQ(Create(program), 15);
  // Slots 1 to 31 are all in use again, so the table grows to 48 and hands out 32.
  EXPECT_EQ(Create(program), 32);
}

// Handles as the table hands them out: the next above the high-water mark
// while the capacity lasts, else the lowest empty slot below the mark, else
// the table grows by 16.
class HandleModel {
 public:
  int Register() {
    int handle = 0;
    // The highest valid handle is capacity_ - 1: with a capacity of 16, the mark can still rise
    // from 14 to 15, but not from 15.
    if (high_water_ < capacity_ - 1) {
      handle = ++high_water_;
    } else {
      // The bound leaves out the mark itself, so an emptied slot at the mark is not reused until
      // the mark has moved above it. The loop ends at the first empty slot, which gives the lowest
      // one.
      for (int h = 1; h < high_water_ && !handle; ++h)
        if (!used_[h]) handle = h;
      if (!handle) {
        capacity_ += 16;
        handle = ++high_water_;
      }
    }
    // Grown on demand, so that used_ covers every handle up to the mark and the search above can
    // index it without a check.
    if (static_cast<int>(used_.size()) <= handle) used_.resize(static_cast<size_t>(handle) + 1);
    used_[static_cast<size_t>(handle)] = true;
    return handle;
  }
  // Neither the mark nor the capacity ever goes down; a discarded handle only becomes a candidate
  // for the search.
  void Discard(int handle) { used_[static_cast<size_t>(handle)] = false; }
  int capacity() const { return capacity_; }

 private:
  int capacity_ = 16;
  int high_water_ = 0;
  std::vector<bool> used_;
};

// Runs the plug-in and the model side by side through 3000 steps of creating and destroying, and
// expects the same handle from both each time.
TEST(Context, ImageHandlesFollowTheTableRulesUnderChurn) {
  TestProgram program;
  HandleModel model;
  std::vector<int> live;
  uint32_t seed = 7;
  // A linear congruential generator with a fixed seed, so that a failing step fails again on the
  // next run. The low 8 bits are dropped because they repeat with short periods in such a
  // generator.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    // Mostly creating at first, then mostly destroying, then both.
    uint32_t create_share = step < 1000 ? 8 : step < 2000 ? 3 : 5;
    // The share is out of 10: 8 creates in about 80 percent of the steps, 3 in 30, 5 in half. The
    // test for an empty list comes first, since there is nothing to destroy then and next(0) would
    // divide by zero.
    if (live.empty() || next(10) < create_share) {
      int handle = Create(program);
      // An assertion rather than an expectation: once the two disagree, the later handles would
      // differ as well and say nothing new.
      ASSERT_EQ(handle, model.Register()) << "step " << step;
      live.push_back(handle);
    } else {
      size_t i = next(static_cast<uint32_t>(live.size()));
      Destroy(program, live[i]);
      model.Discard(live[i]);
      // The last handle takes the place of the removed one; the order of live does not matter, as
      // victims are picked at random.
      live[i] = live.back();
      live.pop_back();
    }
  }
  // Every live handle still names its image; the first one above the
  // capacity is refused.
  for (int handle : live) {
    TestVariable im(handle);
    ASSERT_EQ(program.Run("gdImageSX", {&im}), "1") << handle;
  }
  TestVariable beyond(model.capacity());
  EXPECT_EQ(program.Run("gdImageSX", {&beyond}), "-1");
}

// With two images made, the capacity is 16. The handles tried are the unused slot 0, a negative
// one, the emptied slot 2, the first one at the capacity, one beyond it and a text that is no
// number.
TEST(Context, InvalidImageHandles) {
  TestProgram program;
  Create(program);
  Create(program);
  Destroy(program, 2);
  for (const char* handle : {"0", "-1", "2", "16", "17", "x"}) {
    // Cleared each time, so that the message checked below must come from this handle and not from
    // the one before.
    program.Run("gdClearLastError", {});
    TestVariable im(handle);
    EXPECT_EQ(program.Run("gdImageSX", {&im}), "-1") << handle;
    EXPECT_EQ(program.LastError(), "Invalid gdImage reference") << handle;
    EXPECT_EQ(program.Run("gdImageDestroy", {&im}), "-1") << handle;
  }
}

// Memory animations get handles 1 to 4 although image 1 exists, because each kind counts in its
// own table.
TEST(Context, AnimationHandlesHaveTheirOwnTables) {
  TestProgram program;
  TestVariable im(Create(program)), global(1), loops(0), output;
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(program.RunInteger("gdImageGifAnimBeginMem", {&im, &global, &loops}), i);
  // An image handle is not an animation handle, and the other table is empty.
  TestVariable five(5);
  EXPECT_EQ(program.Run("gdImageGifAnimEndMem", {&five, &output}), "-1");
  EXPECT_EQ(program.LastError(), "Invalid GIF animation context reference");
  TestVariable one(1);
  EXPECT_EQ(program.Run("gdImageGifAnimEnd", {&one}), "-1");
  // The same handle 1 that the file table has just refused is valid here. The output is a whole
  // GIF, from its signature to the trailer byte, which is a semicolon.
  EXPECT_EQ(program.Run("gdImageGifAnimEndMem", {&one, &output}), "untouched");
  EXPECT_EQ(output.value.substr(0, 6), "GIF89a");
  EXPECT_EQ(output.value.back(), ';');
  // Animations 2 to 4 are left open: the end of the program frees them.
}

TEST(Context, LastErrorAndClear) {
  TestProgram program;
  // A program that has recorded no error is told apart from one whose error was cleared: the first
  // gives "(none)", the second an empty text.
  EXPECT_EQ(program.LastError(), "(none)");
  program.Run("gdClearLastError", {});
  EXPECT_EQ(program.LastError(), "");
  TestVariable zero(0);
  program.Run("gdImageSX", {&zero});
  EXPECT_EQ(program.LastError(), "Invalid gdImage reference");
  // A successful call does not clear it.
  Create(program);
  EXPECT_EQ(program.LastError(), "Invalid gdImage reference");
  // Neither built-in creates the context.
  TestProgram other;
  // Without a registered library, creating the context would fail and record an error, so the
  // empty last error also shows that creation was not tried.
  other.gd_registered = false;
  other.Run("gdClearLastError", {});
  EXPECT_EQ(other.LastError(), "");
  EXPECT_TRUE(other.persistent.count("oxel-libgd") == 0);
}

// Makes context creation fail at three points: the library is not registered, it does not load, or
// a function needed from the start is absent. gdFree is such a function, since its absence fails a
// call to gdImageCreate.
TEST(Context, CreationFailuresAreRetried) {
  struct Case {
    bool registered, loadable;
    const char* hidden;
    const char* error;
  } cases[] = {
      {false, true, "", "System library \"GD\" is not registered"},
      {true, false, "", "Failed to load system library \"GD\""},
      {true, true, "gdFree", "Unable to load function 'gdFree'"},
  };
  for (const Case& c : cases) {
    TestProgram program;
    program.gd_registered = c.registered;
    program.gd_loadable = c.loadable;
    program.hidden.insert(c.hidden);
    TestVariable ten(10);
    EXPECT_EQ(program.Run("gdImageCreate", {&ten, &ten}), "-1");
    EXPECT_EQ(program.LastError(), c.error);
    EXPECT_EQ(program.Run("gdTrueColor", {&ten, &ten, &ten}), "-1");
    // A failed creation leaves nothing in the persistent store or in the call site's slot. A
    // context kept there would be found by the next call, which would then not try again.
    EXPECT_EQ(program.persistent.count("oxel-libgd"), 0u);
    EXPECT_EQ(program.slots["gdImageCreate"], nullptr);
    // The next call tries the whole creation again.
    program.gd_registered = program.gd_loadable = true;
    program.hidden.clear();
    EXPECT_EQ(program.Run("gdImageCreate", {&ten, &ten}), "1");
  }
}

TEST(Context, FunctionsAreBoundOnFirstUseAndMissingOnesFailEachTime) {
  TestProgram program;
  program.hidden = {"gdImageLine", "gdVersionString"};
  int image = Create(program);
  Create(program);
  // Two images were created but the function was looked up once: the bound address is kept in the
  // context.
  EXPECT_EQ(program.lookups["gdImageCreate"], 1);
  TestVariable im(image), zero(0);
  for (int call = 1; call <= 2; ++call) {
    EXPECT_EQ(program.Run("gdImageLine", {&im, &zero, &zero, &zero, &zero, &zero}), "-1");
    EXPECT_EQ(program.LastError(), "Unable to load function 'gdImageLine'");
    // A failed lookup is not remembered, so the count rises with each call: 1, then 2.
    EXPECT_EQ(program.lookups["gdImageLine"], call);
  }
  // gdVersionString's binding leaves the result alone.
  EXPECT_EQ(program.Run("gdVersionString", {}), "untouched");
  EXPECT_EQ(program.LastError(), "Unable to load function 'gdVersionString'");
  // Each call site caches the one context; another site finds the stored one.
  EXPECT_NE(program.slots["gdImageCreate"], nullptr);
  // gdImageLine could not be bound, yet its slot is filled, because the preamble loads the context
  // before it binds the function.
  EXPECT_EQ(program.slots["gdImageLine"], program.slots["gdImageCreate"]);
  EXPECT_EQ(program.persistent["oxel-libgd"].data, program.slots["gdImageCreate"]);
}

// gdImageCreateTrueColor is tried while the context is made. Its absence is recorded as the last
// error but does not stop creation, so the palette image still gets handle 1 and the message
// remains to be read.
TEST(Context, WithoutTrueColourTheContextIsMadeAllTheSame) {
  TestProgram program;
  program.hidden = {"gdImageCreateTrueColor"};
  EXPECT_EQ(Create(program), 1);
  EXPECT_EQ(program.LastError(), "Unable to load function 'gdImageCreateTrueColor'");
  TestVariable ten(10), im(1);
  EXPECT_EQ(program.Run("gdTrueColor", {&ten, &ten, &ten}), "-1");
  EXPECT_EQ(program.LastError(), "The installed version of GD does not support true color images");
  EXPECT_EQ(program.Run("gdImageCreateTrueColor", {&ten, &ten}), "-1");
  EXPECT_EQ(program.LastError(), "Unable to load function 'gdImageCreateTrueColor'");
  for (const char* name : {"gdImageTrueColor", "gdImageAlpha", "gdImageTrueColorPixel"}) {
    program.Run("gdClearLastError", {});
    EXPECT_EQ(program.Run(name, {&im, &ten, &ten}), "-1") << name;
    EXPECT_EQ(program.LastError(),
              "The installed version of GD does not support true color images");
  }
  // The components come from the palette.
  TestVariable r(10), g(20), b(30), index(0);
  EXPECT_EQ(program.RunInteger("gdImageColorAllocate", {&im, &r, &g, &b}), 0);
  EXPECT_EQ(program.RunInteger("gdImageGreen", {&im, &index}), 20);
}

// A release call passes a null program, on which an entry point must return before it uses its
// other arguments, null here as well. Each function in the table is tried with an empty slot and
// with a filled one.
TEST(Context, ReleaseCallsTouchNothing) {
  TestProgram program;
  for (const _ZT_EL_Function* f = program.table->functions; f->name; ++f) {
    void* slot = nullptr;
    f->entry(nullptr, nullptr, nullptr, &slot);
    EXPECT_EQ(slot, nullptr);
    int marker = 0;
    slot = &marker;
    f->entry(nullptr, nullptr, nullptr, &slot);
    // The cached pointer must stay as it is: the context belongs to the persistent store and is
    // freed by the destructor registered there, not by a call site.
    EXPECT_EQ(slot, &marker);
  }
  EXPECT_TRUE(program.persistent.empty());
  EXPECT_TRUE(program.lookups.empty());
}

// Leaves two images, one the brush of the other, and one open animation of each kind, so that the
// cleanup meets every handle table and a link between images.
TEST(Context, TheEndOfTheProgramFreesEverything) {
  long before = test_host_live_blocks;
  std::string directory = TestDirectory();
  {
    TestProgram program;
    // Location "data" converts to 2, so the animation file is written to this directory.
    program.directory[2] = directory;
    TestVariable im(Create(program)), brush(Create(program)), global(1), loops(0);
    TestVariable name("open.gif"), location("data");
    EXPECT_EQ(program.RunInteger("gdImageGifAnimBegin", {&im, &name, &location, &global, &loops}),
              1);
    EXPECT_EQ(program.RunInteger("gdImageGifAnimBeginMem", {&im, &global, &loops}), 1);
    program.Run("gdImageSetBrush", {&im, &brush});
    program.End();
    EXPECT_TRUE(program.persistent.empty());
  }
  // Compared after the block, when the program and the variables are gone too, so that only blocks
  // that were not freed can make a difference.
  EXPECT_EQ(test_host_live_blocks, before);
  // The file animation is closed unfinished: a header, no trailer.
  std::string gif = ReadFile(directory + "/open.gif");
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_NE(gif.back(), ';');
  unlink((directory + "/open.gif").c_str());
  rmdir(directory.c_str());
}

}  // namespace
