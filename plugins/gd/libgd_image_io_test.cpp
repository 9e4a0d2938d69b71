// The image I/O built-ins, run through the descriptor table against the
// installed libgd.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "plugins/gd/gd_test_host.h"
#include "plugins/gd/libgd_context.h"

namespace {

// Run gives a built-in's result as text, and "untouched" when the built-in never set it. That lets
// the tests tell a silent success from a result of 0 (no image) or -1 (an error, with its text in
// LastError).
class ImageIO : public testing::Test {
 protected:
  // Index 1 serves the location "script" and index 2 the location "data", as FilesByLocation
  // checks.
  void SetUp() override {
    program.directory[1] = TestDirectory();
    program.directory[2] = TestDirectory();
  }
  // The program ends while its directories still exist; only then are they removed, and a failed
  // removal fails the test.
  void TearDown() override {
    program.End();
    for (int i = 1; i <= 2; ++i)
      EXPECT_EQ(system(("rm -r " + program.directory[i]).c_str()), 0);
  }
  // Lets a test look at a file directly on the host, without going through the built-ins under
  // test.
  std::string Path(int location, const std::string& name) {
    return program.directory[location] + "/" + name;
  }
  // A 20 x 10 true-colour image with a red square, as a handle.
  int Sample() {
    // Both corners belong to a filled rectangle, so the square from (2, 2) to (5, 5) is 4 x 4
    // pixels and includes the pixel (3, 3) read in the WBMP check.
    TestVariable w(20), h(10), x1(2), y1(2), x2(5), y2(5);
    int image = program.RunInteger("gdImageCreateTrueColor", {&w, &h});
    TestVariable im(image), red(0xFF0000);
    program.Run("gdImageFilledRectangle", {&im, &x1, &y1, &x2, &y2, &red});
    return image;
  }
  // Takes two handles; 0 means that libgd found no difference between the images.
  int Compare(int a, int b) {
    TestVariable first(a), second(b);
    return program.RunInteger("gdImageCompare", {&first, &second});
  }

