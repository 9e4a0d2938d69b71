/*
 * Checks how UNIXFilePath splits, collapses and compares literal texts; no file needs to exist,
 * since nothing here is looked up on disk. A table checks the collapsed path, filename and
 * directory of one object per row, and further tests cover containment and the element texts made
 * in place.
 */
#include "core/files/unix_file_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Collapsed(UNIXFilePath& path) {
  int length = 0, size = 0;
  char* text = path.Collapsed_Path(&length, &size);
  std::string out(text, static_cast<size_t>(length));
  // size counts the terminating NUL, length does not.
  EXPECT_EQ(size, length + 1);
  delete[] text;
  return out;
}

TEST(UNIXFilePathTest, CollapsesDotsTextually) {
  struct Case {
    const char* text;
    const char* path;
    const char* filename;
    const char* directory;
  };
  const Case cases[] = {
      {"a/../b", "b", "b", "."},
      {"/srv/data/x", "/srv/data/x", "x", "/srv/data"},
      {"/x", "/x", "x", "/"},
      {"../x", "../x", "x", ".."},
      {"x/../../y", "../y", "y", ".."},
      {"../..", "../..", ".", "../.."},
      {"/..", "/", ".", "/"},
      {"/../etc", "/etc", "etc", "/"},
      {"a/b/..", "a", "a", "."},
      {"a//b/./c/", "a/b/c", "c", "a/b"},
      {"", ".", ".", "."},
      {".", ".", ".", "."},
      {"/", "/", ".", "/"},
      {"//", "/", ".", "/"},
  };
  for (Case const& c : cases) {
    UNIXFilePath path(c.text);
    EXPECT_EQ(Collapsed(path), c.path) << c.text;
    EXPECT_STREQ(path.Collapsed_Filename(), c.filename) << c.text;
    EXPECT_STREQ(path.Collapsed_Directory(), c.directory) << c.text;
    // Collapsing an already collapsed path must change nothing, so the copy gives the same text.
    UNIXFilePath copy(path);
    EXPECT_EQ(Collapsed(copy), c.path) << c.text;
  }
  UNIXFilePath joined("/srv/data", "a/../b");
  EXPECT_EQ(Collapsed(joined), "/srv/data/b");
}

TEST(UNIXFilePathTest, ContainmentAndMatching) {
  UNIXFilePath root("/srv/data/");
  // outside collapses to "/srv/x". longer_name begins with root's letters but differs in the last
  // element, "database" against "data".
  UNIXFilePath inside("/srv/data/a/../b"), outside("/srv/data/../x"), longer_name("/srv/database");
  EXPECT_TRUE(root.Contains(inside));
  EXPECT_TRUE(root.Contains(root));
  EXPECT_FALSE(root.Contains(outside));
  EXPECT_FALSE(root.Contains(longer_name));
  UNIXFilePath ax("a/x"), ay("a/./y"), bx("b/x"), axy("a/x/y");
  EXPECT_TRUE(ax.Matches(ay, 1));
  EXPECT_FALSE(ax.Matches(ay, 0));
  EXPECT_FALSE(ax.Matches(bx, 1));
  EXPECT_FALSE(ax.Matches(axy, 1));
}

TEST(UNIXFilePathTest, ElementsSplitTheTextInPlace) {
  UNIXFilePath path("/usr//lib/x/");
  EXPECT_EQ(path.elements(), 4);
  EXPECT_TRUE(path.absolute());
  EXPECT_STREQ(path.Element(1), "usr");
  EXPECT_STREQ(path.Element(2), "lib");
  // Element(1) put a terminator over the slash after "usr", and Span has to restore it to show
  // both names.
  EXPECT_STREQ(path.Span(1, 2), "usr//lib");
  EXPECT_STREQ(path.Span(0, 3), "/usr//lib/x");
  EXPECT_EQ(path.Span(2, 7), nullptr);
  char* text = path.Release();
  EXPECT_STREQ(text, "/usr//lib/x");
  delete[] text;
  char* adopted = new char[8];
  // Six bytes are the five characters and their NUL. owner takes over the buffer and frees it, so
  // the test must not.
  memcpy(adopted, "a/./b", 6);
  UNIXFilePath owner(adopted, false);
  EXPECT_EQ(Collapsed(owner), "a/b");
}

}  // namespace
