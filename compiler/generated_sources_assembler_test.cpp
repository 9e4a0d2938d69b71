// Assembles the text the generated-sources test compiled, in memory.

#include <string.h>

#include <string>

#include "assembler/assembler_parser.h"
#include "assembler/unix_assembler_application.h"

namespace {

// Keeps what would go to standard error.
class QuietAssembler : public UNIXAssemblerApplication {
 public:
  QuietAssembler() : UNIXAssemblerApplication(1, const_cast<char**>(kArgv)) {}
  int OutputError(char const* text, int length) override {
    errors.append(text, length < 0 ? strlen(text) : length);
    return 0;
  }
  std::string errors;

 private:
  static constexpr char const* kArgv[] = {"ztasm", nullptr};
};

}  // namespace

std::string Assemble_Text(std::string const& assembly) {
  QuietAssembler application;
  AssemblerParser parser(&application, assembly.data(), static_cast<long>(assembly.size()), "t.zta");
  int result = parser.Start();
  if (result == 0) result = parser.Resolve();
  if (result == 0) return "";
  return application.errors.empty() ? std::string("rejected without a message") : application.errors;
}
