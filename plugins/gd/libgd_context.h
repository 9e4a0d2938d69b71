#pragma once
// The per-program state of the GD plug-in: the bound system library "GD", the
// addresses of the libgd functions bound so far, and the three handle tables
// that turn libgd pointers into the small integers scripts hold. It lives in
// the host's persistent store, so the plug-in itself keeps no mutable globals.
#include <gd.h>
#include <gdfx.h>

#include "program/host_api/host_api.h"

// Every libgd function the plug-in calls, in slot order.
#define LIBGD_FUNCTIONS(X) \
  X(gdImageCreate) X(gdImageCreateTrueColor) X(gdImageCreateFromPngCtx) \
  X(gdImageCreateFromGifCtx) X(gdImageCreateFromWBMPCtx) X(gdImageCreateFromJpegCtx) \
  X(gdImageCreateFromWebpCtx) X(gdImageCreateFromAvifCtx) X(gdImageCreateFromGdCtx) \
  X(gdImageCreateFromGd2Ctx) X(gdImageCreateFromGd2PartCtx) X(gdImageDestroy) \
  X(gdImageSetPixel) X(gdImageGetPixel) X(gdImageGetTrueColorPixel) X(gdImageAABlend) \
  X(gdImageLine) X(gdImageDashedLine) X(gdImageRectangle) X(gdImageFilledRectangle) \
  X(gdImageSetClip) X(gdImageGetClip) X(gdImageBoundsSafe) X(gdFontCacheSetup) \
  X(gdFontCacheShutdown) X(gdImageStringFT) X(gdFTUseFontConfig) X(gdImagePolygon) \
  X(gdImageOpenPolygon) X(gdImageFilledPolygon) X(gdImageColorAllocate) \
  X(gdImageColorAllocateAlpha) X(gdImageColorClosest) X(gdImageColorClosestAlpha) \
  X(gdImageColorClosestHWB) X(gdImageColorExact) X(gdImageColorExactAlpha) \
  X(gdImageColorResolve) X(gdImageColorResolveAlpha) X(gdImageColorDeallocate) \
  X(gdImageCreatePaletteFromTrueColor) X(gdImageTrueColorToPalette) \
  X(gdImageColorTransparent) X(gdImagePaletteCopy) X(gdImagePngCtx) X(gdImageGifCtx) \
  X(gdImageWBMPCtx) X(gdFree) X(gdImageJpegCtx) X(gdImageWebpCtx) X(gdImageAvifCtx) \
  X(gdImageGifAnimBeginCtx) X(gdImageGifAnimAddCtx) X(gdImageGifAnimEndCtx) \
  X(gdImageFilledArc) X(gdImageArc) X(gdImageEllipse) X(gdImageFilledEllipse) \
  X(gdImageFillToBorder) X(gdImageFill) X(gdImageCopy) X(gdImageCopyMerge) \
  X(gdImageCopyMergeGray) X(gdImageCopyResized) X(gdImageCopyResampled) \
  X(gdImageCopyRotated) X(gdImageSetBrush) X(gdImageSetTile) X(gdImageSetAntiAliased) \
  X(gdImageSetAntiAliasedDontBlend) X(gdImageSetStyle) X(gdImageSetThickness) \
  X(gdImageInterlace) X(gdImageAlphaBlending) X(gdImageSaveAlpha) X(gdImageCompare) \
  X(gdImageSquareToCircle) X(gdImageStringFTCircle) X(gdImageSharpen) X(gdImageCrop) \
  X(gdImageCropAuto) X(gdImageCropThreshold) X(gdVersionString)

enum LibGD_Slot {
#define LIBGD_SLOT_ENUM(name) LIBGD_SLOT_##name,
  LIBGD_FUNCTIONS(LIBGD_SLOT_ENUM)
#undef LIBGD_SLOT_ENUM
  LIBGD_SLOT_COUNT
};

// The libgd name of a slot.
const char* libgd_function_name(int slot);

struct _LibGD_FileIOContext;
struct _LibGD_MemoryIOContext;

// One table of handles: slot i holds the object of handle i; slot 0 is never used.
struct _LibGD_HandleTable {
  void** slots;
  int capacity;  // handles below it are valid; grows by the table's step
  int high_water;
  // Slots allocated, at least capacity: grown by doubling, so that many
  // handles do not copy the table again and again.
  int allocated;
  // The emptied handles up to the high-water mark, as a min-heap: the lowest
  // empty slot is found without scanning the table.
  int* vacant;
  int vacant_count;
  int vacant_allocated;
};

// The roles in which an image uses another: its brush and its tile.
enum LibGD_Role { LIBGD_ROLE_BRUSH, LIBGD_ROLE_TILE, LIBGD_ROLE_COUNT };

