#pragma once
// The three gdIOCtx adapters through which libgd reads and writes: a host
// file, a growable pool buffer (or, read-only, a variable's own bytes), and
// the running program's page output.
#include <gd.h>
#include <gd_io.h>

#include "program/host_api/host_api.h"

struct _LibGD_FileIOContext {
  gdIOCtx io;
  File* file;  // not owned
  int written;
};

struct _LibGD_MemoryIOContext {
  gdIOCtx io;
  OxelVM* program;
  unsigned char read_only;
  unsigned char* buffer;
  int capacity;
  int length;
  int position;
  int written;
};

struct _LibGD_OutputIOContext {
  gdIOCtx io;
  OxelVM* program;
  int written;
};

// Sets up a file adapter over an open host file.
void libgd_fileiocontext_initialize(_LibGD_FileIOContext* adapter, File* file);
// Sets up a writable memory adapter with 1024 zero bytes of pool memory.
void libgd_memoryiocontext_initialize(_LibGD_MemoryIOContext* adapter, OxelVM* program);
// Sets up a read-only memory adapter over the variable's own bytes.
void libgd_memoryiocontext_initialize(_LibGD_MemoryIOContext* adapter, OxelVM* program,
                                      Variable* variable);
// Frees a writable adapter's buffer.
void libgd_memoryiocontext_release(_LibGD_MemoryIOContext* adapter);
// Hands the data to the variable: a writable adapter's buffer becomes the
// variable's own; a read-only adapter's bytes are copied.
void libgd_memoryiocontext_release(_LibGD_MemoryIOContext* adapter, Variable* variable);
// Sets up a write-only adapter over the program's output.
void libgd_outputiocontext_initialize(_LibGD_OutputIOContext* adapter, OxelVM* program);