  // googletest builds a new fixture for each test, so handles start again at 1 in each of them.
  TestProgram program;
};

// The error is cleared first, so an empty text afterwards shows that the refused sizes recorded
// nothing. The last create gets handle 1, which shows that the failed ones used up no handle.
TEST_F(ImageIO, CreateGivesZeroWhenLibgdMakesNoImage) {
  TestVariable bad(-1), ten(10);
  program.Run("gdClearLastError", {});
  EXPECT_EQ(program.Run("gdImageCreate", {&bad, &ten}), "0");
  EXPECT_EQ(program.Run("gdImageCreateTrueColor", {&ten, &bad}), "0");
  EXPECT_EQ(program.LastError(), "");
  EXPECT_EQ(program.Run("gdImageCreate", {&ten, &ten}), "1");
}

TEST_F(ImageIO, EveryFormatRoundTripsThroughMemory) {
  // One row per format, run through the same steps. WBMP is handled after the loop because its
  // writer takes a colour before the output variable.
  struct Format {
    const char* writer;
    const char* reader;
    std::vector<std::string> extra;  // after the output variable
    // Bytes the output has to begin with. The comparison covers strlen(magic) bytes, so the text
    // must not contain a zero byte.
    const char* magic;
    // True where the copy must equal the original pixel for pixel. The other rows may change
    // colours on the way, so only the width of 20 is checked for them.
    bool exact;
  } formats[] = {
      {"gdImagePngMem", "gdImageCreateFromPngMem", {}, "\x89PNG", true},
      {"gdImageGifMem", "gdImageCreateFromGifMem", {}, "GIF8", false},
      {"gdImageJpegMem", "gdImageCreateFromJpegMem", {"90"}, "\xFF\xD8", false},
      {"gdImageWebpMem", "gdImageCreateFromWebpMem", {"101"}, "RIFF", true},
      {"gdImageAvifMem", "gdImageCreateFromAvifMem", {"100", "10"}, "", false},
  };
  int image = Sample();
  for (const Format& f : formats) {
    // The old content has to be replaced and not added to: if "stale" were still in front, the
    // check of the leading bytes would fail.
    TestVariable im(image), output("stale");
    std::vector<TestVariable*> arguments{&im, &output};
    // All elements are in place before their addresses are taken. Adding to this vector later
    // could move them and leave arguments pointing at the old places.
    std::vector<TestVariable> extra(f.extra.begin(), f.extra.end());
    for (TestVariable& e : extra) arguments.push_back(&e);
    EXPECT_EQ(program.Run(f.writer, arguments), "untouched") << f.writer;
    EXPECT_EQ(output.value.compare(0, strlen(f.magic), f.magic), 0) << f.writer;
    // An assertion rather than an expectation, since the checks below need a usable handle.
    int copy = program.RunInteger(f.reader, {&output});
    ASSERT_GT(copy, 0) << f.reader;
    TestVariable c(copy);
    EXPECT_EQ(program.RunInteger("gdImageSX", {&c}), 20);
    if (f.exact) {
      EXPECT_EQ(Compare(image, copy), 0) << f.reader;
    }
  }
  // WBMP is one bit deep: the foreground colour becomes black.
  TestVariable im(image), fg(0xFF0000), output;
  // The pixel (3, 3) lies inside the red square, so it is written as foreground and comes back as
  // palette index 1.
  program.Run("gdImageWBMPMem", {&im, &fg, &output});
  int copy = program.RunInteger("gdImageCreateFromWBMPMem", {&output});
  TestVariable c(copy), x(3), y(3);
  EXPECT_EQ(program.RunInteger("gdImageGetPixel", {&c, &x, &y}), 1);
}

TEST_F(ImageIO, FilesByLocation) {
  int image = Sample();
  // Pairs a location text with the directory it must lead to. "script" and "SCRIPT" share
  // directory 1, so case does not matter.
  struct Case {
    const char* location;
    int directory;
  } cases[] = {{"script", 1}, {"SCRIPT", 1}, {"data", 2}, {"", 2}};
  for (const Case& c : cases) {
    TestVariable im(image), name("a.png"), location(c.location);
    EXPECT_EQ(program.Run("gdImagePng", {&im, &name, &location}), "untouched");
    // The first byte of a PNG file is not a letter, so the text "PNG" is taken from position 1.
    EXPECT_EQ(ReadFile(Path(c.directory, "a.png")).substr(1, 3), "PNG") << c.location;
    int copy = program.RunInteger("gdImageCreateFromPng", {&name, &location});
    EXPECT_EQ(Compare(image, copy), 0);
    // Cases share a directory and a file name. Without the removal a later case could pass on the
    // file an earlier one left behind.
    unlink(Path(c.directory, "a.png").c_str());
  }
  // Here quality follows filename and location as parameter 3, which covers the file form of a
  // writer with an extra argument.
  TestVariable im(image), name("b.jpg"), location("data"), quality(75);
  program.Run("gdImageJpeg", {&im, &name, &location, &quality});
  EXPECT_GT(program.RunInteger("gdImageCreateFromJpeg", {&name, &location}), 0);
}

TEST_F(ImageIO, FileErrors) {
  TestVariable name("missing.png"), location("data");
  // A file that cannot be opened gives -1, unlike one that opens but holds no image, which gives
  // 0.
  EXPECT_EQ(program.Run("gdImageCreateFromPng", {&name, &location}), "-1");
  EXPECT_EQ(program.LastError(), "Unable to open input file: " + program.file_error);
  // Without this the comparison above would also hold if the host had supplied no text at all.
  EXPECT_NE(program.file_error, "");

  // The directory in the name does not exist, so creating the file fails even though the image is
  // valid.
  TestVariable im(Sample()), nowhere("no/such/dir.png");
  EXPECT_EQ(program.Run("gdImagePng", {&im, &nowhere, &location}), "-1");
  EXPECT_EQ(program.LastError(), "Unable to create output file: " + program.file_error);

  // The host's text is cut at 512 bytes.
  std::string long_name(600, 'n');
  // The limit applies to the host's part alone: the prefix is kept whole and at most 512 bytes
  // follow it.
  TestVariable too_long(long_name);
  program.Run("gdImageCreateFromGif", {&too_long, &location});
  EXPECT_EQ(program.LastError(), "Unable to open input file: " + program.file_error.substr(0, 512));

  // An invalid image opens no file.
  TestVariable zero(0), created("created.png");
  // The image is looked up before the file is opened, so the error concerns the image and no file
  // appears in the directory.
  EXPECT_EQ(program.Run("gdImagePng", {&zero, &created, &location}), "-1");
  EXPECT_EQ(program.LastError(), "Invalid gdImage reference");
  EXPECT_NE(access(Path(2, "created.png").c_str(), F_OK), 0);
}

TEST_F(ImageIO, AvifFileThatGetsNothingWrittenIsRemoved) {
  // The first write shows that the installed libgd can encode AVIF, so the failure further down
  // can only come from the host's writes.
  TestVariable im(Sample()), name("a.avif"), location("data"), quality(50), speed(10);
  EXPECT_EQ(program.Run("gdImageAvif", {&im, &name, &location, &quality, &speed}), "untouched");
  EXPECT_EQ(access(Path(2, "a.avif").c_str(), F_OK), 0);
  EXPECT_GT(program.RunInteger("gdImageCreateFromAvif", {&name, &location}), 0);
  // From here no byte reaches the file, the adapter's count stays 0, and write_file takes its
  // removal branch. The file from the first write has the same name, so it must be gone afterwards
  // too.
  program.file_writes_fail = true;
  EXPECT_EQ(program.Run("gdImageAvif", {&im, &name, &location, &quality, &speed}), "-1");
  EXPECT_EQ(program.LastError(), "The AVIF file type is not supported");
  EXPECT_NE(access(Path(2, "a.avif").c_str(), F_OK), 0);
}

TEST_F(ImageIO, MemoryReadersAndWritersAtTheEdges) {
  // Nothing to read: no image, no error; the data stays the variable's.
  TestVariable empty(""), junk("not an image");
  // Clears earlier errors so that the empty text below shows that undecodable data is reported by
  // the result 0 alone.
  program.Run("gdClearLastError", {});
  EXPECT_EQ(program.Run("gdImageCreateFromPngMem", {&empty}), "0");
  EXPECT_EQ(program.Run("gdImageCreateFromGifMem", {&junk}), "0");
  EXPECT_EQ(program.LastError(), "");
  EXPECT_EQ(junk.value, "not an image");
  // An invalid handle leaves the output variable alone.
  TestVariable zero(0), output("kept");
  // The lookup of the image fails before a memory adapter exists, so nothing is released into
  // output.
  EXPECT_EQ(program.Run("gdImagePngMem", {&zero, &output}), "-1");
  EXPECT_EQ(output.value, "kept");
}

TEST_F(ImageIO, PageOutput) {
  TestVariable im(Sample());
  EXPECT_EQ(program.Run("gdImagePngOutput", {&im}), "untouched");
  // What the page received is fed back through the memory reader, which shows that the output was
  // a complete image and not just some bytes.
  TestVariable written(program.output);
  int copy = program.RunInteger("gdImageCreateFromPngMem", {&written});
  // 1 is the handle of the sample, the first image made in this test's program.
  EXPECT_EQ(Compare(1, copy), 0);
  // Emptied so that the check after the AVIF write cannot pass on the PNG bytes.
  program.output.clear();
  TestVariable quality(80), speed(10);
  EXPECT_EQ(program.Run("gdImageAvifOutput", {&im, &quality, &speed}), "untouched");
  EXPECT_FALSE(program.output.empty());
  // An AVIF writer that gets nothing out reports the format unsupported.
  program.output_fails = true;
  // The encoder has just worked with the same arguments, so this result comes from the count of
  // written bytes being 0.
  EXPECT_EQ(program.Run("gdImageAvifOutput", {&im, &quality, &speed}), "-1");
  EXPECT_EQ(program.LastError(), "The AVIF file type is not supported");
}

TEST_F(ImageIO, GdReadersGiveZeroForDataLibgdCannotRead) {
  // The region is a plausible one, 7 x 8 at (5, 6), so a result of 0 comes from the data and not
  // from the region.
  TestVariable junk("not an image at all"), sx(5), sy(6), w(7), h(8);
  program.Run("gdClearLastError", {});
  EXPECT_EQ(program.Run("gdImageCreateFromGdMem", {&junk}), "0");
  EXPECT_EQ(program.Run("gdImageCreateFromGd2Mem", {&junk}), "0");
  EXPECT_EQ(program.Run("gdImageCreateFromGd2PartMem", {&junk, &sx, &sy, &w, &h}), "0");
  // Puts the same bytes on disk for the file forms. The file opens without trouble, so these
  // readers must give 0 and not -1.
  FILE* file = fopen(Path(2, "junk.gd2").c_str(), "wb");
  fputs(junk.value.c_str(), file);
  fclose(file);
  TestVariable name("junk.gd2"), location("data");
  EXPECT_EQ(program.Run("gdImageCreateFromGd2Part", {&name, &location, &sx, &sy, &w, &h}), "0");
  EXPECT_EQ(program.Run("gdImageCreateFromGd2", {&name, &location}), "0");
  EXPECT_EQ(program.Run("gdImageCreateFromWebp", {&name, &location}), "0");
  EXPECT_EQ(program.LastError(), "");
}

TEST_F(ImageIO, GifAnimationToAFile) {
  TestVariable im(Sample()), name("anim.gif"), location("data"), global(1), loops(0);
  // The begin call's result is the animation handle, and the add and end calls below pass it back
  // as out.
  TestVariable out(program.RunInteger("gdImageGifAnimBegin", {&im, &name, &location, &global,
                                                               &loops}));
  EXPECT_EQ(out.value, "1");
  // Frames from a palette image.
  TestVariable dither(0), colors(16);
  TestVariable palette(
      program.RunInteger("gdImageCreatePaletteFromTrueColor", {&im, &dither, &colors}));
  TestVariable local(0), left(0), top(0), delay(10), disposal("gdDisposalNone"), zero(0);
  EXPECT_EQ(program.Run("gdImageGifAnimAdd",
                        {&palette, &out, &local, &left, &top, &delay, &disposal, &zero}),
            "untouched");
  // previm 0: a frame with no previous image; the error is recorded all the same.
  EXPECT_EQ(program.LastError(), "Invalid gdImage reference");
  // This time previm is a real image, which covers the path where libgd receives a previous frame.
  EXPECT_EQ(program.Run("gdImageGifAnimAdd",
                        {&palette, &out, &local, &left, &top, &delay, &disposal, &palette}),
            "untouched");
  // No animation was given handle 9, so the lookup fails and the frame goes nowhere.
  TestVariable bad(9);
  EXPECT_EQ(program.Run("gdImageGifAnimAdd",
                        {&palette, &bad, &local, &left, &top, &delay, &disposal, &palette}),
            "-1");
  EXPECT_EQ(program.LastError(), "Invalid GIF animation context reference");
  EXPECT_EQ(program.Run("gdImageGifAnimEnd", {&out}), "untouched");
  // The first end gave up the handle, so a second one must be refused before it reaches the closed
  // file or the freed adapter.
  EXPECT_EQ(program.Run("gdImageGifAnimEnd", {&out}), "-1");
  EXPECT_EQ(program.LastError(), "Invalid GIF animation context reference");
  std::string gif = ReadFile(Path(2, "anim.gif"));
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  // A GIF ends with a semicolon byte, so this shows that the end call wrote the trailer before
  // closing the file.
  EXPECT_EQ(gif.back(), ';');
  EXPECT_GT(program.RunInteger("gdImageCreateFromGif", {&name, &location}), 0);
  // Ended handles are not issued again before the table is full.
  EXPECT_EQ(program.Run("gdImageGifAnimBegin", {&im, &name, &location, &global, &loops}), "2");
}

TEST_F(ImageIO, GifAnimationToMemoryAndToTheOutput) {
  TestVariable im(Sample()), dither(0), colors(8), global(1), loops(0);
  TestVariable frame(program.RunInteger("gdImageCreatePaletteFromTrueColor", {&im, &dither, &colors}));
  // The disposal is a number here and a name in the file test, so both accepted forms are covered.
  TestVariable local(0), left(0), top(0), delay(5), disposal(1), zero(0);
  TestVariable ctx(program.RunInteger("gdImageGifAnimBeginMem", {&frame, &global, &loops}));
  program.Run("gdImageGifAnimAddMem", {&frame, &ctx, &local, &left, &top, &delay, &disposal, &zero});
  TestVariable output;
  // The variable gets the animation only at this point; until then the bytes stay in the adapter
  // behind ctx.
  program.Run("gdImageGifAnimEndMem", {&ctx, &output});
  EXPECT_EQ(output.value.substr(0, 6), "GIF89a");
  EXPECT_EQ(output.value.back(), ';');

  EXPECT_EQ(program.Run("gdImageGifAnimBeginOutput", {&frame, &global, &loops}), "untouched");
  program.Run("gdImageGifAnimAddOutput", {&frame, &local, &left, &top, &delay, &disposal, &zero});
  EXPECT_EQ(program.Run("gdImageGifAnimEndOutput", {}), "untouched");
  // Both animations use the same frame and settings, so the bytes must match. This shows that a
  // new adapter for every output call gives the same stream as one adapter kept from begin to end.
  EXPECT_EQ(program.output, output.value);
}

TEST_F(ImageIO, DestroyingABrushOrTileLeavesNoDanglingUse) {
  TestVariable im(Sample()), brush(Sample()), tile(Sample());
  program.Run("gdImageSetBrush", {&im, &brush});
  program.Run("gdImageSetTile", {&im, &tile});
  // Looks past the handles at libgd's own image structure, because the brush and tile pointers are
  // what must change. The image behind im is not destroyed, so the pointer stays usable.
  auto* context = static_cast<_LibGD_Context*>(program.slots["gdImageSetBrush"]);
  auto* image = static_cast<gdImagePtr>(context->images.slots[im.Integer()]);
  EXPECT_NE(image->brush, nullptr);
  EXPECT_NE(image->tile, nullptr);
  program.Run("gdImageDestroy", {&brush});
  program.Run("gdImageDestroy", {&tile});
  EXPECT_EQ(image->brush, nullptr);
  EXPECT_EQ(image->tile, nullptr);
  // Draws with the special colours that use the brush and the tile. These two calls carry no
  // expectation: pointers left behind would make libgd read freed images here.
  TestVariable zero(0), nine(9), brushed("gdBrushed"), tiled("gdTiled");
  program.Run("gdImageLine", {&im, &zero, &zero, &nine, &nine, &brushed});
  program.Run("gdImageFilledRectangle", {&im, &zero, &zero, &nine, &nine, &tiled});
  EXPECT_EQ(program.Run("gdImageSX", {&brush}), "-1");
}

// Destroying an image clears the brush and tile of exactly the images that
// use it now: not of those that moved on to another, nor of an image that
// took the handle of a destroyed user.
TEST_F(ImageIO, DestroyingReachesExactlyTheImagesThatUseIt) {
  TestVariable a(Sample()), b(Sample()), c(Sample()), brush(Sample()), other(Sample());
  auto set = [&](const char* name, TestVariable& im, TestVariable& used) { program.Run(name, {&im, &used}); };
  // Fetches the libgd image behind a handle from the context's table, so it has to be called while
  // that handle is live.
  auto image = [&](TestVariable& handle) {
    auto* context = static_cast<_LibGD_Context*>(program.slots["gdImageDestroy"]);
    return static_cast<gdImagePtr>(context->images.slots[handle.Integer()]);
  };
  set("gdImageSetBrush", a, brush);
  set("gdImageSetBrush", b, brush);
  set("gdImageSetBrush", c, brush);
  set("gdImageSetTile", c, brush);
  set("gdImageSetBrush", b, other);  // b moves on
  // Destroys a user of the brush while the brush lives on. Its handle is about to pass to an image
  // that never used that brush.
  program.Run("gdImageDestroy", {&a});
  int handle = 0;
  // Freed handles come back only when the table is full, so images are made until the number of a
  // returns. The bound of 16 keeps the loop finite if it never does.
  for (int i = 0; i < 16 && handle != a.Integer(); ++i) handle = Sample();
  TestVariable d(handle);
  EXPECT_EQ(d.Integer(), a.Integer());  // the handle of a destroyed user, once the table is full
  gdImagePtr brush_image = image(brush), other_image = image(other);
  // At this point c uses the image as both brush and tile, and both must be cleared. b used it
  // earlier but now holds other, which has to stay.
  program.Run("gdImageDestroy", {&brush});
  EXPECT_EQ(image(c)->brush, nullptr);
  EXPECT_EQ(image(c)->tile, nullptr);
  EXPECT_EQ(image(b)->brush, other_image);
  EXPECT_NE(other_image, brush_image);
  set("gdImageSetBrush", d, other);
  set("gdImageSetTile", c, c);  // an image may be its own tile
  // other now has two users, b and the image that took over the handle of a, and both must lose
  // it.
  program.Run("gdImageDestroy", {&other});
  EXPECT_EQ(image(b)->brush, nullptr);
  EXPECT_EQ(image(d)->brush, nullptr);
  // c is its own tile, so clearing the users meets the very image being destroyed. The size read
  // from b afterwards shows that the rest of the table still works.
  program.Run("gdImageDestroy", {&c});
  EXPECT_EQ(program.Run("gdImageSX", {&b}), "20");
}

}  // namespace
