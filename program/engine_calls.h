#pragma once
// The run-time engine's own functions that ztc1 generates calls to (the head
// of a ZtFOREACH without COUNT, FIRST or NEXT), and the delivered plug-in that
// declares them, so that such calls resolve when the plug-in is loaded.

struct EngineCall {
  const char* name;
  int name_length;
  int parameter_count;
};

inline constexpr EngineCall kEngineCalls[] = {
    {"oxel_array_max", 14, 1},
    {"oxel_array_min", 14, 1},
    {"oxel_array_next", 15, 2},
    {"oxel_element_exists", 19, 2},
};

inline constexpr char kEnginePlugin[] = "ztlibengine.so";
