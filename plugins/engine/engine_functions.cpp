#include "plugins/engine/engine_functions.h"

#include "program/engine_calls.h"
#include "program/host_api/host_api.h"

namespace {

// A stand-in body: it says so in the page and leaves the result empty, so a
// loop head that reaches it ends the loop.
template <int N>
void NotCallable(OxelVM* program, VariableHash*, Variable*, void**) {
  if (program == nullptr) return;  // the release call: there is no instance data
  static const char kPrefix[] = "ztlibengine.so: ";
  static const char kSuffix[] = " must not be called here: the run-time engine supplies it\n";
  ztProgram_Output(program, kPrefix, sizeof kPrefix - 1);
  ztProgram_Output(program, kEngineCalls[N].name, kEngineCalls[N].name_length);
  ztProgram_Output(program, kSuffix, sizeof kSuffix - 1);
}

// The array itself, and an index by value.
_ZT_EL_Parameter parameters[] = {{"array", 5, 1}, {"index", 5, 0}};

template <int N>
constexpr _ZT_EL_Function Row() {
  return {kEngineCalls[N].name, kEngineCalls[N].name_length, kEngineCalls[N].parameter_count, parameters,
          NotCallable<N>};
}

static_assert(sizeof kEngineCalls / sizeof kEngineCalls[0] == 4, "one row below per engine call");
_ZT_EL_Function functions[] = {Row<0>(), Row<1>(), Row<2>(), Row<3>(), {nullptr, 0, 0, nullptr, nullptr}};

_ZT_EL_FunctionTable table = {1, functions};

}  // namespace

extern "C" _ZT_EL_FunctionTable* oxel_function_table(void) { return &table; }
