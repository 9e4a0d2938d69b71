#pragma once
// A small host for the plug-in's tests: it implements the host functions the
// plug-in imports over plain test objects, binds "GD" to the installed libgd
// and calls built-ins through a descriptor table as a run-time engine would.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "program/external_function_table.h"

// A script value: bytes, array elements from 1 and structure members.
struct TestVariable {
  TestVariable() = default;
  explicit TestVariable(std::string text) : value(std::move(text)) {}
  explicit TestVariable(int number) : value(std::to_string(number)) {}
  int Integer() const { return atoi(value.c_str()); }
  TestVariable* Element(int index);
  TestVariable* Member(const std::string& name);

  std::string value;
  bool null = false;
  std::map<int, std::unique_ptr<TestVariable>> elements;
  std::map<std::string, std::unique_ptr<TestVariable>> members;
};

// A point structure {x, y}.
void SetPoint(TestVariable* point, int x, int y);

class TestProgram {
 public:
  explicit TestProgram(_ZT_EL_FunctionTable* table = nullptr);
  ~TestProgram();

  // Calls a built-in by name with the argument variables; result keeps what
  // the built-in left in it. Each name is one call site with its own slot.
  void Call(const char* name, std::vector<TestVariable*> arguments, TestVariable* result);
  // Calls and returns the result's text (the result starts as "untouched").
  std::string Run(const char* name, std::vector<TestVariable*> arguments);
  int RunInteger(const char* name, std::vector<TestVariable*> arguments) {
    return atoi(Run(name, std::move(arguments)).c_str());
  }
  // The last error the plug-in stored, or "(none)".
  std::string LastError();
  // Ends the program: persistent data first, then every call site's release call.
  void End();

  OxelVM* vm() { return reinterpret_cast<OxelVM*>(this); }
  _ZT_EL_Function* Find(const char* name);

  // Host settings a test may change.
  bool gd_registered = true;
  bool gd_loadable = true;
  std::set<std::string> hidden;  // libgd functions the host reports missing
  std::map<std::string, int> lookups;  // function name -> times asked for
  bool output_fails = false;
  bool file_writes_fail = false;
  std::string output;
  std::string directory[3];  // by location code: 1 script, 2 data
  std::string file_error;

  struct Persistent {
    void* data;
    void (*destructor)(void*, void*);
  };
  std::map<std::string, Persistent> persistent;
  std::map<std::string, void*> slots;
  _ZT_EL_FunctionTable* table;
  bool ended = false;
};

// Pool blocks not yet given back, across all programs.
extern long test_host_live_blocks;
// The path of a fresh empty directory.
std::string TestDirectory();
std::string ReadFile(const std::string& path);
