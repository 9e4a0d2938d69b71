// The gdIOCtx adapters: every callback routes to the host or to a pool buffer.
#include "plugins/gd/libgd_io_context.h"

#include <limits.h>
#include <string.h>

namespace {

const int kBlock = 1024;

// Each adapter struct begins with its gdIOCtx, so the pointer libgd passes back is also the
// address of the adapter. The casts here rely on io staying the first member.
_LibGD_FileIOContext* file_of(gdIOCtxPtr io) { return reinterpret_cast<_LibGD_FileIOContext*>(io); }
_LibGD_MemoryIOContext* memory_of(gdIOCtxPtr io) {
  return reinterpret_cast<_LibGD_MemoryIOContext*>(io);
}
_LibGD_OutputIOContext* output_of(gdIOCtxPtr io) {
  return reinterpret_cast<_LibGD_OutputIOContext*>(io);
}

// The adapter's storage belongs to whoever declared it, so libgd's request to free the context
// does nothing. Buffers go through the release functions instead.
void no_free(gdIOCtxPtr) {}

int file_get_buf(gdIOCtxPtr io, void* buffer, int wanted) {
  return ztFile_Read(file_of(io)->file, static_cast<char*>(buffer), wanted);
}

int file_get_c(gdIOCtxPtr io) {
  // An unsigned byte keeps 0xFF distinct from the end of input: it comes back as 255, while a read
  // that does not deliver exactly one byte gives -1.
  unsigned char byte = 0;
  if (ztFile_Read(file_of(io)->file, reinterpret_cast<char*>(&byte), 1) != 1) return -1;
  return byte;
}

int file_put_buf(gdIOCtxPtr io, const void* bytes, int count) {
  _LibGD_FileIOContext* adapter = file_of(io);
  int r = ztFile_Write(adapter->file, static_cast<const char*>(bytes), count);
  // A negative result is a failure, passed back unchanged and kept out of the count. Overwritten
  // bytes count again, so written is not the file's size.
  if (r >= 0) adapter->written += r;
  return r;
}

void file_put_c(gdIOCtxPtr io, int c) {
  unsigned char byte = static_cast<unsigned char>(c);
  file_put_buf(io, &byte, 1);
}

int file_seek(gdIOCtxPtr io, const int offset) {
  // libgd expects 1 or 0 rather than a position, so the seek succeeds only when the host reports
  // exactly the requested offset.
  return ztFile_Seek(file_of(io)->file, offset) == offset ? 1 : 0;
}

long file_tell(gdIOCtxPtr io) { return ztFile_Tell(file_of(io)->file); }

// Grows a writable buffer to at least at_least bytes (a multiple of 1024),
// keeping the data and zeroing the rest. It at least doubles, so that an
// image written in small pieces copies each byte a bounded number of times;
// false when the buffer would pass the int range.
bool memory_grow(_LibGD_MemoryIOContext* adapter, long long at_least) {
  // The largest multiple of 1024 within the int range, 2147482624. The sizes are computed as long
  // long, so that doubling cannot overflow before the limit is applied.
  const long long largest = INT_MAX / kBlock * kBlock;
  if (at_least > largest) return false;
  // With 4096 bytes held and 6144 asked for, doubling wins and gives 8192; with 1024 held and 4096
  // asked for, the request wins.
  long long capacity = 2LL * adapter->capacity;
  if (capacity < at_least) capacity = at_least;
  if (capacity > largest) capacity = largest;
  auto* buffer = static_cast<unsigned char*>(
      ztProgram_Allocate(adapter->program, static_cast<size_t>(capacity)));
  if (adapter->buffer) memcpy(buffer, adapter->buffer, static_cast<size_t>(adapter->capacity));
  // A seek can later turn these bytes into data without writing them, so they must already be
  // zero.
  memset(buffer + adapter->capacity, 0, static_cast<size_t>(capacity - adapter->capacity));
  ztProgram_Free(adapter->program, adapter->buffer);
  adapter->buffer = buffer;
  adapter->capacity = static_cast<int>(capacity);
  return true;
}

int memory_get_c(gdIOCtxPtr io) {
  _LibGD_MemoryIOContext* adapter = memory_of(io);
  if (adapter->position >= adapter->length) return -1;
  return adapter->buffer[adapter->position++];
}

int memory_get_buf(gdIOCtxPtr io, void* buffer, int wanted) {
  _LibGD_MemoryIOContext* adapter = memory_of(io);
  if (wanted <= 0) return 0;
  int count = wanted;
  // The position stays at or below length, since writes and seeks raise length with it. The
  // remainder is therefore never negative, and a read at the end returns 0.
  if (count > adapter->length - adapter->position) count = adapter->length - adapter->position;
  if (count > 0) memcpy(buffer, adapter->buffer + adapter->position, static_cast<size_t>(count));
  adapter->position += count;
  return count;
}

int memory_put_buf(gdIOCtxPtr io, const void* bytes, int count) {
  _LibGD_MemoryIOContext* adapter = memory_of(io);
  if (adapter->read_only || count <= 0) return 0;
  // A buffer past the int range cannot be handed to a variable: such a write fails.
  if (count > INT_MAX - adapter->position) return -1;
  // The position never exceeds capacity, so the whole kilobytes in count plus one more are enough:
  // 1500 bytes at capacity 1024 ask for 1024 + 1024 + 1024 = 3072. A write that exactly fills the
  // buffer does not grow it.
  if (adapter->position + count > adapter->capacity &&
      !memory_grow(adapter, static_cast<long long>(adapter->capacity) + (count / kBlock) * kBlock + kBlock))
    return -1;
  memcpy(adapter->buffer + adapter->position, bytes, static_cast<size_t>(count));
  adapter->position += count;
  // Overwriting earlier bytes leaves length alone, while written still counts them.
  if (adapter->position > adapter->length) adapter->length = adapter->position;
  adapter->written += count;
  return count;
}

void memory_put_c(gdIOCtxPtr io, int c) {
  unsigned char byte = static_cast<unsigned char>(c);
  memory_put_buf(io, &byte, 1);
}

int memory_seek(gdIOCtxPtr io, const int offset) {
  _LibGD_MemoryIOContext* adapter = memory_of(io);
  if (offset < 0) return 0;
  // The test is against capacity, not length. A writable adapter may move past its data within the
  // buffer, but a read-only one has both equal, so even a seek to its exact end is refused.
  if (offset >= adapter->capacity) {
    if (adapter->read_only) return 0;
    // Rounding down and adding a kilobyte leaves capacity above the offset: 5000 asks for 4096 +
    // 1024 = 5120.
    if (!memory_grow(adapter, static_cast<long long>(offset / kBlock) * kBlock + kBlock)) return 0;
  }
  // The skipped gap becomes data and reads as zeros.
  if (offset > adapter->length) adapter->length = offset;
  adapter->position = offset;
  return 1;
}

long memory_tell(gdIOCtxPtr io) { return memory_of(io)->position; }

int output_put_buf(gdIOCtxPtr io, const void* bytes, int count) {
  _LibGD_OutputIOContext* adapter = output_of(io);
  int r = ztProgram_Output(adapter->program, static_cast<const char*>(bytes), count);
  // As with files, a failed write is returned as it is and not counted.
  if (r >= 0) adapter->written += r;
  return r;
}

void output_put_c(gdIOCtxPtr io, int c) {
  unsigned char byte = static_cast<unsigned char>(c);
  output_put_buf(io, &byte, 1);
}

void memory_callbacks(_LibGD_MemoryIOContext* adapter, OxelVM* program) {
  // Clearing comes first: it resets the position, the lengths and read_only, which the two
  // initializers then build on.
  memset(adapter, 0, sizeof(*adapter));
  adapter->io.getC = memory_get_c;
  adapter->io.getBuf = memory_get_buf;
  adapter->io.putC = memory_put_c;
  adapter->io.putBuf = memory_put_buf;
  adapter->io.seek = memory_seek;
  adapter->io.tell = memory_tell;
  adapter->io.gd_free = no_free;
  adapter->program = program;
}

}  // namespace

