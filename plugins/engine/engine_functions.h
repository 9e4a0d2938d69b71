#pragma once
// ztlibengine: declares the engine's own functions that ztc1 generates calls
// to, so that ztc1 resolves those calls. The run-time engine supplies the
// real bodies; the ones here only report that they were called.
#include "program/external_function_table.h"

// The exported descriptor table.
extern "C" __attribute__((visibility("default"))) _ZT_EL_FunctionTable* oxel_function_table(void);
