#include "core/files/signal_cleanup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/resource.h>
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
  // Any signal that ends a program, sent or raised by a fault.
  struct Ending {
    int signal_number;
    void (*end)(int signal_number);
  } const endings[] = {
      {SIGPIPE, [](int n) { raise(n); }},  {SIGTERM, [](int n) { raise(n); }},
      {SIGUSR1, [](int n) { raise(n); }},  {SIGXCPU, [](int n) { raise(n); }},
      {SIGALRM, [](int n) { raise(n); }},  {SIGRTMIN, [](int n) { raise(n); }},
      {SIGABRT, [](int) { abort(); }},     {SIGILL, [](int) { __builtin_trap(); }},
  };
  for (Ending const& ending : endings) {
    EXPECT_EXIT(
        {
          struct rlimit none;
          none.rlim_cur = none.rlim_max = 0;
          setrlimit(RLIMIT_CORE, &none);
          make_files();
          ending.end(ending.signal_number);
          _exit(0);
        },
        ::testing::KilledBySignal(ending.signal_number), "");
    nothing_left();
  }
}

// A signal another part of the program handles stays its own, and the
// handler a fault had before (a sanitizer's) still gets it, after the
// cleanup. In a fresh process, where the handlers are not yet installed:
// the child makes and removes its own directory.
char other_handlers_dir[64];
char other_handlers_file[96];

TEST(SignalCleanupTest, OtherHandlersKeepTheirSignals) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        strcpy(other_handlers_dir, "/tmp/oxel_files.XXXXXX");
        if (!mkdtemp(other_handlers_dir)) _exit(2);
        snprintf(other_handlers_file, sizeof other_handlers_file, "%s/out.zta.0", other_handlers_dir);
        signal(SIGUSR2, [](int) {});
        signal(SIGILL, [](int) {
          bool removed = access(other_handlers_file, F_OK) != 0;
          unlink(other_handlers_file);
          rmdir(other_handlers_dir);
          if (write(2, "earlier handler\n", 16) < 0) {
          }
          _exit(removed ? 7 : 4);
        });
        close(open(other_handlers_file, O_WRONLY | O_CREAT, 0600));
        SignalCleanup::Add(other_handlers_file, false);
        raise(SIGUSR2);
        if (access(other_handlers_file, F_OK) != 0) _exit(3);
        __builtin_trap();
      },
      ::testing::ExitedWithCode(7), "^earlier handler\n$");
}

}  // namespace