void libgd_fileiocontext_initialize(_LibGD_FileIOContext* adapter, File* file) {
  memset(adapter, 0, sizeof(*adapter));
  adapter->io.getC = file_get_c;
  adapter->io.getBuf = file_get_buf;
  adapter->io.putC = file_put_c;
  adapter->io.putBuf = file_put_buf;
  adapter->io.seek = file_seek;
  adapter->io.tell = file_tell;
  adapter->io.gd_free = no_free;
  adapter->file = file;
}

void libgd_memoryiocontext_initialize(_LibGD_MemoryIOContext* adapter, OxelVM* program) {
  memory_callbacks(adapter, program);
  adapter->buffer = static_cast<unsigned char*>(ztProgram_Allocate(program, kBlock));
  memset(adapter->buffer, 0, kBlock);
  adapter->capacity = kBlock;
}

void libgd_memoryiocontext_initialize(_LibGD_MemoryIOContext* adapter, OxelVM* program,
                                      Variable* variable) {
  memory_callbacks(adapter, program);
  // This flag makes writes and growth refuse, which is what permits the const_cast below. It also
  // keeps the release functions from freeing bytes that belong to the variable.
  adapter->read_only = 1;
  int length = 0;
  const char* bytes = ztVariable_Value(variable, &length);
  // With a null value both sizes become 0, so reads end before the buffer pointer is used.
  if (!bytes || length < 0) length = 0;
  adapter->buffer = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes));
  adapter->capacity = length;
  adapter->length = length;
}

void libgd_memoryiocontext_release(_LibGD_MemoryIOContext* adapter) {
  if (adapter->buffer && !adapter->read_only) {
    ztProgram_Free(adapter->program, adapter->buffer);
    // Clearing the pointer means a second release finds nothing to free.
    adapter->buffer = nullptr;
  }
}

void libgd_memoryiocontext_release(_LibGD_MemoryIOContext* adapter, Variable* variable) {
  if (adapter->read_only) {
    ztVariable_SetValue(variable, reinterpret_cast<const char*>(adapter->buffer), adapter->length);
    return;
  }
  ztVariable_SetValue_Nocopy(variable, reinterpret_cast<char*>(adapter->buffer), adapter->length,
                             adapter->capacity);
  // The variable now owns the buffer, so a later plain release must not free it.
  adapter->buffer = nullptr;
}

void libgd_outputiocontext_initialize(_LibGD_OutputIOContext* adapter, OxelVM* program) {
  // The read, seek and tell slots stay null from this clearing, so the adapter suits only code
  // that writes straight through.
  memset(adapter, 0, sizeof(*adapter));
  adapter->io.putC = output_put_c;
  adapter->io.putBuf = output_put_buf;
  adapter->io.gd_free = no_free;
  adapter->program = program;
}
