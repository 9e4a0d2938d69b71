// Built-ins that bring images in and out of a program: creating, reading from
// files and memory, destroying, writing to files, memory and the page output,
// and GIF animations written frame by frame.
#include "plugins/gd/libgd_converters.h"
#include "plugins/gd/libgd_function_table.h"
#include "plugins/gd/libgd_io_context.h"

namespace {

// Open modes handed to ztFile_Open. open_file also compares its mode with kOpenRead to pick the
// error text, so a failed open in another mode is reported as an output file that could not be
// created.
const int kOpenRead = 1;
const int kOpenWrite = 6;
const char kAvifUnsupported[] = "The AVIF file type is not supported";

// Registers a new image (result: its handle), or sets the result to 0 when
// libgd gave none.
void register_or_zero(OxelVM* program, _LibGD_Context* context, gdImagePtr image,
                      Variable* result) {
  // No error is recorded for a missing image. A program can therefore tell data that gave no image
  // (0) from a file that did not open, where libgd_file_error sets the result instead.
  if (image)
    gdImagePtr_to_ztVariable(program, context, image, result);
  else
    ztVariable_SetValue_Integer(result, 0);
}

// Opens a host file by the name and location variables; null with the error
// recorded when the host cannot. The name copy is left to the caller.
File* open_file(OxelVM* program, Variable* filename, Variable* location, int mode,
                Variable* result, char** name, int* length, int* code) {
  *length = 0;
  *name = ztVariable_Value_NS(filename, length);
  *code = libgd_file_location(location);
  // The name, its length and the location code go back through pointers because write_file needs
  // all three again to delete the file. *name is set before the open, so the caller has a copy to
  // free even when this returns null.
  File* file = ztFile_Open(program, *code, *name, *length, mode);
  // The result and the error text are settled here, so callers only clean up and return when they
  // get null.
  if (!file)
    libgd_file_error(program, result,
                     mode == kOpenRead ? "Unable to open input file:"
                                       : "Unable to create output file:",
                     nullptr);
  return file;
}

// Read is anything that takes a gdIOCtxPtr and returns a gdImagePtr: a libgd function pointer as
// it stands, or a lambda that adds arguments, as the Gd2Part readers use.
template <class Read>
void read_file(OxelVM* program, _LibGD_Context* context, Variable* filename, Variable* location,
               Variable* result, Read read) {
  char* name;
  int length, code;
  File* file = open_file(program, filename, location, kOpenRead, result, &name, &length, &code);
  // Freed ahead of the null check so that both paths release it; nothing after the open needs the
  // name.
  ztProgram_Free(program, name);
  if (!file) return;
  _LibGD_FileIOContext adapter;
  libgd_fileiocontext_initialize(&adapter, file);
  gdImagePtr image = read(&adapter.io);
  // The decoded image no longer depends on the file once read returns, so the file is closed
  // before registration, and also when read gave no image.
  ztFile_Close(file);
  register_or_zero(program, context, image, result);
}

// Same contract for read as in read_file, but the bytes come from data. There is no open step that
// can fail, so an undecodable variable simply ends as result 0 in register_or_zero.
template <class Read>
void read_memory(OxelVM* program, _LibGD_Context* context, Variable* data, Variable* result,
                 Read read) {
  _LibGD_MemoryIOContext adapter;
  libgd_memoryiocontext_initialize(&adapter, program, data);
  register_or_zero(program, context, read(&adapter.io), result);
}

// Writes through a file adapter over a new file. For AVIF a write of nothing
// means the installed libgd cannot encode it: the empty file is removed.
template <class Write>
void write_file(OxelVM* program, Variable* filename, Variable* location, Variable* result,
                bool avif, Write write) {
  char* name;
  int length, code;
  File* file = open_file(program, filename, location, kOpenWrite, result, &name, &length, &code);
  // open_file has already set the result and recorded the error; only the name copy is left to
  // release.
  if (!file) {
    ztProgram_Free(program, name);
    return;
  }
  _LibGD_FileIOContext adapter;
  libgd_fileiocontext_initialize(&adapter, file);
  write(&adapter.io);
  ztFile_Close(file);
  // The count is taken from the adapter, so a host that accepts no bytes ends here just like a
  // libgd without an encoder. The file is closed before it is deleted, and the delete needs the
  // same code, name and length as the open, which is why the name is freed last.
  if (avif && adapter.written == 0) {
    ztFile_Delete(program, code, name, length);
    libgd_error(program, result, "%s", kAvifUnsupported);
  }
  ztProgram_Free(program, name);
}

// Encodes into the adapter first and hands the bytes to output afterwards, so release has to
// follow write. Release runs whether or not anything was written, and adapter.written is still
// read after it. On success the result is left as it was.
template <class Write>
void write_memory(OxelVM* program, Variable* output, Variable* result, bool avif, Write write) {
  _LibGD_MemoryIOContext adapter;
  libgd_memoryiocontext_initialize(&adapter, program);
  write(&adapter.io);
  libgd_memoryiocontext_release(&adapter, output);
  if (avif && adapter.written == 0) libgd_error(program, result, "%s", kAvifUnsupported);
}

// Page output has no file to close or remove and no buffer to hand over, so an AVIF write of
// nothing needs only the error.
template <class Write>
void write_output(OxelVM* program, Variable* result, bool avif, Write write) {
  _LibGD_OutputIOContext adapter;
  libgd_outputiocontext_initialize(&adapter, program);
  write(&adapter.io);
  if (avif && adapter.written == 0) libgd_error(program, result, "%s", kAvifUnsupported);
}

}  // namespace

