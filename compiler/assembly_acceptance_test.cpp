// Runs the assembler over texts the compiler wrote, for the compiler's tests.

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "assembler/assembler_parser.h"
#include "assembler/unix_assembler_application.h"

namespace compile_test {

namespace {

// An assembler whose diagnostics are kept instead of printed.
class QuietAssemblerApplication : public UNIXAssemblerApplication {
 public:
  QuietAssemblerApplication() : UNIXAssemblerApplication(1, const_cast<char**>(kArgv)) {}
  int OutputError(char const* message, int length) override {
    errors.append(message, length < 0 ? strlen(message) : static_cast<size_t>(length));
    return 0;
  }
  std::string errors;

 private:
  static constexpr char const* kArgv[] = {"ztasm", nullptr};
};

}  // namespace

std::string Assembly_Errors(std::string const& text) {
  QuietAssemblerApplication application;
  AssemblerParser parser(&application, text.data(), static_cast<long>(text.size()), "t.zta");
  if (parser.Start() == 0 && parser.Resolve() == 0) return "";
  return application.errors.empty() ? "rejected" : application.errors;
}

namespace {

TEST(AssemblyAcceptance, TellsAcceptedTextsFromRefusedOnes) {
  EXPECT_EQ("", Assembly_Errors("\n.string\ts_0\t\"t.zt\"\n\tsourcefile\ts_0\n\tjmp\tL_end_1\nL_end_1:\n"));
  EXPECT_NE("", Assembly_Errors("\n\tjmp\tL_end_1\n"));
}

}  // namespace

}  // namespace compile_test
