/*
 * Checks StreamInput against sources whose length is unknown: a pipe fed by a thread and a device
 * that never ends. ReadPipe passes the bytes through UNIXFileManager and File, and hands back the
 * result, the bytes and the error text for the table of cases to compare.
 */
#include "core/files/input_limit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "core/files/file.h"
#include "core/files/file_test_support.h"
#include "core/files/unix_file_manager.h"

namespace {

// Reads what a writer sends through a pipe, as a program reads /dev/stdin.
std::pair<bool, std::string> ReadPipe(std::string const& content, long limit, std::string& error) {
  int channel[2];
  EXPECT_EQ(pipe(channel), 0);
  // A writer whose reader stopped at the limit gets EPIPE, not the signal.
  void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
  // Content larger than the pipe holds would block a write made on the reading thread before any
  // read.
  std::thread writer([&] {
    size_t done = 0;
    while (done < content.size()) {
      ssize_t n = write(channel[1], content.data() + done, content.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(channel[1]);
  });
  UNIXFileManager files{nullptr};
  std::string path = "/proc/self/fd/" + std::to_string(channel[0]);
  std::unique_ptr<File> file(files.Open(path.c_str(), FILE_MODE_READ));
  // The path names this descriptor, so it stays open until the file has its own. The file is then
  // the only reader, and resetting it makes a blocked write fail, so that join returns.
  close(channel[0]);
  StreamInput stream;
  String message;
  bool read = file && stream.Read(file.get(), message, limit);
  // A writer left with bytes it could not hand over is let go.
  file.reset();
  writer.join();
  signal(SIGPIPE, previous);
  error = text(message);
  return {read, read ? std::string(stream.data(), static_cast<size_t>(stream.size())) : std::string()};
}

TEST(StreamInputTest, ReadsAPipeToItsEndUpToTheLimit) {
  std::string large(300000, 'x');
  large[123456] = 0;
  // With limit 100 the buffer is 101 bytes: 100 bytes and then the end pass, a 101st byte is
  // refused.
  struct {
    std::string content;
    long limit;
    bool read;
  } cases[] = {
      {"", 10, true},
      {"<b>page</b>\n", 100, true},
      {large, kInputSizeLimit, true},  // grows past its first block
      {std::string(100, 'y'), 100, true},
      {std::string(101, 'y'), 100, false},
      {large, 200000, false},
  };
  for (auto const& c : cases) {
    std::string error;
    auto [read, bytes] = ReadPipe(c.content, c.limit, error);
    EXPECT_EQ(read, c.read) << c.content.size() << " bytes, limit " << c.limit;
    EXPECT_EQ(bytes, c.read ? c.content : "");
    EXPECT_EQ(error, c.read ? "" : "File too large");
  }
}

TEST(StreamInputTest, RefusesAnEndlessDeviceAtTheLimit) {
  UNIXFileManager files{nullptr};
  std::unique_ptr<File> zero(files.Open("/dev/zero", FILE_MODE_READ));
  ASSERT_TRUE(zero);
  StreamInput stream;
  String error;
  // The buffer doubles from 65536 to 1048576, which equals the limit and still passes; one more
  // byte is then read and refused.
  EXPECT_FALSE(stream.Read(zero.get(), error, 1 << 20));
  EXPECT_EQ(text(error), "File too large");
  EXPECT_EQ(stream.size(), 0);
  EXPECT_EQ(stream.data(), nullptr);
}

}  // namespace