// Sizes that libgd refuses, such as -1 x 10, give no image and so the result 0 with no error
// recorded.
LIBGD_BUILTIN(gdImageCreate) {
  LIBGD_PREAMBLE(gdImageCreate);
  Variable* sx = LIBGD_PARAM(0);
  Variable* sy = LIBGD_PARAM(1);
  register_or_zero(program, context,
                   LIBGD_FN(context, gdImageCreate)(ztVariable_Value_Integer(sx),
                                                    ztVariable_Value_Integer(sy)),
                   result);
}

LIBGD_BUILTIN(gdImageCreateTrueColor) {
  LIBGD_PREAMBLE(gdImageCreateTrueColor);
  Variable* sx = LIBGD_PARAM(0);
  Variable* sy = LIBGD_PARAM(1);
  register_or_zero(program, context,
                   LIBGD_FN(context, gdImageCreateTrueColor)(ztVariable_Value_Integer(sx),
                                                             ztVariable_Value_Integer(sy)),
                   result);
}

// Defines two built-ins for a format. With gdImageCreateFromPng and gdImageCreateFromPngCtx it
// makes gdImageCreateFromPng, taking filename and location, and gdImageCreateFromPngMem, taking
// data. The reader is passed on bare, so it must take just the io and return an image; a reader
// with more arguments has to be written out, as for Gd2Part.
#define LIBGD_READERS(name, reader) \
  LIBGD_BUILTIN(name) { \
    LIBGD_PREAMBLE(reader); \
    Variable* filename = LIBGD_PARAM(0); \
    Variable* location = LIBGD_PARAM(1); \
    read_file(program, context, filename, location, result, LIBGD_FN(context, reader)); \
  } \
  LIBGD_BUILTIN(name##Mem) { \
    LIBGD_PREAMBLE(reader); \
    Variable* data = LIBGD_PARAM(0); \
    read_memory(program, context, data, result, LIBGD_FN(context, reader)); \
  }

