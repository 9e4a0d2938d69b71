/*
 * Exercises the memory, output and file adapters by calling the function pointers in adapter.io
 * directly, as libgd would, without encoding an image. The memory tests look at buffer sizes,
 * positions and ownership as well as the bytes, because growth and release depend on those fields
 * agreeing. Variables and page output are stand-alone test objects, and the variables are cast to
 * the host's Variable type. The file test works on a real file in a temporary test directory and
 * removes both at the end.
 */
#include "plugins/gd/libgd_io_context.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "plugins/gd/gd_test_host.h"

namespace {

// Returns the callback's own result, so a test can tell a refused write (0) from a failed one
// (-1).
int Put(_LibGD_MemoryIOContext& adapter, const std::string& bytes) {
  return adapter.io.putBuf(&adapter.io, bytes.data(), static_cast<int>(bytes.size()));
}

TEST(MemoryIOContext, WritesGrowTheBufferInWholeKilobytesAndGeometrically) {
  TestProgram program;
  struct Case {
    std::vector<int> writes;
    // The capacity expected after all the writes. In the last case ten doublings take 1024 to
    // 1048576, the first such size that holds 1,000,000 bytes.
    int capacity;
  } cases[] = {
      {{1500}, 3072},       // 1024 + 1 * 1024 + 1024
      {{1024}, 1024},       // fits exactly
      {{1024, 1}, 2048},    // 1024 + 0 + 1024
      {{0}, 1024},
      {{3000, 2000}, 8192},     // doubles where 4096 + 1 * 1024 + 1024 would do
      {std::vector<int>(10000, 100), 1024 << 10},  // 1,000,000 bytes: doubling from 1024
  };
  for (const Case& c : cases) {
    _LibGD_MemoryIOContext adapter;
    libgd_memoryiocontext_initialize(&adapter, program.vm());
    std::string expected;
    for (int n : c.writes) {
      std::string bytes(static_cast<size_t>(n), 'x');
      // This holds for the zero-length write too, where the callback returns 0 without touching
      // the buffer.
      EXPECT_EQ(Put(adapter, bytes), n);
      expected += bytes;
    }
    EXPECT_EQ(adapter.capacity, c.capacity);
    EXPECT_EQ(adapter.written, static_cast<int>(expected.size()));
    TestVariable output;
    libgd_memoryiocontext_release(&adapter, reinterpret_cast<Variable*>(&output));
    EXPECT_EQ(output.value, expected);
    // The buffer went to the variable, so the adapter must no longer point to it.
    EXPECT_EQ(adapter.buffer, nullptr);
  }
}

TEST(MemoryIOContext, SeekPastTheEndExtendsWithZeros) {
  TestProgram program;
  _LibGD_MemoryIOContext adapter;
  libgd_memoryiocontext_initialize(&adapter, program.vm());
  EXPECT_EQ(adapter.io.seek(&adapter.io, -1), 0);
  EXPECT_EQ(adapter.io.seek(&adapter.io, 5000), 1);
  // The seek needs 4096 + 1024 = 5120 bytes, more than the 2048 that doubling would give.
  EXPECT_EQ(adapter.capacity, 5120);
  EXPECT_EQ(adapter.length, 5000);
  EXPECT_EQ(adapter.io.tell(&adapter.io), 5000);
  // The byte lands at offset 5000 and raises length to 5001, still within the 5120 bytes held.
  adapter.io.putC(&adapter.io, 'A');
  EXPECT_EQ(adapter.io.seek(&adapter.io, 2), 1);
  Put(adapter, "bc");
  EXPECT_EQ(adapter.length, 5001);
  // One byte from putC and two from Put; the zeros that the seek added are not writes.
  EXPECT_EQ(adapter.written, 3);
  // Reading back from the start sees the zeros and the written bytes.
  EXPECT_EQ(adapter.io.seek(&adapter.io, 0), 1);
  char buffer[6000];
  EXPECT_EQ(adapter.io.getBuf(&adapter.io, buffer, 6000), 5001);
  // The explicit length is needed because the text begins with zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(std::string(buffer, 5), std::string("\0\0bc\0", 5));
  EXPECT_EQ(buffer[5000], 'A');
  EXPECT_EQ(adapter.io.getC(&adapter.io), -1);
  libgd_memoryiocontext_release(&adapter);
  EXPECT_EQ(adapter.buffer, nullptr);
}

TEST(MemoryIOContext, ABufferNeverGrowsPastTheIntRange) {
  TestProgram program;
  _LibGD_MemoryIOContext adapter;
  libgd_memoryiocontext_initialize(&adapter, program.vm());
  // Nothing is copied or allocated: the sizes alone refuse the write.
  EXPECT_EQ(adapter.io.putBuf(&adapter.io, "", INT_MAX - 100), -1);
  // The rounded request is 2147483648, above the 2147482624 limit, so the seek fails and leaves
  // capacity and position as they were.
  EXPECT_EQ(adapter.io.seek(&adapter.io, INT_MAX - 1), 0);
  EXPECT_EQ(adapter.capacity, 1024);
  EXPECT_EQ(adapter.position, 0);
  // Both fields move together to keep the position within length. From 1000, a write of INT_MAX -
  // 999 bytes is one too many, and is refused before the sum could overflow.
  adapter.position = adapter.length = 1000;
  EXPECT_EQ(adapter.io.putBuf(&adapter.io, "", INT_MAX - 999), -1);
  EXPECT_EQ(adapter.written, 0);
  libgd_memoryiocontext_release(&adapter);
}

TEST(MemoryIOContext, ReadOnlyOverAVariable) {
  TestProgram program;
  TestVariable data("xyz");
  _LibGD_MemoryIOContext adapter;
  libgd_memoryiocontext_initialize(&adapter, program.vm(), reinterpret_cast<Variable*>(&data));
  EXPECT_EQ(adapter.io.getC(&adapter.io), 'x');
  char buffer[8];
  // Only "yz" is left, so a request for 8 bytes delivers 2.
  EXPECT_EQ(adapter.io.getBuf(&adapter.io, buffer, 8), 2);
  EXPECT_EQ(adapter.io.getC(&adapter.io), -1);
  EXPECT_EQ(adapter.io.getBuf(&adapter.io, buffer, 8), 0);
  // Writes and seeks at or past the end are refused without effect.
  EXPECT_EQ(Put(adapter, "no"), 0);
  // Offset 3 equals the length, and a read-only adapter accepts only offsets below it.
  EXPECT_EQ(adapter.io.seek(&adapter.io, 3), 0);
  EXPECT_EQ(adapter.io.seek(&adapter.io, 1), 1);
  EXPECT_EQ(adapter.io.getC(&adapter.io), 'y');
  EXPECT_EQ(data.value, "xyz");
  // Releasing a read-only adapter copies; the variable's bytes are never freed.
  TestVariable copy;
  libgd_memoryiocontext_release(&adapter, reinterpret_cast<Variable*>(&copy));
  EXPECT_EQ(copy.value, "xyz");
  // This does nothing: the bytes still belong to data, and read_only prevents the free.
  libgd_memoryiocontext_release(&adapter);

  // An empty or null value is the end of input at once.
  for (bool null : {false, true}) {
    TestVariable empty;
    empty.null = null;
    // The same adapter is set up again; the initializer clears the position left from the earlier
    // reads.
    libgd_memoryiocontext_initialize(&adapter, program.vm(), reinterpret_cast<Variable*>(&empty));
    EXPECT_EQ(adapter.io.getC(&adapter.io), -1);
    EXPECT_EQ(adapter.io.getBuf(&adapter.io, buffer, 8), 0);
  }
}

TEST(OutputIOContext, WritesToThePageOutput) {
  TestProgram program;
  _LibGD_OutputIOContext adapter;
  libgd_outputiocontext_initialize(&adapter, program.vm());
  EXPECT_EQ(adapter.io.getC, nullptr);
  EXPECT_EQ(adapter.io.getBuf, nullptr);
  EXPECT_EQ(adapter.io.seek, nullptr);
  EXPECT_EQ(adapter.io.tell, nullptr);
  adapter.io.putC(&adapter.io, 'G');
  EXPECT_EQ(adapter.io.putBuf(&adapter.io, "IF", 2), 2);
  EXPECT_EQ(program.output, "GIF");
  // A failed write goes back to libgd as it is and is not counted.
  program.output_fails = true;
  EXPECT_EQ(adapter.io.putBuf(&adapter.io, "89a", 3), -1);
  // Only "G" and "IF" count.
  EXPECT_EQ(adapter.written, 3);
}

TEST(FileIOContext, ReadsWritesAndSeeksThroughTheHost) {
  TestProgram program;
  program.directory[2] = TestDirectory();
  File* file = ztFile_Open(program.vm(), 2, "f.bin", 5, 6);
  // The calls below need an open file, so the test stops here if there is none.
  ASSERT_NE(file, nullptr);
  _LibGD_FileIOContext adapter;
  libgd_fileiocontext_initialize(&adapter, file);
  adapter.io.putC(&adapter.io, 'a');
  EXPECT_EQ(adapter.io.putBuf(&adapter.io, "bcd", 3), 3);
  EXPECT_EQ(adapter.written, 4);
  EXPECT_EQ(adapter.io.tell(&adapter.io), 4);
  EXPECT_EQ(adapter.io.seek(&adapter.io, 1), 1);
  adapter.io.putC(&adapter.io, 'B');
  ztFile_Close(file);
  // The 'B' written after the seek to 1 replaced the 'b'. Closing is the test's job, since the
  // adapter does not own the file.
  EXPECT_EQ(ReadFile(program.directory[2] + "/f.bin"), "aBcd");

  file = ztFile_Open(program.vm(), 2, "f.bin", 5, 1);
  // The adapter still refers to the closed file, so it has to be set up again for the new one.
  libgd_fileiocontext_initialize(&adapter, file);
  char buffer[8];
  EXPECT_EQ(adapter.io.getBuf(&adapter.io, buffer, 8), 4);
  EXPECT_EQ(adapter.io.getC(&adapter.io), -1);
  EXPECT_EQ(adapter.io.seek(&adapter.io, 3), 1);
  EXPECT_EQ(adapter.io.getC(&adapter.io), 'd');
  ztFile_Close(file);
  // The file goes first, because rmdir removes only an empty directory.
  unlink((program.directory[2] + "/f.bin").c_str());
  rmdir(program.directory[2].c_str());
}

}  // namespace
