// The exported descriptor table, derived from the one list of built-ins.
#include "plugins/gd/libgd_function_table.h"

// The last number is by_reference, 0 for V and 1 for R. sizeof counts the terminating NUL, hence
// the - 1.
#define V(name) {#name, sizeof(#name) - 1, 0},
#define R(name) {#name, sizeof(#name) - 1, 1},
#define LIBGD_PARAMETERS(name, parameters) LIBGD_EXPORT _ZT_EL_Parameter fp_##name[] = {parameters};
#define LIBGD_NO_PARAMETERS(name)
extern "C" {
LIBGD_BUILTINS(LIBGD_PARAMETERS, LIBGD_NO_PARAMETERS)
}
#undef V
#undef R

namespace {

// sizeof needs the complete fp_ array, so the arrays above must be defined before these rows.
#define LIBGD_ROW(name, parameters) \
  {#name, sizeof(#name) - 1, static_cast<int>(sizeof(fp_##name) / sizeof(fp_##name[0])), \
   fp_##name, bi_##name},
#define LIBGD_ROW0(name) {#name, sizeof(#name) - 1, 0, nullptr, bi_##name},
// The closing row's null name marks the end.
_ZT_EL_Function functions[] = {LIBGD_BUILTINS(LIBGD_ROW, LIBGD_ROW0){nullptr, 0, 0, nullptr,
                                                                     nullptr}};

_ZT_EL_FunctionTable table = {1, functions};

}  // namespace

extern "C" _ZT_EL_FunctionTable* oxel_function_table(void) { return &table; }