// The built-in that is called decides the format. Neither the file's extension nor its content is
// used to choose a reader.
LIBGD_READERS(gdImageCreateFromPng, gdImageCreateFromPngCtx)
LIBGD_READERS(gdImageCreateFromGif, gdImageCreateFromGifCtx)
LIBGD_READERS(gdImageCreateFromWBMP, gdImageCreateFromWBMPCtx)
LIBGD_READERS(gdImageCreateFromJpeg, gdImageCreateFromJpegCtx)
LIBGD_READERS(gdImageCreateFromWebp, gdImageCreateFromWebpCtx)
LIBGD_READERS(gdImageCreateFromAvif, gdImageCreateFromAvifCtx)
LIBGD_READERS(gdImageCreateFromGd, gdImageCreateFromGdCtx)
LIBGD_READERS(gdImageCreateFromGd2, gdImageCreateFromGd2Ctx)

LIBGD_BUILTIN(gdImageCreateFromGd2Part) {
  // The region follows the two file parameters in the table: x and y of its corner at 2 and 3,
  // width and height at 4 and 5.
  LIBGD_PREAMBLE(gdImageCreateFromGd2PartCtx);
  Variable* filename = LIBGD_PARAM(0);
  Variable* location = LIBGD_PARAM(1);
  Variable* srcx = LIBGD_PARAM(2);
  Variable* srcy = LIBGD_PARAM(3);
  Variable* w = LIBGD_PARAM(4);
  Variable* h = LIBGD_PARAM(5);
  auto read = LIBGD_FN(context, gdImageCreateFromGd2PartCtx);
  // Capturing by reference is sound because read_file calls the lambda before it returns and does
  // not keep it.
  read_file(program, context, filename, location, result, [&](gdIOCtxPtr io) {
    return read(io, ztVariable_Value_Integer(srcx), ztVariable_Value_Integer(srcy),
                ztVariable_Value_Integer(w), ztVariable_Value_Integer(h));
  });
}

// One data variable replaces filename and location, so the region sits one position earlier than
// in the file form: srcx is parameter 1 here and 2 there.
LIBGD_BUILTIN(gdImageCreateFromGd2PartMem) {
  LIBGD_PREAMBLE(gdImageCreateFromGd2PartCtx);
  Variable* data = LIBGD_PARAM(0);
  Variable* srcx = LIBGD_PARAM(1);
  Variable* srcy = LIBGD_PARAM(2);
  Variable* w = LIBGD_PARAM(3);
  Variable* h = LIBGD_PARAM(4);
  auto read = LIBGD_FN(context, gdImageCreateFromGd2PartCtx);
  read_memory(program, context, data, result, [&](gdIOCtxPtr io) {
    return read(io, ztVariable_Value_Integer(srcx), ztVariable_Value_Integer(srcy),
                ztVariable_Value_Integer(w), ztVariable_Value_Integer(h));
  });
}

// Ends an image in a fixed order: detach it from the images that use it, free it in libgd, then
// give up its handle. The lookup comes first, so a handle that does not resolve frees nothing.
LIBGD_BUILTIN(gdImageDestroy) {
  LIBGD_PREAMBLE(gdImageDestroy);
  Variable* im = LIBGD_PARAM(0);
  gdImagePtr image = ztVariable_to_gdImagePtr(program, context, im, result);
  if (!image) return;
  // Other images may hold this one as their brush or tile through a plain pointer. Those pointers
  // are cleared while the image and its handle still exist; without this step a later line drawn
  // with the brush would read freed memory.
  libgd_image_forget(context, ztVariable_Value_Integer(im));
  LIBGD_FN(context, gdImageDestroy)(image);
  // From here on the handle no longer resolves, so destroying it a second time stops at the null
  // check above.
  gdImagePtr_discard(program, context, im);
}

