#include "program/system_variable_hash.h"

#include <string>

#include <gtest/gtest.h>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "program/dictionary.h"
#include "program/tagged_file.h"
#include "program/variable.h"
#include "program/variable_hash_test_support.h"

namespace {

TEST(SystemVariableHashTest, PopUndoesTheChangesOfALevel) {
  Dictionary pool;
  SystemVariableHash table(&pool, 4, 8);
  table.SetVariable("a", 1, "1", 1);
  table.Insert("empty", 5);
  Variable* kept = table.Index(0, 0);
  kept->IncRefCount();
  EXPECT_EQ(table.Pop(), 0);
  EXPECT_EQ(ValueOf(table, "a"), "1");

  EXPECT_EQ(table.Push(), 1);
  EXPECT_EQ(table.Version(), 1);
  table.SetVariable(new Variable("a", 1, "2", 1));  // replaces, the old one kept aside
  EXPECT_EQ(kept->refcount(), 2);
  Variable* attached = nullptr;
  ASSERT_TRUE(table.Find(&attached, "empty", 5, 1));
  attached->SetValue("x", 1);
  table.SetVariable("new", 3, "n", 1);
  table.Push();
  Variable* target = new Variable("t", 1, "ref", 3);
  table.SetVariable_Reference(0, target);
  table.Insert(-1, "a", 1, new Variable("a", 1, "3", 1));  // an existing name takes the variable
  EXPECT_EQ(table.Entries(), 3);
  EXPECT_EQ(ValueOf(table, "a"), "3");
  EXPECT_EQ(table.Version(), 2);

  EXPECT_EQ(table.Pop(), 1);  // both changes of the inner level undone, newest first
  EXPECT_EQ(ValueOf(table, "a"), "2");
  EXPECT_EQ(target->refcount(), 1);
  EXPECT_EQ(table.Pop(), 1);
  EXPECT_EQ(table.Index(0, 0), kept);
  EXPECT_EQ(kept->refcount(), 2);
  EXPECT_EQ(ValueOf(table, "empty"), "<no variable>");
  EXPECT_EQ(ValueOf(table, "new"), "<no variable>");  // entries added stay
  EXPECT_EQ(table.Entries(), 3);
  EXPECT_EQ(table.Pop(), 0);

  // At level 0 a replaced variable is released at once.
  table.SetVariable(new Variable("a", 1, "4", 1));
  EXPECT_EQ(kept->refcount(), 1);
  EXPECT_EQ(Text(kept->value()), "1");
  kept->DecRefCount();
  target->DecRefCount();
}

TEST(SystemVariableHashTest, QualifiedAssignmentAndOpenLevelsAtDestruction) {
  Dictionary pool;
  Variable* outside = new Variable("a", 1, "1", 1);
  {
    SystemVariableHash table(&pool, 4, 8);
    table.SetVariable(outside);
    outside->IncRefCount();
    table.Push();
    table.SetVariable_Fancy("a", 1, "b", 1, 1);  // no append in a system table
    EXPECT_EQ(ValueOf(table, "a"), "b");
    table.Push();
    table.SetVariable(new Variable("a", 1, "c", 1));
    // Destroyed with two levels open: the records' variables are released.
  }
  EXPECT_EQ(outside->refcount(), 1);
  EXPECT_EQ(Text(outside->value()), "b");
  outside->DecRefCount();

  // A copy of another table starts at level 0 with clones when asked.
  VariableHash plain(&pool, 4, 8, 0);
  plain.SetVariable("x", 1, "7", 1);
  SystemVariableHash copy(nullptr, &pool, plain, true);
  EXPECT_EQ(copy.Version(), 0);
  EXPECT_EQ(ValueOf(copy, "x"), "7");
  EXPECT_NE(copy.Index(0, 0), plain.Index(0, 0));
}

// A table read anew while a level is open may hold fewer entries than the
// level's records name: Pop passes over those and releases what they held.
TEST(SystemVariableHashTest, PopAfterAShorterTableWasRead) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  Dictionary pool;
  std::string path = dir / "short.ztc";
  {
    VariableHash one(&pool, 4, 8, 0);
    one.Insert("a", 1);
    TaggedFile file(&files);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    ASSERT_TRUE(one.Write(&file, TaggedFile_Tag("glbl")));
    ASSERT_TRUE(file.Section_Flush());
  }
  SystemVariableHash table(&pool, 4, 8);
  table.SetVariable("a", 1, "1", 1);
  table.SetVariable("b", 1, "2", 1);
  Variable* old_b = table.Index(1, 0);
  old_b->IncRefCount();
  table.Push();
  table.SetVariable(new Variable("a", 1, "3", 1));
  table.SetVariable(new Variable("b", 1, "4", 1));
  table.SetVariable("c", 1, "5", 1);
  TaggedFile file(&files);
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  ASSERT_TRUE(table.Read(&file, TaggedFile_Tag("glbl"))) << Text(table.error());
  EXPECT_EQ(table.Entries(), 1);
  EXPECT_EQ(table.Pop(), 1);
  EXPECT_EQ(table.Entries(), 1);
  EXPECT_EQ(ValueOf(table, "a"), "1");  // the entry that is still there gets its variable back
  EXPECT_EQ(old_b->refcount(), 1);      // the record of the missing entry let go of its count
  old_b->DecRefCount();
  EXPECT_EQ(table.Pop(), 0);
}

}  // namespace
