#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "core/app/console_application.h"
#include "core/files/file_test_support.h"
#include "core/files/unix_file_manager.h"

namespace {

class WaitConfiguration : public Configuration {
 public:
  int Integer(unsigned int key) override { return key == 0x100000b ? 10 : 0; }
  char const* Text(unsigned int) override { return nullptr; }
};

// A hosting application's identity: the real process id, a thread id and a
// fixed host name.
class LockingApplication : public ConsoleApplication {
 public:
  LockingApplication() : ConsoleApplication(0, nullptr) {}
  bool CommandLine_Requires_Argument(char) override { return false; }
  bool CommandLine_Requires_Argument(char const*) override { return false; }
  bool CommandLine_Process_Option(char, char const*) override { return true; }
  bool CommandLine_Process_Option_Long(char const*, char const*) override { return true; }
  char const* lasterror() override { return strerror(errno); }
  int processid() override { return getpid(); }
  int threadid() override { return thread; }
  char const* lockhostname() override { return "host-a"; }
  int lockexpiration() override { return expiration; }
  Configuration* config() override { return &configuration; }
  int cancelled() override { return cancel; }

  int thread = 7;
  int expiration = 60;
  int cancel = 0;
  WaitConfiguration configuration;
};

// A waiter whose time limit passes the given milliseconds after it is made.
class DeadlineApplication : public LockingApplication {
 public:
  explicit DeadlineApplication(int milliseconds) {
    clock_gettime(CLOCK_MONOTONIC, &deadline_);
    deadline_.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
    deadline_.tv_sec += milliseconds / 1000 + deadline_.tv_nsec / 1000000000;
    deadline_.tv_nsec %= 1000000000;
  }
  int cancelled() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline_.tv_sec || (now.tv_sec == deadline_.tv_sec && now.tv_nsec >= deadline_.tv_nsec);
  }
  // Whole seconds, as the application base counts them: 0 in the last one.
  int TimeRemaining() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long left = deadline_.tv_sec - now.tv_sec - (deadline_.tv_nsec < now.tv_nsec ? 1 : 0);
    return left > 0 ? static_cast<int>(left) : 0;
  }

 private:
  timespec deadline_;
};

int entries(std::string const& dir) {
  int count = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') count++;
  closedir(d);
  return count;
}

void age(std::string const& path, long seconds) {
  utimbuf times;
  times.actime = times.modtime = time(nullptr) - seconds;
  utime(path.c_str(), &times);
}

// The id of a process that has exited and been reaped.
pid_t dead_pid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Leaves at lock + ".break" what a contender killed while breaking the lock
// leaves: its breaking lock, a directory put in place whole, whose owner
// file names the contender. Nothing is left where a breaking lock is.
void LeaveBreaker(std::string const& lock, std::string const& owner) {
  std::string made = lock + ".break." + std::to_string(getpid());
  mkdir(made.c_str(), 0755);
  put(made + "/owner", owner);
  if (rename(made.c_str(), (lock + ".break").c_str()) != 0) {
    unlink((made + "/owner").c_str());
    rmdir(made.c_str());
  }
}

// Waiters that all meet a stale lock break it one at a time. Each holder
// marks its hold with a file that only one process can create, then leaves
// the lock stale (as a killed holder would), so that the others must break
// it again; with dead_breaker it first leaves a dead contender's breaking
// lock too, which must be cleared before the lock can be broken. The count
// of times a lock had two holders at once.
int SecondHolders(std::string const& lock, std::string const& mark, int waiter_count, int rounds, bool dead_breaker) {
  std::string dead = std::to_string(dead_pid());
  // Written over a holder's own text in one piece: as long as any, so that
  // nothing of the holder's text is left.
  std::string stale = dead + "!1000000000:host-a";
  put(lock, stale);
  int go[2];
  if (pipe(go) != 0) return -1;
  std::vector<pid_t> waiters;
  for (int i = 0; i < waiter_count; i++) {
    pid_t child = fork();
    if (child == 0) {
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 0) _exit(100);
      class QuickWaiter : public LockingApplication {
        struct : Configuration {
          int Integer(unsigned int) override { return 1; }
          char const* Text(unsigned int) override { return nullptr; }
        } quick;
        Configuration* config() override { return &quick; }
      } waiter;
      UNIXFileManager waiter_files(&waiter);
      int second_holders = 0;
      for (int round = 0; round < rounds; round++) {
        if (waiter_files.Lock(lock.c_str()) != 0) _exit(101);
        int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) second_holders++;
        close(fd);
        usleep(100);
        if (fd >= 0) unlink(mark.c_str());
        if (dead_breaker) LeaveBreaker(lock, dead + "!0:host-a");
        // A lock that is gone while held was broken under its holder.
        fd = open(lock.c_str(), O_WRONLY);
        if (fd < 0) {
          second_holders++;
          continue;
        }
        if (write(fd, stale.data(), stale.size()) != static_cast<ssize_t>(stale.size())) _exit(102);
        close(fd);
      }
      _exit(second_holders > 99 ? 99 : second_holders);
    }
    waiters.push_back(child);
  }
  close(go[0]);
  close(go[1]);
  int second_holders = 0;
  for (pid_t child : waiters) {
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) >= 100) {
      ADD_FAILURE() << "waiter ended with status " << status;
      continue;
    }
    second_holders += WEXITSTATUS(status);
  }
  return second_holders;
}

