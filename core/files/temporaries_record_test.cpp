#include "core/files/temporaries_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/files/file_test_support.h"
#include "core/files/owned_temporary_file.h"
#include "core/files/unix_file_manager.h"

namespace {

// A child killed outright: the caller removes what the child made and left,
// never what another run has under the names the child tried, took for a
// moment and gave up, or moved away from.
TEST(TemporariesRecordTest, RemovesWhatAKilledChildLeftAndNothingElse) {
  ScratchDirectory run, outputs;
  TemporariesRecord record;
  ASSERT_TRUE(record.Make(run.path().c_str()));
  EXPECT_FALSE(TemporariesRecord().Make(run.path().c_str())) << "an existing record is never taken over";
  std::string prefix = outputs / "out.ztc";
  put(prefix + ".0", "theirs");
  pid_t pid = fork();
  if (pid == 0) {
    // The child's temporary files, made as any program makes them.
    record.NameToChild();
    UNIXFileManager files{nullptr};
    static OwnedTemporaryFile left(&files, false), removed(&files, false), moved(&files, false);
    if (!left.Make(prefix.c_str()) || !removed.Make(prefix.c_str())) _exit(2);
    removed.Remove();
    if (!moved.Make(prefix.c_str()) || rename(moved.name(), (outputs / "out.ztc").c_str()) != 0) _exit(2);
    moved.Release();
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(get(prefix + ".1"), "");
  // Another run takes the name the child gave up.
  EXPECT_EQ(get(prefix + ".2"), "<missing>");
  put(prefix + ".2", "later");
  record.ChildEnded(true);
  EXPECT_EQ(get(prefix + ".0"), "theirs");
  EXPECT_EQ(get(prefix + ".1"), "<missing>");
  EXPECT_EQ(get(prefix + ".2"), "later");
  EXPECT_EQ(get(outputs / "out.ztc"), "");
  EXPECT_EQ(get(run / "temporaries"), "") << "the record is emptied for the next child";
}

// Without a record named, a program notes nothing.
TEST(TemporariesRecordTest, NothingIsNotedUnlessAsked) {
  ScratchDirectory dir;
  unsetenv(kTemporariesRecordVariable);
  TemporariesRecord::Note((dir / "x").c_str(), FileIdentity::Of(dir.path().c_str()));
  setenv(kTemporariesRecordVariable, (dir / "missing").c_str(), 1);
  TemporariesRecord::Note((dir / "x").c_str(), FileIdentity::Of(dir.path().c_str()));
  unsetenv(kTemporariesRecordVariable);
  EXPECT_EQ(get(dir / "missing"), "<missing>");
}

}  // namespace
