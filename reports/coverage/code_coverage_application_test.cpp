/*
 * Tests how code lines are learnt from a compiler's list, with a subclass whose Compile writes
 * prepared text and returns a chosen result instead of starting ztc1. The tests call
 * DetermineCodeLines, then check both the lines gathered and which temporary files remain.
 */
#include "reports/coverage/code_coverage_application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/files/unix_file_manager.h"

namespace {

// Stands in for ztc1: writes the given text to the output and succeeds or
// fails as told.
class TestApplication : public CodeCoverageApplication {
 public:
  // args ends with a null.
  explicit TestApplication(std::vector<char*>& args)
      : CodeCoverageApplication(static_cast<int>(args.size()) - 1, args.data()), files_(this) {}
  FileManager* filemanager() override { return &files_; }
  char const* lasterror() override { return "error"; }
  char const* TemporaryDirectory() override { return "/tmp"; }
  // The list is written even when failure is asked for, so a test can show that the output of a
  // failed compilation is ignored.
  bool Compile(char const* source, char const* output) override {
    sources.emplace_back(source);
    outputs.emplace_back(output);
    std::ofstream(output, std::ios::binary) << list;
    return succeed;
  }
  void OutputLine(String const&) override {}
  int Parse() { return CommandLine_Parse(); }

  std::string list;
  bool succeed = true;
  std::vector<std::string> sources, outputs;

 private:
  // Hides the base class's tree of the same name; inside this class files_ means the file manager.
  UNIXFileManager files_;
};

std::vector<int> Lines(RBTree<int, int>& tree) {
  List<int> list(0);
  tree.AppendToList(list);
  std::vector<int> v;
  for (int* n = list.First(); n; n = list.Next()) v.push_back(*n);
  return v;
}

TEST(CodeCoverageApplicationTest, CodeLinesComeFromTheListAndItsFileGoes) {
  char name[] = "ztcov";
  std::vector<char*> args{name, nullptr};
  std::string directory;
  {
    TestApplication app(args);
    // The repeated 3 is kept once, "1\r" reads as 1, "12 trailing" as 12, and the last number is
    // too large for an int and is dropped.
    app.list = "3\n1\r\n3\n12 trailing\n99999999999\n";
    RBTree<int, int> lines(1);
    ASSERT_TRUE(app.DetermineCodeLines("page.zt", lines));
    EXPECT_EQ(Lines(lines), (std::vector<int>{1, 3, 12}));
    ASSERT_EQ(app.outputs.size(), 1u);
    // In a directory of the run's own, which goes with the run.
    EXPECT_EQ(app.outputs[0].rfind("/tmp/ztcov.", 0), 0u);
    ASSERT_GT(app.outputs[0].size(), 6u);
    EXPECT_EQ(app.outputs[0].substr(app.outputs[0].size() - 6), "/cov.0");
    // The list file is gone once the call returns, but its directory lasts until the application
    // is destroyed at the end of this block.
    EXPECT_NE(access(app.outputs[0].c_str(), F_OK), 0);
    directory = app.outputs[0].substr(0, app.outputs[0].size() - 6);
    EXPECT_EQ(access(directory.c_str(), F_OK), 0);
    EXPECT_EQ(app.sources[0], "page.zt");
  }
  EXPECT_NE(access(directory.c_str(), F_OK), 0);
}

TEST(CodeCoverageApplicationTest, FailedCompilationLeavesNoFile) {
  char name[] = "ztcov", b[] = "-b", dir[] = "src";
  std::vector<char*> args{name, b, dir, nullptr};
  TestApplication app(args);
  // Parsing has to come first, as it stores the -b directory. The result 3 equals the argument
  // count, since no logfile follows the option.
  ASSERT_EQ(app.Parse(), 3);
  app.succeed = false;
  app.list = "1\n";
  RBTree<int, int> lines(1);
  EXPECT_FALSE(app.DetermineCodeLines("page.zt", lines));
  EXPECT_EQ(lines.Entries(), 0);
  EXPECT_EQ(app.sources[0], "src/page.zt");
  EXPECT_NE(access(app.outputs[0].c_str(), F_OK), 0);
}

}  // namespace
