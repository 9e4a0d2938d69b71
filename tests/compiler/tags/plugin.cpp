// Test plug-in: the array built-ins that loop heads call, and one function
// with a by-reference parameter, so that calls resolve against a real table.
#include "program/external_function_table.h"

namespace {

void Nothing(OxelVM*, VariableHash*, Variable*, void**) {}

_ZT_EL_Parameter array_parameters[] = {{"array", 5, 1}, {"index", 5, 0}};
_ZT_EL_Parameter sum_parameters[] = {{"a", 1, 0}, {"b", 1, 0}, {"total", 5, 1}};

_ZT_EL_Function functions[] = {
    {"oxel_array_max", 14, 1, array_parameters, Nothing},
    {"oxel_array_min", 14, 1, array_parameters, Nothing},
    {"oxel_array_next", 15, 2, array_parameters, Nothing},
    {"oxel_element_exists", 19, 2, array_parameters, Nothing},
    {"Plugin_Sum", 10, 3, sum_parameters, Nothing},
    {nullptr, 0, 0, nullptr, nullptr},
};

_ZT_EL_FunctionTable table = {1, functions};

}  // namespace

extern "C" _ZT_EL_FunctionTable* oxel_function_table() { return &table; }