class LockFileTest : public ::testing::Test {
 protected:
  ScratchDirectory dir;
  LockingApplication app;
  UNIXFileManager files{&app};
  std::string lock = dir / "resource.lock";
};

TEST_F(LockFileTest, LockLeavesOnlyTheLinkWithOwnerIdentity) {
  ASSERT_EQ(files.Lock(lock.c_str()), 0);
  EXPECT_EQ(get(lock), std::to_string(getpid()) + "!7:host-a");
  EXPECT_EQ(entries(dir.path()), 1);
  EXPECT_EQ(files.Lock_Valid(lock.c_str()), 3);

  EXPECT_EQ(files.Lock(lock.c_str()), 3);
  EXPECT_EQ(text(files.error()), "Possible deadlock detected");
  EXPECT_EQ(entries(dir.path()), 1);

  EXPECT_EQ(files.Lock_Delete(lock.c_str()), 1);
  EXPECT_EQ(get(lock), "<missing>");
  EXPECT_EQ(files.Lock_Delete(lock.c_str()), 1);
  EXPECT_EQ(files.Lock_Delete((dir / "no/such/dir").c_str()), 1);
  EXPECT_EQ(files.Lock_Delete(dir.path().c_str()), 0);
  EXPECT_EQ(files.Lock(lock.c_str()), 0);
}

TEST_F(LockFileTest, LockValidJudgesTheHolder) {
  std::string me = std::to_string(getpid());
  std::string dead = std::to_string(dead_pid());
  std::string parent = std::to_string(getppid());
  struct {
    std::string content;
    long age;
    int expected;
  } cases[] = {
      {me + "!7:host-a", 0, 3},
      {me + "!0:host-a", 0, 3},
      {me + ":host-a", 0, 3},
      {me + "!8:host-a", 0, 0},       // another thread of this process
      {parent + "!0:host-a", 0, 0},   // a live process
      {dead + "!0:host-a", 0, 1},     // a dead process
      {dead + "!0:host-b", 59, 0},    // another host: by age only
      {dead + "!0:host-b", 60, 1},
      {"0!0:host-a", 30, 0},          // no process id: by age
      {"0!0:host-a", 90, 1},
      {"0!0:", 90, 1},                // no host name: by age
      {"4294967295!4294967295:host-b", 90, 1},
      {"4294967295!0:host-a", 0, 1},  // no process can have this id
  };
  for (auto const& c : cases) {
    put(lock, c.content);
    age(lock, c.age);
    EXPECT_EQ(files.Lock_Valid(lock.c_str()), c.expected) << "'" << c.content << "' aged " << c.age;
  }

  // Only a lock's own text, as Lock writes it, is judged; anything else is
  // somebody's file.
  for (std::string const& content : std::vector<std::string>{
           "garbage", "", dead, dead + "!:host-a", "!0:host-a", "x" + dead + "!0:host-a", dead + "!0host-a",
           dead + "!0:host-a" + std::string(600, 'x'), dead + std::string(1, '\0') + "!0:host-a",
           dead + "!0:host-a\n", dead + "!0:host a", dead + "!0:host-a:2", dead + "!0:host-\x7f", "+" + dead + ":host-a",
           "007!0:host-a", dead + "!00:host-a", "4294967296!0:host-a", "12345678901:host-a",
           dead + "!4294967296:host-a"}) {
    put(lock, content);
    age(lock, 120);
    EXPECT_EQ(files.Lock_Valid(lock.c_str()), 2) << "'" << content << "'";
    EXPECT_EQ(text(files.error()), "The lock path holds a file that is not a lock");
  }

  app.expiration = 0;
  put(lock, dead + "!0:host-b");
  age(lock, 100000);
  EXPECT_EQ(files.Lock_Valid(lock.c_str()), 0);

  EXPECT_EQ(files.Lock_Valid((dir / "missing").c_str()), 2);
  EXPECT_EQ(text(files.error()), "No such file or directory");
}