// What one image handle uses and who uses it, per role (0 = none): the
// handle it uses, the first image using it, and its neighbours in the list
// of images that use the same one.
struct _LibGD_ImageUse {
  int uses[LIBGD_ROLE_COUNT];
  int first_user[LIBGD_ROLE_COUNT];
  int next_user[LIBGD_ROLE_COUNT];
  int previous_user[LIBGD_ROLE_COUNT];
};

struct _LibGD_Context {
  void* library;
  unsigned char fontconfig;
  unsigned char truecolor;
  _LibGD_HandleTable images;
  _LibGD_HandleTable file_animations;
  _LibGD_HandleTable memory_animations;
  void* functions[LIBGD_SLOT_COUNT];
  // By image handle; made when an image first takes a brush or tile.
  _LibGD_ImageUse* image_uses;
  int image_uses_capacity;
};

// The bound libgd function of a slot, with libgd's own signature.
#define LIBGD_FN(context, name) \
  (reinterpret_cast<decltype(&::name)>((context)->functions[LIBGD_SLOT_##name]))

extern "C" {
// Destructor registered with the context: shuts the font cache down and
// destroys what the program left open.
void libgd_context_cleanup(void* program, void* context);
}

// The cached, stored or newly created context of the program; null (result -1,
// last error set) when it cannot be created.
_LibGD_Context* libgd_load_context(OxelVM* program, void** slot, Variable* result);
// Binds "GD" and sets up a fresh context; 1 on success.
int libgd_initialize_context(OxelVM* program, _LibGD_Context* context, Variable* result);
// Binds one libgd function on first use; 1 when bound.
int libgd_load_function(OxelVM* program, _LibGD_Context* context, int slot, Variable* result);

// Records the last error; sets result to -1 when given.
void libgd_error(OxelVM* program, Variable* result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Records message, a blank and the host's file error text; sets result to -1 when given.
void libgd_file_error(OxelVM* program, Variable* result, const char* message, File* file);

// Registers an object in a handle table and returns its handle.
int libgd_handle_register(OxelVM* program, _LibGD_HandleTable* table, int step, void* object);
// The object of a handle, or null.
void* libgd_handle_lookup(_LibGD_HandleTable* table, int handle);

// Images: register (result = new handle), resolve (null with "Invalid gdImage
// reference" recorded), discard (empties the slot).
void gdImagePtr_to_ztVariable(OxelVM* program, _LibGD_Context* context, gdImagePtr image,
                              Variable* result);
gdImagePtr ztVariable_to_gdImagePtr(OxelVM* program, _LibGD_Context* context, Variable* handle,
                                    Variable* result);
void gdImagePtr_discard(OxelVM* program, _LibGD_Context* context, Variable* handle);
// Records that image handle user now uses image handle used as its brush or tile.
void libgd_image_use(OxelVM* program, _LibGD_Context* context, int role, int user, int used);
// Before an image is destroyed: the images that use it as brush or tile drop
// it, and it leaves the lists of the images it uses.
void libgd_image_forget(_LibGD_Context* context, int handle);

// The same for GIF animations written to files.
void gdGifAnimFileIOContext_to_ztVariable(OxelVM* program, _LibGD_Context* context,
                                          _LibGD_FileIOContext* adapter, Variable* result);
_LibGD_FileIOContext* ztVariable_to_gdGifAnimFileIOContext(OxelVM* program,
                                                           _LibGD_Context* context,
                                                           Variable* handle, Variable* result);
void gdGifAnimFileIOContext_discard(OxelVM* program, _LibGD_Context* context, Variable* handle);

// The same for GIF animations written to memory.
void gdGifAnimMemoryIOContext_to_ztVariable(OxelVM* program, _LibGD_Context* context,
                                            _LibGD_MemoryIOContext* adapter, Variable* result);
_LibGD_MemoryIOContext* ztVariable_to_gdGifAnimMemoryIOContext(OxelVM* program,
                                                               _LibGD_Context* context,
                                                               Variable* handle,
                                                               Variable* result);
void gdGifAnimMemoryIOContext_discard(OxelVM* program, _LibGD_Context* context,
                                      Variable* handle);

// The steps every entry point starts with: the release call returns at once,
// the context is loaded, and the built-in's libgd function is bound.
#define LIBGD_PREAMBLE_CONTEXT() \
  if (!program) return; \
  _LibGD_Context* context = libgd_load_context(program, instance_data, result); \
  if (!context) return

#define LIBGD_PREAMBLE(name) \
  LIBGD_PREAMBLE_CONTEXT(); \
  if (!libgd_load_function(program, context, LIBGD_SLOT_##name, result)) return

// Argument i of the call.
#define LIBGD_PARAM(i) ztVariableHash_Index(parameters, (i))

// The signature of every entry point.
#define LIBGD_EXPORT __attribute__((visibility("default")))
#define LIBGD_BUILTIN(name) \
  extern "C" LIBGD_EXPORT void bi_##name( \
      OxelVM* program, [[maybe_unused]] VariableHash* parameters, Variable* result, \
      [[maybe_unused]] void** instance_data)
