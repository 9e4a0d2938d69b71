#include "core/files/signal_cleanup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files/file_test_support.h"
#include "core/files/private_directory.h"

namespace {

TEST(SignalCleanupTest, NamesTheSignalThatKilledAChild) {
  struct Case {
    int status;
    char const* death;
  };
  int killed = 0, exited = 0;
  pid_t pid = fork();
  if (pid == 0) raise(SIGKILL);
  waitpid(pid, &killed, 0);
  pid = fork();
  if (pid == 0) _exit(1);
  waitpid(pid, &exited, 0);
  Case const cases[] = {
      {killed, "ztc1 was killed by signal 9 (Killed)"},
      {exited, ""},
      {-1, ""},
  };
  for (Case const& c : cases) EXPECT_EQ(text(SignalCleanup::Death("ztc1", c.status)), c.death) << c.status;
}

// A directory of the run goes whole, whatever its programs left in it.
TEST(SignalCleanupTest, PrivateDirectoryGoesWithEverythingInIt) {
  ScratchDirectory dir;
  std::string made;
  {
    PrivateDirectory directory;
    ASSERT_TRUE(directory.Make(dir.path().c_str(), "ztc."));
    made = directory.path();
    EXPECT_EQ(made.compare(0, dir.path().size() + 5, dir.path() + "/ztc."), 0);
    struct stat st;
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (char const* name : {"zta.0", "zta.0.0", ".hidden"}) put(made + "/" + name, "left");
  }
  EXPECT_NE(access(made.c_str(), F_OK), 0);

  PrivateDirectory refused;
  EXPECT_FALSE(refused.Make((dir / "missing").c_str(), "ztc."));
  EXPECT_EQ(text(refused.error()),
            "Unable to create temporary file '" + (dir / "missing") + "/ztc.XXXXXX': No such file or directory");
}

// Memory that runs out ends the program with its message and status 1, and
// the run's files are gone; so they are when a signal ends it.
TEST(SignalCleanupTest, ExhaustedMemoryAndSignalsRemoveTheRunsFiles) {
  ScratchDirectory dir;
  std::string file = dir / "out.zta.0";
  auto make_files = [&] {
    put(file, "partial");
    SignalCleanup::Add(file.c_str(), false);
    static PrivateDirectory directory;
    if (!directory.Make(dir.path().c_str(), "run.")) _exit(3);
    put(std::string(directory.path()) + "/zta.0", "partial");
  };
  auto nothing_left = [&] {
    EXPECT_EQ(get(file), "<missing>");
    EXPECT_EQ(system(("test -z \"$(ls " + dir.path() + ")\"").c_str()), 0);
  };
  EXPECT_EXIT(
      {
        make_files();
        SignalCleanup::EndWhenMemoryRunsOut("ztc1");
        std::get_new_handler()();
      },
      ::testing::ExitedWithCode(1), "^ztc1: Cannot allocate memory\n$");
  nothing_left();
  for (int signal_number : {SIGPIPE, SIGTERM}) {
    EXPECT_EXIT(
        {
          make_files();
          raise(signal_number);
          _exit(0);
        },
        ::testing::KilledBySignal(signal_number), "");
    nothing_left();
  }
}

// Any other end through std::terminate keeps the report it had before.
TEST(SignalCleanupTest, OtherUncaughtExceptionsEndAsBefore) {
  EXPECT_EXIT(
      {
        std::set_terminate([] {
          if (write(2, "earlier handler\n", 16) < 0) {
          }
          _exit(5);
        });
        SignalCleanup::EndWhenMemoryRunsOut("ztc1");
        try {
          throw std::runtime_error("not memory");
        } catch (...) {
          std::terminate();
        }
      },
      ::testing::ExitedWithCode(5), "^earlier handler\n$");
}

}  // namespace
