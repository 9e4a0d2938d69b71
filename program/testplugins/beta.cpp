// Test plug-in registered after alpha: it defines gdImageCreate too.
#include "program/external_function_table.h"

namespace {

void Nothing(OxelVM*, VariableHash*, Variable*, void**) {}

_ZT_EL_Parameter create_parameters[] = {
    {"width", 5, 0},
    {"height", 6, 0},
    {"colours", 7, 0},
};

// The first name repeats alpha's gdImageCreate in upper case with 3 parameters instead of 2, so
// the two definitions can be told apart; the count must match create_parameters.
_ZT_EL_Function functions[] = {
    {"GDIMAGECREATE", 13, 3, create_parameters, Nothing},
    {"beta_only", 9, 0, nullptr, Nothing},
    {nullptr, 0, 0, nullptr, nullptr},
};

_ZT_EL_FunctionTable table = {1, functions};

}  // namespace

extern "C" _ZT_EL_FunctionTable* oxel_function_table(void) { return &table; }
