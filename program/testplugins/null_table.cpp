// Test plug-in whose table function offers no table.
#include "program/external_function_table.h"

extern "C" _ZT_EL_FunctionTable* oxel_function_table(void) { return nullptr; }
