#pragma once
// The run-time engine's own functions that ztc1 generates calls to (the head
// of a ZtFOREACH without COUNT, FIRST or NEXT), and the delivered plug-in that
// declares them, so that such calls resolve when the plug-in is loaded.

struct EngineCall {
  constexpr EngineCall(const char* call_name, int parameters)
      : name(call_name), name_length(Length(call_name)), parameter_count(parameters) {}

  const char* name;
  int name_length;
  int parameter_count;

 private:
  static constexpr int Length(const char* text) {
    int n = 0;
    while (text[n]) n++;
    return n;
  }
};

// The rows of kEngineCalls.
enum EngineCallId { ENGINE_ARRAY_MAX, ENGINE_ARRAY_MIN, ENGINE_ARRAY_NEXT, ENGINE_ELEMENT_EXISTS };

inline constexpr EngineCall kEngineCalls[] = {
    {"oxel_array_max", 1},
    {"oxel_array_min", 1},
    {"oxel_array_next", 2},
    {"oxel_element_exists", 2},
};

inline constexpr char kEnginePlugin[] = "ztlibengine.so";
