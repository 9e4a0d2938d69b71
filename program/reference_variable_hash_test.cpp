#include "program/reference_variable_hash.h"

#include <string>

#include <gtest/gtest.h>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "program/cloned_variable_hash.h"
#include "program/dictionary.h"
#include "program/system_variable_hash.h"
#include "program/tagged_file.h"
#include "program/user_variable_hash.h"
#include "program/variable.h"
#include "program/variable_hash_test_support.h"
#include "program/variable_list.h"

namespace {

class TableViewTest : public testing::Test {
 protected:
  // Fills view with the names as a compiled file would: written by a plain
  // table over view's pool and read back.
  void ReadNames(VariableHash& view, std::initializer_list<const char*> names) {
    std::string path = dir_ / "names.ztc";
    {
      VariableHash names_table(view.pool(), 4, 8, 0);
      for (const char* name : names) names_table.Insert(name, -1);
      TaggedFile out(&files_);
      ASSERT_TRUE(out.Create(path.c_str(), nullptr, 0));
      ASSERT_TRUE(names_table.Write(&out, TaggedFile_Tag("glbl")));
      ASSERT_TRUE(out.Section_Flush());
    }
    TaggedFile in(&files_);
    ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
    ASSERT_TRUE(view.Read(&in, TaggedFile_Tag("glbl"))) << Text(view.error());
  }
  ScratchDirectory dir_;
  UNIXFileManager files_{nullptr};
};

TEST_F(TableViewTest, ReferenceViewResolvesItsNamesInTheTarget) {
  Dictionary target_pool, view_pool;
  SystemVariableHash target(&target_pool, 4, 8);
  target.Insert("zero", 4);
  target.SetVariable("b", 1, "bee", 3);
  ReferenceVariableHash outer(&view_pool, &target, 4, 8);
  ReferenceVariableHash view(&view_pool, &outer, 4, 8);  // stands for the real target
  EXPECT_EQ(view.RealIdentity(), &target);
  ReadNames(view, {"b", "c", "d"});
  EXPECT_EQ(view.VariableHash::Entries(), 3);
  EXPECT_EQ(view.Entries(), 2);  // the target's

  EXPECT_EQ(Text(view.Index(0, 0)->value()), "bee");
  EXPECT_EQ(view.Entry(0)->version, 1);  // the cached number in the target
  EXPECT_EQ(view.Index(1, 0), nullptr);
  EXPECT_EQ(view.Index(3, 1), nullptr);
  // With create a name the target lacks is added to it.
  Variable* c = view.Index(1, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(target.Seek(-1, "c", 1, nullptr), 2);
  Variable* found = nullptr;
  ASSERT_TRUE(view.Find(&found, "C", 1, 0));
  EXPECT_EQ(found, c);
  ASSERT_TRUE(view.Find(&found, "d", 1, 0));  // a view name still missing in the target
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(view.Find(&found, "nowhere", 7, 1));
  ASSERT_TRUE(view.Find(&found, "zero", 4, 1));  // not a view name: the target's own
  EXPECT_EQ(target.Index(0, 0), found);

  Variable* shared = new Variable("s", 1, "shared", 6);
  view.SetVariable_Reference(2, shared);  // d: a new reference in the target
  EXPECT_EQ(ValueOf(target, "d"), "shared");
  EXPECT_EQ(shared->refcount(), 2);

  // Everything else is the target's, levels included.
  view.Push();
  view.SetVariable("b", 1, "new", 3);
  view.SetVariable(new Variable("b", 1, "replaced", 8));
  EXPECT_EQ(ValueOf(target, "b"), "replaced");
  EXPECT_EQ(view.Pop(), 1);
  EXPECT_EQ(ValueOf(target, "b"), "new");  // a change of value is no change of variable
  Variable* bad = nullptr;
  EXPECT_FALSE(view.LookupVariable_Fancy(&bad, "b[x]", 4, 0));
  EXPECT_EQ(Text(view.error()), "Array index must be positive integer");
  view.Insert("e", 1);
  EXPECT_EQ(target.Seek(-1, "e", 1, nullptr), 4);
  VariableList* list = new VariableList();
  view.AllocatedVars(list);
  EXPECT_EQ(list->Entries(), 4);
  list->Destroy();
  shared->DecRefCount();
}

TEST_F(TableViewTest, ClonedTables) {
  Dictionary pool;
  VariableHash plain(&pool, 4, 8, 0);
  plain.SetVariable("a", 1, "1", 1);
  plain.Insert("b", 1);

  // A copy of a plain table holds clones, or nothing.
  ClonedVariableHash clone(nullptr, &pool, plain, true);
  EXPECT_EQ(clone.RealIdentity(), &clone);
  EXPECT_EQ(clone.values(), &clone);
  clone.Index(0, 0)->SetValue("changed", 7);
  EXPECT_EQ(ValueOf(plain, "a"), "1");
  EXPECT_EQ(ValueOf(clone, "a"), "changed");
  ClonedVariableHash bare(nullptr, &pool, plain, false);
  EXPECT_EQ(ValueOf(bare, "a"), "<no variable>");

  // A copy of a system table works on a private system table over the same pool.
  SystemVariableHash system(&pool, 4, 8);
  system.SetVariable("a", 1, "s", 1);
  system.Insert("b", 1);
  ClonedVariableHash context(nullptr, &pool, system, true);
  ASSERT_NE(context.values(), &context);
  EXPECT_EQ(context.RealIdentity(), context.values());
  EXPECT_EQ(ValueOf(context, "a"), "s");
  context.Push();
  Variable* b = context.Index(1, 1);
  ASSERT_NE(b, nullptr);
  b->SetValue("b", 1);
  EXPECT_EQ(ValueOf(system, "b"), "<no variable>");
  EXPECT_EQ(context.Pop(), 1);
  EXPECT_EQ(ValueOf(context, "b"), "<no variable>");

  // A copy of a view copies the real table and its pool.
  Dictionary view_pool;
  ReferenceVariableHash view(&view_pool, &plain, 4, 8);
  ReadNames(view, {"a", "z"});
  Dictionary copy_pool(view_pool);
  ClonedVariableHash of_view(nullptr, &copy_pool, view, true);
  EXPECT_EQ(Text(of_view.Index(0, 0)->value()), "1");
  of_view.Index(0, 0)->SetValue("2", 1);
  EXPECT_EQ(ValueOf(plain, "a"), "1");
  EXPECT_NE(of_view.Index(1, 1), nullptr);  // z made in the private table only
  EXPECT_EQ(plain.Seek(-1, "z", 1, nullptr), -1);
  EXPECT_EQ(of_view.Entries(), 3);
}

TEST(UserVariableHashTest, OwnsItsPool) {
  UserVariableHash* table = new UserVariableHash();
  EXPECT_EQ(table->bucket_bits(), 12);
  EXPECT_EQ(table->Size(), 512);
  table->SetVariable("name", 4, "value", 5);
  _VH_Entry* entry = nullptr;
  ASSERT_EQ(table->Seek(-1, "name", 4, &entry), 0);
  int length = 0;
  const char* text = table->pool()->Entry(entry->name, &length);
  EXPECT_EQ(std::string(text, length), "name");
  EXPECT_EQ(ValueOf(*table, "NAME"), "value");
  delete table;
}

}  // namespace