TEST_F(LockFileTest, StaleLocksAreBrokenAndTaken) {
  put(lock, std::to_string(dead_pid()) + "!0:host-a");
  ASSERT_EQ(files.Lock(lock.c_str()), 0);
  EXPECT_EQ(get(lock), std::to_string(getpid()) + "!7:host-a");
  EXPECT_EQ(entries(dir.path()), 1);

  put(lock, "1!0:host-b");
  age(lock, 120);
  ASSERT_EQ(files.Lock(lock.c_str()), 0);
  EXPECT_EQ(get(lock), std::to_string(getpid()) + "!7:host-a");

  // A contender killed while breaking a lock leaves its breaking lock behind:
  // it is broken in turn. So is a file there, as a build before left it.
  std::string breaker = lock + ".break";
  auto leave = [&](bool directory, std::string const& owner) {
    if (directory)
      LeaveBreaker(lock, owner);
    else
      put(breaker, owner);
  };
  for (bool directory : {true, false}) {
    for (std::string leftover : {std::to_string(dead_pid()) + "!0:host-a", std::to_string(getpid()) + "!7:host-a"}) {
      put(lock, std::to_string(dead_pid()) + "!0:host-a");
      leave(directory, leftover);
      ASSERT_EQ(files.Lock(lock.c_str()), 0) << leftover;
      EXPECT_EQ(get(lock), std::to_string(getpid()) + "!7:host-a");
      EXPECT_EQ(entries(dir.path()), 1);
    }
    // One held by a live contender is waited for.
    put(lock, std::to_string(dead_pid()) + "!0:host-a");
    leave(directory, std::to_string(getppid()) + "!0:host-a");
    app.cancel = 1;
    EXPECT_EQ(files.Lock(lock.c_str()), 1);
    EXPECT_EQ(entries(dir.path()), 2);
    app.cancel = 0;
    unlink((breaker + "/owner").c_str());
    rmdir(breaker.c_str());
    unlink(breaker.c_str());
  }
  // An empty one is a breaker's that is done.
  ASSERT_EQ(mkdir(breaker.c_str(), 0755), 0);
  ASSERT_EQ(files.Lock(lock.c_str()), 0);
  EXPECT_EQ(entries(dir.path()), 1);
  // Anything else there is somebody's, and left alone.
  put(lock, std::to_string(dead_pid()) + "!0:host-a");
  ASSERT_EQ(mkdir(breaker.c_str(), 0755), 0);
  put(breaker + "/notes", "mine");
  EXPECT_EQ(files.Lock(lock.c_str()), 2);
  EXPECT_EQ(text(files.error()), "The lock path holds a file that is not a lock");
  EXPECT_EQ(get(breaker + "/notes"), "mine");
  EXPECT_EQ(entries(dir.path()), 2);
}

TEST_F(LockFileTest, AnOldFileThatIsNoLockIsNeverBroken) {
  for (std::string content : {"quarterly figures: 1 2 3", "", "09:30 standup, room 4\n10:00 review\n",
                              "1:apples\n2:pears\n", "2024:1450.20\n", "8080:proxy.internal\n"}) {
    put(lock, content);
    age(lock, 3600);
    EXPECT_EQ(files.Lock(lock.c_str()), 2);
    EXPECT_EQ(text(files.error()), "The lock path holds a file that is not a lock");
    EXPECT_EQ(get(lock), content);
    EXPECT_EQ(entries(dir.path()), 1);
  }
}

