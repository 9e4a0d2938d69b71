// Test plug-in: a few functions with parameters, one shared with beta, and
// counters the tests read back through the library.
#include "program/external_function_table.h"
#include "program/host_api/host_api.h"

extern "C" {
int alpha_calls = 0;      // entry calls with a program
int alpha_releases = 0;   // release calls
Variable* alpha_last_result = nullptr;
// Bound at load time against the host's export, as real plug-ins do.
void (*alpha_free)(OxelVM*, void*) = ztProgram_Free;
}

namespace {

void Counting(OxelVM* program, VariableHash*, Variable* result, void** instance_data) {
  if (!program) {
    alpha_releases++;
    delete static_cast<int*>(*instance_data);
    *instance_data = nullptr;
    return;
  }
  alpha_calls++;
  alpha_last_result = result;
  if (!*instance_data) *instance_data = new int(0);
  ++*static_cast<int*>(*instance_data);
}

void Stateless(OxelVM* program, VariableHash*, Variable* result, void**) {
  if (!program) {
    alpha_releases++;
    return;
  }
  alpha_calls++;
  alpha_last_result = result;
}

_ZT_EL_Parameter create_parameters[] = {
    {"width", 5, 0},
    {"height", 6, 0},
};
_ZT_EL_Parameter only_parameters[] = {{"value", 5, 1}};

// "alpha_only" is given with the bytes that follow it, which are not part of the name.
_ZT_EL_Function functions[] = {
    {"gdImageCreate", 13, 2, create_parameters, Stateless},
    {"alpha_onlyXYZ", 10, 1, only_parameters, Stateless},
    {"counting", 8, 0, nullptr, Counting},
    {"stateless", 9, 0, nullptr, Stateless},
    {nullptr, 0, 0, nullptr, nullptr},
};

_ZT_EL_FunctionTable table = {1, functions};

}  // namespace

extern "C" _ZT_EL_FunctionTable* oxel_function_table(void) { return &table; }
