#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "program/engine_calls.h"
#include "program/external_function_table.h"

// The host function the plug-in calls, exported by this test program.
std::string page_output;
extern "C" int ztProgram_Output(OxelVM*, const char* data, int length) {
  page_output.append(data, static_cast<size_t>(length));
  return length;
}

namespace {

// The built library, loaded as ztc1 and the engine load it.
TEST(EngineFunctions, DeclaresEveryGeneratedCallAndOnlyReportsWhenCalled) {
  void* library = dlopen(ZTLIBENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto table_function = reinterpret_cast<_ZT_EL_TableFunction>(dlsym(library, "oxel_function_table"));
  ASSERT_NE(table_function, nullptr);
  _ZT_EL_FunctionTable* table = table_function();
  ASSERT_NE(table, nullptr);
  const _ZT_EL_Function* f = table->functions;
  // Same names, lengths and argument counts as the calls ztc1 generates,
  // or those calls would fail their count check.
  for (const EngineCall& call : kEngineCalls) {
    ASSERT_NE(f->name, nullptr) << call.name;
    EXPECT_EQ(std::string(f->name, f->name_length), call.name);
    EXPECT_EQ(f->name_length, static_cast<int>(strlen(call.name)));
    EXPECT_EQ(f->parameter_count, call.parameter_count) << call.name;
    ASSERT_NE(f->parameters, nullptr);
    EXPECT_EQ(std::string(f->parameters[0].name, f->parameters[0].name_length), "array");

    page_output.clear();
    void* instance = nullptr;
    auto* program = reinterpret_cast<OxelVM*>(&instance);
    f->entry(program, nullptr, nullptr, &instance);
    EXPECT_EQ(page_output, std::string("ztlibengine.so: ") + call.name +
                               " must not be called here: the run-time engine supplies it\n");
    EXPECT_EQ(instance, nullptr);
    page_output.clear();
    f->entry(nullptr, nullptr, nullptr, &instance);  // the release call
    EXPECT_EQ(page_output, "");
    ++f;
  }
  EXPECT_EQ(f->name, nullptr);
  EXPECT_EQ(f->entry, nullptr);
  dlclose(library);
}

}  // namespace