// The three writers of a format: to a file, into a variable, to the page
// output. The *_PARAMS name each writer's parameters in table order; CALL is
// the libgd call on the image and the adapter io.
#define LIBGD_WRITERS(name, writer, avif, FILE_PARAMS, MEM_PARAMS, OUT_PARAMS, CALL) \
  LIBGD_BUILTIN(name) { \
    LIBGD_PREAMBLE(writer); \
    FILE_PARAMS \
    gdImagePtr image = ztVariable_to_gdImagePtr(program, context, im, result); \
    if (!image) return; \
    auto write = LIBGD_FN(context, writer); \
    write_file(program, filename, location, result, avif, [&](gdIOCtxPtr io) { CALL; }); \
  } \
  LIBGD_BUILTIN(name##Mem) { \
    LIBGD_PREAMBLE(writer); \
    MEM_PARAMS \
    gdImagePtr image = ztVariable_to_gdImagePtr(program, context, im, result); \
    if (!image) return; \
    auto write = LIBGD_FN(context, writer); \
    write_memory(program, output, result, avif, [&](gdIOCtxPtr io) { CALL; }); \
  } \
  LIBGD_BUILTIN(name##Output) { \
    LIBGD_PREAMBLE(writer); \
    OUT_PARAMS \
    gdImagePtr image = ztVariable_to_gdImagePtr(program, context, im, result); \
    if (!image) return; \
    auto write = LIBGD_FN(context, writer); \
    write_output(program, result, avif, [&](gdIOCtxPtr io) { CALL; }); \
  }

// The semicolon belongs to the macro, so declarations can stand side by side, as in P(im, 0)
// P(filename, 1), and travel as a single argument of LIBGD_WRITERS; commas inside the parentheses
// do not split it.
#define P(name, i) Variable* name = LIBGD_PARAM(i);
// Inside a CALL this is evaluated in the lambda, so the conversion happens when the write runs,
// after the target has been set up.
#define INT(name) ztVariable_Value_Integer(name)

// CALL expands inside the generated built-ins and may use image, write, io and the names its lists
// declare. Each list must declare im, the file list also filename and location, and the memory
// list output. Positions differ by target: the JPEG quality is parameter 3 for a file, 2 for
// memory and 1 for page output. The image is resolved before the target is touched, so a bad
// handle creates no file. Only AVIF passes true, which turns on the check for a write of nothing.
LIBGD_WRITERS(gdImagePng, gdImagePngCtx, false,
              P(im, 0) P(filename, 1) P(location, 2),
              P(im, 0) P(output, 1),
              P(im, 0),
              write(image, io))
LIBGD_WRITERS(gdImageGif, gdImageGifCtx, false,
              P(im, 0) P(filename, 1) P(location, 2),
              P(im, 0) P(output, 1),
              P(im, 0),
              write(image, io))
LIBGD_WRITERS(gdImageWBMP, gdImageWBMPCtx, false,
              P(im, 0) P(fg, 1) P(filename, 2) P(location, 3),
              P(im, 0) P(fg, 1) P(output, 2),
              P(im, 0) P(fg, 1),
              write(image, ztVariable_to_gdColor(fg), io))
LIBGD_WRITERS(gdImageJpeg, gdImageJpegCtx, false,
              P(im, 0) P(filename, 1) P(location, 2) P(quality, 3),
              P(im, 0) P(output, 1) P(quality, 2),
              P(im, 0) P(quality, 1),
              write(image, io, INT(quality)))
LIBGD_WRITERS(gdImageWebp, gdImageWebpCtx, false,
              P(im, 0) P(filename, 1) P(location, 2) P(quality, 3),
              P(im, 0) P(output, 1) P(quality, 2),
              P(im, 0) P(quality, 1),
              write(image, io, INT(quality)))
LIBGD_WRITERS(gdImageAvif, gdImageAvifCtx, true,
              P(im, 0) P(filename, 1) P(location, 2) P(quality, 3) P(speed, 4),
              P(im, 0) P(output, 1) P(quality, 2) P(speed, 3),
              P(im, 0) P(quality, 1) P(speed, 2),
              write(image, io, INT(quality), INT(speed)))

