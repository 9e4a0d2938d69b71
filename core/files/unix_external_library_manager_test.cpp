/*
 * Checks UNIXExternalLibraryManager against real shared objects, from lookup and symbol search to
 * unloading. One helper changes the letter case of a name, the other asks the dynamic loader
 * whether an object is still in the process. Destroying the manager is the step that must unload,
 * so two tests hold it by pointer and reset it before asking.
 */
#include "core/files/unix_external_library_manager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>
#include <string>

#include "core/files/file_test_support.h"

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// RTLD_NOLOAD gives a handle only for an object already in the process, yet that handle adds a
// reference, so it is closed again to keep the probe from holding the object loaded.
bool loaded(char const* path) {
  void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(UNIXExternalLibraryManager, LoadsOnceAndFindsExports) {
  std::unique_ptr<UNIXExternalLibraryManager> manager(new UNIXExternalLibraryManager);
  ExternalLibrary* plugin = manager->Lookup(OXEL_TEST_PLUGIN, ExternalLibrary::PLUGIN);
  ASSERT_TRUE(plugin) << text(manager->error());
  EXPECT_EQ(text(plugin->name()), OXEL_TEST_PLUGIN);
  // Names that differ in letter case name the same library.
  EXPECT_EQ(manager->Lookup(upper(OXEL_TEST_PLUGIN).c_str(), ExternalLibrary::PLUGIN), plugin);
  EXPECT_EQ(manager->libraries().Entries(), 1);

  EXPECT_STREQ(static_cast<char const*>(plugin->Get_Function("oxel_function_table")), "table");
  auto answer = reinterpret_cast<int (*)()>(plugin->Get_Function("plugin_answer"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer(), 42);

  ExternalLibrary* bare = manager->Lookup(OXEL_TEST_BARE, ExternalLibrary::PLUGIN);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->Get_Function("oxel_function_table"), nullptr);
  EXPECT_EQ(text(bare->error()), "Unknown symbol 'oxel_function_table'");
  EXPECT_EQ(manager->libraries().Entries(), 2);

  EXPECT_TRUE(loaded(OXEL_TEST_PLUGIN));
  // The code behind answer goes with the library, so nothing got from the manager is used after
  // this.
  manager.reset();
  EXPECT_FALSE(loaded(OXEL_TEST_PLUGIN));
  EXPECT_FALSE(loaded(OXEL_TEST_BARE));
}

TEST(UNIXExternalLibraryManager, MissingLibraryGivesTheLoaderText) {
  UNIXExternalLibraryManager manager;
  EXPECT_EQ(manager.Lookup("/nonexistent/libmissing.so", ExternalLibrary::PLUGIN), nullptr);
  EXPECT_EQ(text(manager.error()),
            "/nonexistent/libmissing.so: cannot open shared object file: No such file or directory");
  // A failed lookup leaves no entry behind.
  EXPECT_EQ(manager.libraries().Entries(), 0);
}

TEST(UNIXExternalLibraryManager, LibrariesOfOtherKindsGoWithTheTable) {
  std::unique_ptr<UNIXExternalLibraryManager> manager(new UNIXExternalLibraryManager);
  ASSERT_TRUE(manager->Lookup(OXEL_TEST_BARE, static_cast<ExternalLibrary::Type>(7)));
  manager.reset();
  EXPECT_FALSE(loaded(OXEL_TEST_BARE));
}

}  // namespace
