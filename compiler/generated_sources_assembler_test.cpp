// Assembles the text the generated-sources test compiled, in memory.

#include <string>

#include "assembler/assembler_parser.h"
#include "assembler/quiet_assembler_application.h"

// Resolve runs only if Start returned 0. An empty result means accepted, so a failure that left no
// diagnostics gets a text of its own.
std::string Assemble_Text(std::string const& assembly) {
  QuietAssemblerApplication application;
  AssemblerParser parser(&application, assembly.data(), static_cast<long>(assembly.size()), "t.zta");
  int result = parser.Start();
  if (result == 0) result = parser.Resolve();
  if (result == 0) return "";
  return application.errors.empty() ? std::string("rejected without a message") : application.errors;
}
