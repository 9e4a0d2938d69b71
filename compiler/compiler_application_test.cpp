/*
 * Feeds short options to a TestApplication as a command line would and checks the flags, masks,
 * defines and printed diagnostics they leave behind. Apply does the feeding: it asks the
 * application whether a letter takes a value before it hands one over. Options add up on one
 * object, so a test that needs the initial settings makes a fresh one.
 */
#include "compiler/compiler_application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/test_application.h"

namespace {

// Applies short options given as "letter" or "letter value" items.
void Apply(TestApplication& app, std::vector<std::string> const& options) {
  for (std::string const& option : options) {
    char letter = option[0];
    std::string value = option.size() > 2 ? option.substr(2) : "";
    bool takes = app.CommandLine_Requires_Argument(letter);
    // A letter that takes no value gets null; one listed without its value gets an empty string.
    ASSERT_TRUE(app.CommandLine_Process_Option(letter, takes ? value.c_str() : nullptr)) << option;
  }
}

// Without either letter the flags stay at -1. Given together, f and F make 4 in both orders, not
// the value of the last one.
TEST(CompilerApplication, OutputFlagsAndAccess) {
  struct Case {
    std::vector<std::string> options;
    int flags;
    int access;
  } const cases[] = {
      {{}, -1, -1}, {{"f"}, 7, -1}, {{"F"}, 0, -1}, {{"f", "F"}, 4, -1}, {{"F", "f"}, 4, -1}, {{"A"}, -1, 2},
  };
  for (Case const& c : cases) {
    TestApplication app;
    Apply(app, c.options);
    EXPECT_EQ(c.flags, app.output_flags);
    EXPECT_EQ(c.access, app.function_access);
  }
}

TEST(CompilerApplication, WarningSwitches) {
  TestApplication app;
  EXPECT_TRUE(app.Error_WillPrint(8));
  // Warning 51 starts out silent, unlike 8.
  EXPECT_FALSE(app.Error_WillPrint(51));
  EXPECT_TRUE(app.Error_WillPrint(101));
  Apply(app, {"w all", "W 17,0x10"});
  EXPECT_FALSE(app.Error_WillPrint(8));
  EXPECT_TRUE(app.Error_WillPrint(17));
  EXPECT_TRUE(app.Error_WillPrint(16));
  // Numbers wrap like the conversion they go through: 4294967304 is 8.
  Apply(app, {"W 4294967304"});
  EXPECT_TRUE(app.Error_WillPrint(8));

  // An aborting warning counts as an error only while it prints.
  TestApplication abort;
  Apply(abort, {"X 51,8"});
  // The abort bit does not make the silent warning 51 print, so it is no error and leaves no text.
  EXPECT_EQ(1, abort.CompileError(51, "f.zt", 3, String("silent", -1)));
  EXPECT_EQ(0, abort.CompileError(8, "f.zt", 3, String("fatal", -1)));
  EXPECT_EQ(1, abort.CompileError(7, "f.zt", 3, String("printed", -1)));
  EXPECT_EQ(0, abort.CompileError(150, "f.zt", 4, String("error", -1)));
  EXPECT_EQ("f.zt:3: CW_8: fatal\nf.zt:3: CW_7: printed\nf.zt:4: CE_150: error\n", abort.errors);
}

TEST(CompilerApplication, PedanticMasksAndDefines) {
  TestApplication app;
  Apply(app, {"p scope,LOCK", "P capture", "P Async", "D Name", "D name"});
  EXPECT_EQ(PEDANTIC_SCOPE | PEDANTIC_LOCK, app.Pedantic_Warn());
  EXPECT_EQ(PEDANTIC_CAPTURE | PEDANTIC_ASYNC, app.Pedantic_Error());
  EXPECT_TRUE(app.Is_Defined("NAME", 4));
  // Just the first 4 characters count, so this asks for name.
  EXPECT_TRUE(app.Is_Defined("namex", 4));
  EXPECT_FALSE(app.Is_Defined("nam", 3));
  TestApplication all;
  Apply(all, {"P ALL"});
  EXPECT_EQ(~0, all.Pedantic_Error());
  EXPECT_FALSE(all.CommandLine_Process_Option('p', "alll"));
}

}  // namespace
