#pragma once
// Test helpers of the file tests: a String's bytes as a std::string, and
// whole files written and read with plain system calls, beside the manager
// under test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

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