TEST_F(LockFileTest, RacingBreakersLeaveOneHolder) {
  EXPECT_EQ(SecondHolders(lock, dir / "held", 8, 150, false), 0);
  unlink(lock.c_str());
  EXPECT_EQ(entries(dir.path()), 0);
}

// A contender that dies while it breaks a lock leaves its breaking lock: the
// one who clears it must never take away a live contender's instead, or two
// contenders break at once and one removes the lock the other just took.
TEST_F(LockFileTest, ADeadBreakerLeavesOneHolder) {
  EXPECT_EQ(SecondHolders(lock, dir / "held", 32, 15, true), 0);
  unlink(lock.c_str());
  unlink((lock + ".break/owner").c_str());
  rmdir((lock + ".break").c_str());
  EXPECT_EQ(entries(dir.path()), 0);
}

TEST_F(LockFileTest, WaitsNeverOutlastTheTimeLimit) {
  put(lock, std::to_string(getppid()) + "!0:host-a");
  for (int interval : {5000, 0x7fffffff}) {
    ChildResult r = InChild([&] {
      class LongWaits : public DeadlineApplication {
       public:
        using DeadlineApplication::DeadlineApplication;
        Configuration* config() override { return &waits; }
        struct : Configuration {
          int Integer(unsigned int) override { return interval; }
          char const* Text(unsigned int) override { return nullptr; }
          int interval = 0;
        } waits;
      } waiter(300);
      waiter.waits.interval = interval;
      UNIXFileManager waiter_files(&waiter);
      timespec start, end, cpu_start, cpu_end;
      clock_gettime(CLOCK_MONOTONIC, &start);
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_start);
      int result = waiter_files.Lock(lock.c_str());
      clock_gettime(CLOCK_MONOTONIC, &end);
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_end);
      long waited = (end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1000000;
      long busy = (cpu_end.tv_sec - cpu_start.tv_sec) * 1000 + (cpu_end.tv_nsec - cpu_start.tv_nsec) / 1000000;
      // Waiting in the last second of the limit is still sleeping, not spinning.
      return std::make_pair(result, text(waiter_files.error()) + " " + std::to_string(waited < 1500) + " " +
                                        std::to_string(busy < waited / 2));
    });
    EXPECT_EQ(r.result, 1) << interval;
    EXPECT_EQ(r.error, "Timed out waiting for lock 1 1") << interval;
  }
  EXPECT_EQ(entries(dir.path()), 1);
}

TEST_F(LockFileTest, WaitsForAHolderAndGivesUpWhenCancelled) {
  // A live holder on this host: the waiter is cancelled and leaves nothing behind.
  put(lock, std::to_string(getppid()) + "!0:host-a");
  app.cancel = 1;
  EXPECT_EQ(files.Lock(lock.c_str()), 1);
  EXPECT_EQ(text(files.error()), "Timed out waiting for lock");
  EXPECT_EQ(entries(dir.path()), 1);
  app.cancel = 0;
  unlink(lock.c_str());

  // Another process holds the lock for a while, then releases it.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    LockingApplication holder;
    UNIXFileManager child_files(&holder);
    int locked = child_files.Lock(lock.c_str());
    char c = locked == 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    usleep(300 * 1000);
    _exit(child_files.Lock_Delete(lock.c_str()) == 1 && locked == 0 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(files.Lock_Valid(lock.c_str()), 0);
  timespec start, end, called;
  clock_gettime(CLOCK_REALTIME, &called);
  clock_gettime(CLOCK_MONOTONIC, &start);
  EXPECT_EQ(files.Lock(lock.c_str()), 0);
  clock_gettime(CLOCK_MONOTONIC, &end);
  // The lock is as old as its taking, not as the wait: other hosts judge
  // its age.
  struct stat taken;
  ASSERT_EQ(stat(lock.c_str(), &taken), 0);
  EXPECT_GE((taken.st_mtim.tv_sec - called.tv_sec) * 1000 + (taken.st_mtim.tv_nsec - called.tv_nsec) / 1000000, 150);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GE((end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1000000, 200);
  EXPECT_EQ(get(lock), std::to_string(getpid()) + "!7:host-a");
  close(ready[0]);
  close(ready[1]);
}

TEST_F(LockFileTest, BrokenLockPathsFailInsteadOfSpinningOrBlocking) {
  const std::string kNotRegular = "The lock path is not a regular file";
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "device").c_str()), 0);
  ASSERT_EQ(symlink("nothing", (dir / "dangling").c_str()), 0);
  struct {
    char const* name;
    bool lock;  // Lock, else Lock_Valid
    std::string error;
  } cases[] = {
      {"fifo", false, kNotRegular},
      {"fifo", true, kNotRegular},
      {"device", false, kNotRegular},
      {"device", true, kNotRegular},
      {"dangling", false, "No such file or directory"},
      {"dangling", true, "No such file or directory"},
  };
  for (auto const& c : cases) {
    std::string path = dir / c.name;
    ChildResult r = InChild([&] {
      LockingApplication waiter;
      UNIXFileManager waiter_files(&waiter);
      int result = c.lock ? waiter_files.Lock(path.c_str()) : waiter_files.Lock_Valid(path.c_str());
      return std::make_pair(result, text(waiter_files.error()));
    });
    EXPECT_EQ(r.result, 2) << c.name << (c.lock ? " Lock" : " Lock_Valid");
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(entries(dir.path()), 3) << c.name;  // no unique file left behind
  }
}

