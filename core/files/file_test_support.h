#pragma once
// Test helpers of the file tests: a String's bytes as a std::string, whole
// files written and read with plain system calls, beside the manager under
// test, and calls run in a child process that may not outlive a limit.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "core/files/scratch_directory.h"
#include "core/strings/string.h"

// The bytes of s ("" when it holds none).
inline std::string text(String const& s) { return s.buffer ? std::string(s.buffer, s.length) : std::string(); }

// Replaces the file at path with content.
inline void put(std::string const& path, std::string const& content) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
}

// The content of the file at path, or "<missing>" when it cannot be opened.
inline std::string get(std::string const& path) {
  std::string content;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) content.append(buf, static_cast<size_t>(n));
  close(fd);
  return content;
}

// What a call run by InChild returned, and the error text it left; result -1
// when it did not end in time.
struct ChildResult {
  int result = -1;
  std::string error;
};

// Runs job in a child process and reports its result and error text. A call
// that blocks or spins is killed after the limit instead of hanging the test.
inline ChildResult InChild(std::function<std::pair<int, std::string>()> job, int seconds = 5) {
  ChildResult outcome;
  int channel[2];
  if (pipe(channel) != 0) return outcome;
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::pair<int, std::string> done = job();
    std::string message = std::to_string(done.first) + " " + done.second;
    ssize_t written = write(channel[1], message.data(), message.size());
    _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  close(channel[1]);
  bool ended = false;
  for (int waited = 0; waited < seconds * 100 && !ended; waited++) {
    ended = waitpid(child, nullptr, WNOHANG) == child;
    if (!ended) usleep(10000);
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  } else {
    std::string message;
    char buffer[256];
    ssize_t n;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(n));
    size_t space = message.find(' ');
    if (space != std::string::npos) {
      outcome.result = std::stoi(message.substr(0, space));
      outcome.error = message.substr(space + 1);
    }
  }
  close(channel[0]);
  return outcome;
}

// A scratch directory on another file system than near (under /dev/shm);
// its path is empty when there is none.
struct OtherFileSystem {
  explicit OtherFileSystem(std::string const& near) {
    struct stat a, b;
    if (stat("/dev/shm", &a) != 0 || stat(near.c_str(), &b) != 0 || a.st_dev == b.st_dev) return;
    dir = std::make_unique<ScratchDirectory>("/dev/shm");
  }
  bool usable() const { return dir && !dir->path().empty(); }
  std::unique_ptr<ScratchDirectory> dir;
};

// Limits the size of files this process may write to bytes: a longer write
// fails as on a full disk ("File too large"), without a signal. For a child.
inline void LimitFileSize(long bytes) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(RLIMIT_FSIZE, &limit);
}
