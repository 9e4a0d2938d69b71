#include "program/external_call_manager.h"

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "core/files/unix_external_library_manager.h"
#include "core/strings/string_test_support.h"
#include "program/variable.h"

namespace {

std::string Plugin(const char* name) { return std::string(OXEL_TEST_PLUGIN_DIR) + "/" + name + ".so"; }

// A counter the alpha plug-in exports.
template <class T>
T* Exported(const char* name) {
  void* handle = dlopen(Plugin("alpha").c_str(), RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_NE(handle, nullptr);
  T* p = static_cast<T*>(dlsym(handle, name));
  dlclose(handle);
  return p;
}

class ExternalCallManagerTest : public testing::Test {
 protected:
  // The registry goes before the libraries it called into are unloaded.
  UNIXExternalLibraryManager libraries_;
  ExternalCallManager* calls_ = new ExternalCallManager(&libraries_);
  void TearDown() override { delete calls_; }
};

TEST_F(ExternalCallManagerTest, RegisterFailuresCarryTheirTexts) {
  std::string missing = Plugin("missing");
  EXPECT_FALSE(calls_->RegisterDSO(missing.c_str()));
  EXPECT_EQ(Text(calls_->error()),
            missing + ": cannot open shared object file: No such file or directory");
  EXPECT_FALSE(calls_->RegisterDSO(Plugin("no_table").c_str()));
  EXPECT_EQ(Text(calls_->error()), "Unknown symbol 'oxel_function_table'");
  EXPECT_FALSE(calls_->RegisterDSO(Plugin("null_table").c_str()));
  EXPECT_EQ(Text(calls_->error()), "Unable to retrieve function descriptor table");
  EXPECT_EQ(calls_->plugins(), 0);
}

TEST_F(ExternalCallManagerTest, LookupIgnoresCaseNeedsTheExactLengthAndFirstWins) {
  ASSERT_TRUE(calls_->RegisterDSO(Plugin("alpha").c_str())) << Text(calls_->error());
  ASSERT_TRUE(calls_->RegisterDSO(Plugin("beta").c_str())) << Text(calls_->error());
  ExternalCall* create = calls_->Lookup_External("gdImageCreate", 13);
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->descriptor()->parameter_count, 2);  // alpha's
  EXPECT_EQ(std::string(create->descriptor()->parameters[1].name, 6), "height");
  EXPECT_EQ(calls_->Lookup_External("GDIMAGECREATE", 13), create);
  EXPECT_EQ(calls_->Lookup_External("gdimagecreate", -1), create);

  // Names are compared over their length only, never up to a NUL.
  ExternalCall* only = calls_->Lookup_External("ALPHA_ONLY", 10);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->descriptor()->parameters[0].by_reference, 1);
  EXPECT_EQ(calls_->Lookup_External("alpha_onlyXYZ", 13), nullptr);
  EXPECT_EQ(calls_->Lookup_External("alpha_onl", 9), nullptr);
  EXPECT_EQ(calls_->Lookup_External("gdImageCreate", 12), nullptr);

  EXPECT_NE(calls_->Lookup_External("beta_only", 9), nullptr);
  EXPECT_EQ(calls_->Lookup_External("gamma", 5), nullptr);

  // The same path twice is listed twice; a copy registers them again in order.
  ASSERT_TRUE(calls_->RegisterDSO(Plugin("alpha").c_str()));
  EXPECT_EQ(calls_->plugins(), 3);
  ExternalCallManager copy(&libraries_, *calls_);
  EXPECT_EQ(copy.plugins(), 3);
  EXPECT_EQ(copy.Lookup_External("gdImageCreate", 13)->descriptor()->parameter_count, 2);
}

TEST_F(ExternalCallManagerTest, CallsReuseOrRenewTheResultAndReleaseOnce) {
  ASSERT_TRUE(calls_->RegisterDSO(Plugin("alpha").c_str()));
  int* made = Exported<int>("alpha_calls");
  int* released = Exported<int>("alpha_releases");
  Variable** last = Exported<Variable*>("alpha_last_result");
  *made = *released = 0;

  OxelVM* program = reinterpret_cast<OxelVM*>(0x1);
  ExternalCall* counting = calls_->Lookup_External("counting", 8);
  ASSERT_NE(counting, nullptr);
  EXPECT_EQ(counting->Call(program, nullptr), 1);
  Variable* first = counting->result();
  EXPECT_EQ(*last, first);
  first->SetValue("kept", 4);
  // Nobody else holds the result: the same variable comes back emptied.
  counting->Call(program, nullptr);
  EXPECT_EQ(counting->result(), first);
  EXPECT_TRUE(first->IsNULL());
  // A caller that holds it keeps its value; the call gets a fresh one.
  first->SetValue("kept", 4);
  first->IncRefCount();
  counting->Call(program, nullptr);
  EXPECT_NE(counting->result(), first);
  EXPECT_EQ(Text(first->value()), "kept");
  first->DecRefCount();
  EXPECT_EQ(*static_cast<int*>(counting->instance_data()), 3);
  EXPECT_EQ(*made, 3);

  // Only the call whose slot was set gets a release call.
  calls_->Lookup_External("stateless", 9)->Call(program, nullptr);
  delete calls_;
  calls_ = nullptr;
  EXPECT_EQ(*released, 1);
}

struct Destroyed {
  static int count;
  static void* last_program;
  static void* last_data;
  static void Destroy(void* program, void* data) {
    count++;
    last_program = program;
    last_data = data;
  }
};
int Destroyed::count = 0;
void* Destroyed::last_program = nullptr;
void* Destroyed::last_data = nullptr;

TEST_F(ExternalCallManagerTest, PersistentDataIsReplacedAndDestroyedWithItsOwnProgram) {
  Destroyed::count = 0;
  OxelVM* one = reinterpret_cast<OxelVM*>(0x10);
  OxelVM* two = reinterpret_cast<OxelVM*>(0x20);
  int a = 1, b = 2;
  calls_->Register_Persistent(one, "Key", 3, &a, Destroyed::Destroy);
  EXPECT_EQ(calls_->Lookup_Persistent("KEY", 3), &a);
  EXPECT_EQ(calls_->Lookup_Persistent("KEY", 2), nullptr);
  calls_->Register_Persistent(two, "kEy", -1, &b, Destroyed::Destroy);
  EXPECT_EQ(Destroyed::count, 1);
  EXPECT_EQ(Destroyed::last_program, one);
  EXPECT_EQ(Destroyed::last_data, &a);
  EXPECT_EQ(calls_->Lookup_Persistent("key", 3), &b);
  // The same data again is not destroyed under the new entry's feet.
  calls_->Register_Persistent(two, "key", 3, &b, Destroyed::Destroy);
  EXPECT_EQ(Destroyed::count, 1);

  // Without a destructor the data is an array-new block, deleted at
  // replacement and at the end.
  calls_->Register_Persistent(one, "plain", 5, new char[8], nullptr);
  calls_->Register_Persistent(one, "plain", 5, new char[8], nullptr);
  delete calls_;
  calls_ = nullptr;
  EXPECT_EQ(Destroyed::count, 2);
  EXPECT_EQ(Destroyed::last_data, &b);
}

}  // namespace