TEST_F(LockFileTest, ALockThatCannotBeReadIsHeld) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the holder and the waiter as two other users";
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  // Runs the rest of the process as another user, who reads only its own
  // files and whose files only it can read.
  auto become = [](uid_t uid) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(3);
    umask(077);
  };
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t holder = fork();
  if (holder == 0) {
    become(4321);
    LockingApplication app;
    UNIXFileManager holder_files(&app);
    char c = holder_files.Lock(lock.c_str()) == 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) != 1) _exit(1);
    _exit(holder_files.Lock_Delete(lock.c_str()) == 1 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  struct stat st;
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // no one but its holder may read it

  // A waiter of another user, with a time limit.
  auto wait_as_other = [&](int milliseconds, bool judge) {
    return InChild([&] {
      become(4322);
      DeadlineApplication waiter(milliseconds);
      UNIXFileManager waiter_files(&waiter);
      int judged = judge ? waiter_files.Lock_Valid(lock.c_str()) : 0;
      int result = waiter_files.Lock(lock.c_str());
      return std::make_pair(judged * 10 + result, text(waiter_files.error()));
    });
  };
  ChildResult r = wait_as_other(300, true);
  EXPECT_EQ(r.result, 1) << r.error;  // judged held (0), then waited for until the limit (1)
  EXPECT_EQ(r.error, "Timed out waiting for lock");
  EXPECT_EQ(entries(dir.path()), 1);
  // A lock path that cannot be reached is no held lock.
  std::string hidden = dir / "hidden";
  ASSERT_EQ(mkdir(hidden.c_str(), 0700), 0);
  put(hidden + "/resource.lock", "1!0:host-a");
  r = InChild([&] {
    become(4322);
    LockingApplication waiter;
    UNIXFileManager waiter_files(&waiter);
    int result = waiter_files.Lock_Valid((hidden + "/resource.lock").c_str());
    return std::make_pair(result, text(waiter_files.error()));
  });
  EXPECT_EQ(r.result, 2);
  EXPECT_EQ(r.error, "Permission denied");

  // Released while the waiter waits: the waiter takes it.
  pid_t releaser = fork();
  if (releaser == 0) {
    usleep(200 * 1000);
    _exit(write(done[1], "x", 1) == 1 ? 0 : 1);
  }
  r = wait_as_other(3000, false);
  EXPECT_EQ(r.result, 0) << r.error;
  waitpid(releaser, nullptr, 0);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4322u);
  EXPECT_EQ(entries(dir.path()), 2);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_F(LockFileTest, FailuresLeaveNoUniqueFile) {
  // A lock that cannot be read is an error, not an endless retry.
  ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
  EXPECT_EQ(files.Lock(lock.c_str()), 2);
  EXPECT_EQ(text(files.error()), "The lock path is not a regular file");
  EXPECT_EQ(entries(dir.path()), 1);
  rmdir(lock.c_str());

  EXPECT_EQ(files.Lock((dir / "missing/resource.lock").c_str()), 2);
  EXPECT_EQ(text(files.error()), "No such file or directory");
  EXPECT_EQ(entries(dir.path()), 0);
}

}  // namespace