LIBGD_BUILTIN(gdImageGifAnimBegin) {
  // Starts an animation whose file stays open between calls. The result is a handle that
  // gdImageGifAnimAdd takes for each frame and gdImageGifAnimEnd takes to close the file.
  LIBGD_PREAMBLE(gdImageGifAnimBeginCtx);
  P(im, 0) P(filename, 1) P(location, 2) P(global_cm, 3) P(loops, 4)
  gdImagePtr image = ztVariable_to_gdImagePtr(program, context, im, result);
  if (!image) return;
  char* name;
  int length, code;
  File* file = open_file(program, filename, location, kOpenWrite, result, &name, &length, &code);
  ztProgram_Free(program, name);
  if (!file) return;
  // Allocated rather than local because the adapter must outlive this call: later frames write
  // through its io member until gdImageGifAnimEnd frees it.
  auto* adapter =
      static_cast<_LibGD_FileIOContext*>(ztProgram_Allocate(program, sizeof(_LibGD_FileIOContext)));
  libgd_fileiocontext_initialize(adapter, file);
  LIBGD_FN(context, gdImageGifAnimBeginCtx)(image, &adapter->io, INT(global_cm), INT(loops));
  gdGifAnimFileIOContext_to_ztVariable(program, context, adapter, result);
}

// Takes no output variable. The bytes gather in the allocated adapter and reach a variable only in
// gdImageGifAnimEndMem, so the handle given here belongs with the Mem built-ins.
LIBGD_BUILTIN(gdImageGifAnimBeginMem) {
  LIBGD_PREAMBLE(gdImageGifAnimBeginCtx);
  P(im, 0) P(global_cm, 1) P(loops, 2)
  gdImagePtr image = ztVariable_to_gdImagePtr(program, context, im, result);
  if (!image) return;
  auto* adapter = static_cast<_LibGD_MemoryIOContext*>(
      ztProgram_Allocate(program, sizeof(_LibGD_MemoryIOContext)));
  libgd_memoryiocontext_initialize(adapter, program);
  LIBGD_FN(context, gdImageGifAnimBeginCtx)(image, &adapter->io, INT(global_cm), INT(loops));
  gdGifAnimMemoryIOContext_to_ztVariable(program, context, adapter, result);
}

// Returns no handle and leaves the result as it was. Each of the three output built-ins sets up
// its own short-lived adapter, so nothing links them, and calling begin, add and end in that order
// is up to the program.
LIBGD_BUILTIN(gdImageGifAnimBeginOutput) {
  LIBGD_PREAMBLE(gdImageGifAnimBeginCtx);
  P(im, 0) P(global_cm, 1) P(loops, 2)
  gdImagePtr image = ztVariable_to_gdImagePtr(program, context, im, result);
  if (!image) return;
  _LibGD_OutputIOContext adapter;
  libgd_outputiocontext_initialize(&adapter, program);
  LIBGD_FN(context, gdImageGifAnimBeginCtx)(image, &adapter.io, INT(global_cm), INT(loops));
}

namespace {

// Adds one frame; previm that does not resolve means no previous image.
void add_frame(OxelVM* program, _LibGD_Context* context, gdImagePtr image, gdIOCtxPtr io,
               Variable* local_cm, Variable* left, Variable* top, Variable* delay,
               Variable* disposal, Variable* previm) {
  // With a null result argument a failed lookup does not turn the built-in's result into an error,
  // though the error text is still recorded. A null previous makes libgd write the frame without
  // comparing it with an earlier one.
  gdImagePtr previous = ztVariable_to_gdImagePtr(program, context, previm, nullptr);
  int method = ztVariable_to_gdDisposal(disposal);
  LIBGD_FN(context, gdImageGifAnimAddCtx)(image, io, INT(local_cm), INT(left), INT(top),
                                          INT(delay), method, previous);
}

}  // namespace

// Resolves the image and then the animation; if either fails, the result carries the error and no
// frame is written. Otherwise the result is left untouched.
LIBGD_BUILTIN(gdImageGifAnimAdd) {
  LIBGD_PREAMBLE(gdImageGifAnimAddCtx);
  P(im, 0) P(out, 1) P(local_cm, 2) P(left, 3) P(top, 4) P(delay, 5) P(disposal, 6) P(previm, 7)
  gdImagePtr image = ztVariable_to_gdImagePtr(program, context, im, result);
  if (!image) return;
  _LibGD_FileIOContext* adapter = ztVariable_to_gdGifAnimFileIOContext(program, context, out, result);
  if (!adapter) return;
  add_frame(program, context, image, &adapter->io, local_cm, left, top, delay, disposal, previm);
}

// Has the same parameter positions as gdImageGifAnimAdd, but ctx has to be a handle from
// gdImageGifAnimBeginMem.
LIBGD_BUILTIN(gdImageGifAnimAddMem) {
  LIBGD_PREAMBLE(gdImageGifAnimAddCtx);
  P(im, 0) P(ctx, 1) P(local_cm, 2) P(left, 3) P(top, 4) P(delay, 5) P(disposal, 6) P(previm, 7)
  gdImagePtr image = ztVariable_to_gdImagePtr(program, context, im, result);
  if (!image) return;
  _LibGD_MemoryIOContext* adapter =
      ztVariable_to_gdGifAnimMemoryIOContext(program, context, ctx, result);
  if (!adapter) return;
  add_frame(program, context, image, &adapter->io, local_cm, left, top, delay, disposal, previm);
}

// Without an animation handle everything after im moves one position down: local_cm is parameter 1
// here and 2 in the other two forms.
LIBGD_BUILTIN(gdImageGifAnimAddOutput) {
  LIBGD_PREAMBLE(gdImageGifAnimAddCtx);
  P(im, 0) P(local_cm, 1) P(left, 2) P(top, 3) P(delay, 4) P(disposal, 5) P(previm, 6)
  gdImagePtr image = ztVariable_to_gdImagePtr(program, context, im, result);
  if (!image) return;
  _LibGD_OutputIOContext adapter;
  libgd_outputiocontext_initialize(&adapter, program);
  add_frame(program, context, image, &adapter.io, local_cm, left, top, delay, disposal, previm);
}

// Writes the GIF trailer, gives up the handle, then closes the file and frees the adapter. The
// handle goes before the memory, so it never refers to a freed adapter, and ending the same
// animation twice fails at the lookup.
LIBGD_BUILTIN(gdImageGifAnimEnd) {
  LIBGD_PREAMBLE(gdImageGifAnimEndCtx);
  P(out, 0)
  _LibGD_FileIOContext* adapter = ztVariable_to_gdGifAnimFileIOContext(program, context, out, result);
  if (!adapter) return;
  LIBGD_FN(context, gdImageGifAnimEndCtx)(&adapter->io);
  gdGifAnimFileIOContext_discard(program, context, out);
  // The pointer fetched above outlives its handle. The file is closed first because the adapter
  // holds the only reference to it used here.
  ztFile_Close(adapter->file);
  ztProgram_Free(program, adapter);
}

LIBGD_BUILTIN(gdImageGifAnimEndMem) {
  LIBGD_PREAMBLE(gdImageGifAnimEndCtx);
  P(ctx, 0) P(output, 1)
  _LibGD_MemoryIOContext* adapter =
      ztVariable_to_gdGifAnimMemoryIOContext(program, context, ctx, result);
  if (!adapter) return;
  LIBGD_FN(context, gdImageGifAnimEndCtx)(&adapter->io);
  gdGifAnimMemoryIOContext_discard(program, context, ctx);
  // Must come after the trailer has been written, or output would lack the end of the GIF, and
  // before the adapter that holds the bytes is freed.
  libgd_memoryiocontext_release(adapter, output);
  ztProgram_Free(program, adapter);
}

// Needs no parameters, since the trailer does not depend on the image or the frames before it.
LIBGD_BUILTIN(gdImageGifAnimEndOutput) {
  LIBGD_PREAMBLE(gdImageGifAnimEndCtx);
  _LibGD_OutputIOContext adapter;
  libgd_outputiocontext_initialize(&adapter, program);
  LIBGD_FN(context, gdImageGifAnimEndCtx)(&adapter.io);
}
