// The GD context: creation, binding of libgd functions, the handle tables and
// the last-error store.
#include "plugins/gd/libgd_context.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "plugins/gd/libgd_io_context.h"

namespace {

const char kContextKey[] = "Oxel-LibGD";
// The lengths of both keys leave out the terminating zero and must be changed along with the text.
const int kContextKeyLength = 10;
const char kErrorKey[] = "Oxel-LIBGD-Error";
const int kErrorKeyLength = 16;
const int kErrorSize = 8192;

// The starting capacity of a handle table and also the step by which it grows. Slot 0 is not used,
// so 16 gives room for 15 images and 4 for 3 animations before the first growth.
const int kImageStep = 16;
const int kAnimationStep = 4;

// Made from the same list that names the slots, so a slot number is also the index of its
// function's name.
const char* const kFunctionNames[] = {
#define LIBGD_SLOT_NAME(name) #name,
    LIBGD_FUNCTIONS(LIBGD_SLOT_NAME)
#undef LIBGD_SLOT_NAME
};
static_assert(sizeof(kFunctionNames) / sizeof(kFunctionNames[0]) == LIBGD_SLOT_COUNT);

// Hands text over to the host, which frees it with ztProgram_Free; it must therefore be a block
// from ztProgram_Allocate, and the caller must not touch it afterwards. A null result means that
// the built-in's own result is kept.
void register_error(OxelVM* program, char* text, Variable* result) {
  ztProgram_Register_Persistent(program, kErrorKey, kErrorKeyLength, text,
                                reinterpret_cast<void (*)(void*, void*)>(ztProgram_Free));
  if (result) ztVariable_SetValue_Integer(result, -1);
}

// An empty slot is a null pointer, so the slots are zeroed. Handles stay below capacity, allocated
// is the real size of the array, and high_water is the highest handle given out so far.
void table_create(OxelVM* program, _LibGD_HandleTable* table, int capacity) {
  size_t size = sizeof(void*) * static_cast<size_t>(capacity);
  table->slots = static_cast<void**>(ztProgram_Allocate(program, size));
  memset(table->slots, 0, size);
  table->capacity = capacity;
  table->high_water = 0;
  table->allocated = capacity;
  table->vacant = nullptr;
  table->vacant_count = 0;
  table->vacant_allocated = 0;
}

// Frees the arrays but not the objects in the slots, which must be released first. The vacant
// array does not exist until a handle has been discarded.
void table_free(OxelVM* program, _LibGD_HandleTable* table) {
  ztProgram_Free(program, table->slots);
  if (table->vacant) ztProgram_Free(program, table->vacant);
}

// Adds a freed handle to a binary heap with the lowest handle at index 0. The array starts at 16
// entries and doubles when full.
void vacant_push(OxelVM* program, _LibGD_HandleTable* table, int handle) {
  if (table->vacant_count == table->vacant_allocated) {
    int allocated = table->vacant_allocated ? 2 * table->vacant_allocated : 16;
    auto* vacant = static_cast<int*>(ztProgram_Allocate(program, sizeof(int) * static_cast<size_t>(allocated)));
    if (table->vacant) {
      memcpy(vacant, table->vacant, sizeof(int) * static_cast<size_t>(table->vacant_count));
      ztProgram_Free(program, table->vacant);
    }
    table->vacant = vacant;
    table->vacant_allocated = allocated;
  }
  int* heap = table->vacant;
  int i = table->vacant_count++;
  // Moves larger parents down until the place for handle is found. Pushing 2 onto [3, 5] moves 3
  // to index 2 and gives [2, 5, 3].
  for (; i > 0 && heap[(i - 1) / 2] > handle; i = (i - 1) / 2) heap[i] = heap[(i - 1) / 2];
  heap[i] = handle;
}

// Removes and returns the lowest vacant handle. The heap must not be empty, which the caller
// checks.
int vacant_pop(_LibGD_HandleTable* table) {
  int* heap = table->vacant;
  int top = heap[0];
  int last = heap[--table->vacant_count];
  int n = table->vacant_count;
  int i = 0;
  for (;;) {
    int child = 2 * i + 1;
    if (child >= n) break;
    // Takes the smaller of the two children, so that the parent stays the lowest of the three.
    // Popping [2, 5, 3] returns 2 and leaves [3, 5].
    if (child + 1 < n && heap[child + 1] < heap[child]) ++child;
    if (heap[child] >= last) break;
    heap[i] = heap[child];
    i = child;
  }
  if (n > 0) heap[i] = last;
  return top;
}

// Empties the slot without freeing the object in it. Zero, negative, too large and already empty
// handles are ignored, so discarding a handle twice cannot put it into the heap twice.
void table_discard(OxelVM* program, _LibGD_HandleTable* table, Variable* handle) {
  int h = ztVariable_Value_Integer(handle);
  if (h > 0 && h < table->capacity && table->slots[h]) {
    table->slots[h] = nullptr;
    vacant_push(program, table, h);
  }
}

}  // namespace

// The slot must be one of the listed functions; the index is not checked.
const char* libgd_function_name(int slot) { return kFunctionNames[slot]; }

// Formats the message into a new block, because the host keeps it after the call. Text beyond 8191
// characters is cut off. With a null result the error is stored but the built-in's result is
// unchanged.
void libgd_error(OxelVM* program, Variable* result, const char* format, ...) {
  char* text = static_cast<char*>(ztProgram_Allocate(program, kErrorSize));
  memset(text, 0, kErrorSize);
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, kErrorSize, format, arguments);
  va_end(arguments);
  register_error(program, text, result);
}

void libgd_file_error(OxelVM* program, Variable* result, const char* message, File* file) {
  int length = 0;
  const char* host_text = ztFile_Error(program, file, &length);
  // Without a usable host text the message stands alone, followed by the separating space.
  if (!host_text || length < 0) length = 0;
  if (length > 512) length = 512;
  // 514 covers 512 characters of message, the space and the terminating zero. With the host text
  // also limited to 512, the block has at most 1026 bytes.
  size_t size = static_cast<size_t>(length) + 514;
  char* text = static_cast<char*>(ztProgram_Allocate(program, size));
  memset(text, 0, size);
  // The host gives its text with a length, so the precision bounds how much of it is read.
  snprintf(text, size, "%.512s %.*s", message, length, host_text ? host_text : "");
  register_error(program, text, result);
}

// Looks a function up by name at its first use and keeps the pointer in the context. A failed
// lookup is not remembered, so the next call asks the library again. Returns 1 when the function
// can be called.
int libgd_load_function(OxelVM* program, _LibGD_Context* context, int slot, Variable* result) {
  if (context->functions[slot]) return 1;
  context->functions[slot] = ztSystemLibrary_GetFunction(context->library, kFunctionNames[slot]);
  if (context->functions[slot]) return 1;
  libgd_error(program, result, "Unable to load function '%.100s'", kFunctionNames[slot]);
  return 0;
}

int libgd_initialize_context(OxelVM* program, _LibGD_Context* context, Variable* result) {
  // Zeroing marks every function as not yet looked up and leaves the image-use array empty.
  memset(context, 0, sizeof(*context));
  if (!ztProgram_SystemLibrary_IsRegistered(program, "GD")) {
    libgd_error(program, result, "System library \"GD\" is not registered");
    return 0;
  }
  context->library = ztProgram_SystemLibrary(program, "GD");
  if (!context->library) {
    libgd_error(program, result, "Failed to load system library \"GD\"");
    return 0;
  }
  // gdFree is never called, but a library without it is not one we can use.
  if (!libgd_load_function(program, context, LIBGD_SLOT_gdFree, result)) return 0;
  // These four are optional: their return values are ignored and their slots are tested before
  // use.
  libgd_load_function(program, context, LIBGD_SLOT_gdFontCacheSetup, nullptr);
  libgd_load_function(program, context, LIBGD_SLOT_gdFontCacheShutdown, nullptr);
  libgd_load_function(program, context, LIBGD_SLOT_gdFTUseFontConfig, nullptr);
  libgd_load_function(program, context, LIBGD_SLOT_gdImageCreateTrueColor, nullptr);
  if (context->functions[LIBGD_SLOT_gdFontCacheSetup]) LIBGD_FN(context, gdFontCacheSetup)();
  // libgd answers nonzero when it can use fontconfig, so the flag needs both the function and its
  // consent.
  context->fontconfig = context->functions[LIBGD_SLOT_gdFTUseFontConfig] &&
                        LIBGD_FN(context, gdFTUseFontConfig)(1) != 0;
  context->truecolor = context->functions[LIBGD_SLOT_gdImageCreateTrueColor] != nullptr;
  // The tables come last, so a failed return above leaves nothing but the context block for the
  // caller to free.
  table_create(program, &context->images, kImageStep);
  table_create(program, &context->file_animations, kAnimationStep);
  table_create(program, &context->memory_animations, kAnimationStep);
  return 1;
}

// Finds the context in three steps: the pointer cached in the call site's slot, then the program's
// persistent data, then a new one. All call sites of a program thus share one set of handles. Null
// means failure, with the error already stored.
_LibGD_Context* libgd_load_context(OxelVM* program, void** slot, Variable* result) {
  if (slot && *slot) return static_cast<_LibGD_Context*>(*slot);
  auto* context = static_cast<_LibGD_Context*>(
      ztProgram_Lookup_Persistent(program, kContextKey, kContextKeyLength));
  if (!context) {
    context = static_cast<_LibGD_Context*>(ztProgram_Allocate(program, sizeof(_LibGD_Context)));
    if (!libgd_initialize_context(program, context, result)) {
      // Nothing has been registered or cached yet, so a later call starts over.
      ztProgram_Free(program, context);
      return nullptr;
    }
    // From here on the host owns the context and releases it through libgd_context_cleanup.
    ztProgram_Register_Persistent(program, kContextKey, kContextKeyLength, context,
                                  libgd_context_cleanup);
  }
  // The slot merely borrows the pointer and must not be used to free the context.
  if (slot) *slot = context;
  return context;
}

// Releases what the script left open when the program's persistent data is destroyed. The objects
// go first, then the tables that list them, and the context last because the function pointers are
// read from it.
extern "C" void libgd_context_cleanup(void* program_data, void* context_data) {
  auto* program = static_cast<OxelVM*>(program_data);
  auto* context = static_cast<_LibGD_Context*>(context_data);
  if (!context) return;
  if (context->functions[LIBGD_SLOT_gdFontCacheShutdown])
    LIBGD_FN(context, gdFontCacheShutdown)();
  // The script may never have destroyed an image, so the function may still have to be looked up
  // here.
  if (libgd_load_function(program, context, LIBGD_SLOT_gdImageDestroy, nullptr)) {
    // Handles start at 1 and high_water is itself a handle, so the loop includes it. Discarded
    // handles left null slots, which are skipped.
    for (int h = 1; h <= context->images.high_water; ++h)
      if (context->images.slots[h])
        LIBGD_FN(context, gdImageDestroy)(static_cast<gdImagePtr>(context->images.slots[h]));
  }
  for (int h = 1; h <= context->file_animations.high_water; ++h) {
    auto* adapter = static_cast<_LibGD_FileIOContext*>(context->file_animations.slots[h]);
    if (!adapter) continue;
    // The file is reached through the adapter, so it is closed before the adapter is freed.
    ztFile_Close(adapter->file);
    ztProgram_Free(program, adapter);
  }
  for (int h = 1; h <= context->memory_animations.high_water; ++h) {
    auto* adapter = static_cast<_LibGD_MemoryIOContext*>(context->memory_animations.slots[h]);
    if (!adapter) continue;
    // Releases what the adapter holds before the block of the adapter itself goes.
    libgd_memoryiocontext_release(adapter);
    ztProgram_Free(program, adapter);
  }
  table_free(program, &context->images);
  if (context->image_uses) ztProgram_Free(program, context->image_uses);
  table_free(program, &context->file_animations);
  table_free(program, &context->memory_animations);
  ztProgram_Free(program, context);
}

// Stores object under a handle and returns it. Unused numbers are given out first, so a discarded
// handle is not reused until the table is full. With capacity 16 the handles run to 15; then the
// lowest vacant one below 15 is taken, or the table grows and gives 16.
int libgd_handle_register(OxelVM* program, _LibGD_HandleTable* table, int step, void* object) {
  int handle = 0;
  if (table->high_water < table->capacity - 1) {
    handle = ++table->high_water;
  } else {
    // The lowest empty slot below the high-water mark: the slot at the mark
    // itself is not taken, so that the table grows as it always has.
    if (table->vacant_count > 0 && table->vacant[0] < table->high_water) handle = vacant_pop(table);
    if (!handle) {
      // Capacity grows by a fixed step but the array at least doubles, so few growths copy it. For
      // images, capacity 32 allocates 32 slots and 48 allocates 64, so the step to 64 needs no
      // copy.
      table->capacity += step;
      if (table->capacity > table->allocated) {
        int allocated = 2 * table->allocated;
        if (allocated < table->capacity) allocated = table->capacity;
        size_t old_size = sizeof(void*) * static_cast<size_t>(table->allocated);
        size_t new_size = sizeof(void*) * static_cast<size_t>(allocated);
        auto* slots = static_cast<void**>(ztProgram_Allocate(program, new_size));
        memcpy(slots, table->slots, old_size);
        // The new slots must be null, because lookup and cleanup take any other value for an
        // object.
        memset(reinterpret_cast<char*>(slots) + old_size, 0, new_size - old_size);
        ztProgram_Free(program, table->slots);
        table->slots = slots;
        table->allocated = allocated;
      }
      handle = ++table->high_water;
    }
  }
  table->slots[handle] = object;
  return handle;
}

// Returns null for zero, negative, too large and discarded handles alike. Slots above high_water
// are still zeroed, so a number not yet given out is also null.
void* libgd_handle_lookup(_LibGD_HandleTable* table, int handle) {
  if (handle > 0 && handle < table->capacity) return table->slots[handle];
  return nullptr;
}

void gdImagePtr_to_ztVariable(OxelVM* program, _LibGD_Context* context, gdImagePtr image,
                              Variable* result) {
  ztVariable_SetValue_Integer(result,
                              libgd_handle_register(program, &context->images, kImageStep, image));
}

// On null the error is stored and result is -1, so the caller has just to return.
gdImagePtr ztVariable_to_gdImagePtr(OxelVM* program, _LibGD_Context* context, Variable* handle,
                                    Variable* result) {
  void* image = libgd_handle_lookup(&context->images, ztVariable_Value_Integer(handle));
  if (!image) libgd_error(program, result, "Invalid gdImage reference");
  return static_cast<gdImagePtr>(image);
}

// Only empties the slot; destroying the image and calling libgd_image_forget are separate steps.
void gdImagePtr_discard(OxelVM* program, _LibGD_Context* context, Variable* handle) {
  table_discard(program, &context->images, handle);
}

namespace {

// Takes user out of the list of the images that use what it uses in role.
void image_use_unlink(_LibGD_Context* context, int role, int user) {
  // The array is indexed by image handle and holds, for each role, a doubly linked list of users.
  // Handle 0 means none, as handles start at 1.
  _LibGD_ImageUse* uses = context->image_uses;
  int used = uses[user].uses[role];
  if (!used) return;
  int next = uses[user].next_user[role];
  int previous = uses[user].previous_user[role];
  // A user without a predecessor is the head of the list, so the used image must point to the next
  // one instead.
  if (previous)
    uses[previous].next_user[role] = next;
  else
    uses[used].first_user[role] = next;
  if (next) uses[next].previous_user[role] = previous;
  uses[user].uses[role] = uses[user].next_user[role] = uses[user].previous_user[role] = 0;
}

}  // namespace

// Records that image user draws with image used in the given role, so that libgd_image_forget can
// find the users when used goes away.
void libgd_image_use(OxelVM* program, _LibGD_Context* context, int role, int user, int used) {
  int needed = (user > used ? user : used) + 1;
  if (needed > context->image_uses_capacity) {
    int capacity = context->image_uses_capacity * 2;
    // Starts at no less than the image table's capacity where that is enough. For handles 3 and 20
    // at least 21 entries are needed, and an image table of 32 then gives 32.
    if (capacity < needed) capacity = needed < context->images.capacity ? context->images.capacity : needed;
    size_t old_size = sizeof(_LibGD_ImageUse) * static_cast<size_t>(context->image_uses_capacity);
    size_t new_size = sizeof(_LibGD_ImageUse) * static_cast<size_t>(capacity);
    auto* uses = static_cast<_LibGD_ImageUse*>(ztProgram_Allocate(program, new_size));
    if (context->image_uses) memcpy(uses, context->image_uses, old_size);
    // Zeroed entries use nothing and have no users.
    memset(reinterpret_cast<char*>(uses) + old_size, 0, new_size - old_size);
    if (context->image_uses) ztProgram_Free(program, context->image_uses);
    context->image_uses = uses;
    context->image_uses_capacity = capacity;
  }
  // Read after the growth, which may have replaced the array.
  _LibGD_ImageUse* uses = context->image_uses;
  // An image has one brush and one tile, so an earlier use in this role ends before the new one is
  // linked. This also leaves user's previous link at 0, as the head of a list needs.
  image_use_unlink(context, role, user);
  uses[user].uses[role] = used;
  // Inserts user at the head. If image 5 already has user 2, adding 3 makes the list 3, 2 and sets
  // the previous link of 2 to 3.
  uses[user].next_user[role] = uses[used].first_user[role];
  if (uses[used].first_user[role]) uses[uses[used].first_user[role]].previous_user[role] = user;
  uses[used].first_user[role] = user;
}

void libgd_image_forget(_LibGD_Context* context, int handle) {
  // A handle beyond the array has not taken part in any use.
  if (handle <= 0 || handle >= context->image_uses_capacity) return;
  _LibGD_ImageUse* uses = context->image_uses;
  for (int role = 0; role < LIBGD_ROLE_COUNT; ++role) {
    // Ends the image's own use first. An image that uses itself thereby leaves its own list before
    // that list is walked.
    image_use_unlink(context, role, handle);
    // Images that still use it would draw from freed memory.
    for (int user = uses[handle].first_user[role]; user;) {
      // Read before the links are cleared below, or the walk would stop after the first user.
      int next = uses[user].next_user[role];
      // The users must still be in the image table here, so each image has to be forgotten when it
      // is destroyed.
      auto* image = static_cast<gdImagePtr>(context->images.slots[user]);
      if (role == LIBGD_ROLE_BRUSH)
        image->brush = nullptr;
      else
        image->tile = nullptr;
      uses[user].uses[role] = uses[user].next_user[role] = uses[user].previous_user[role] = 0;
      user = next;
    }
    uses[handle].first_user[role] = 0;
  }
}

// Animations written to files and to memory have separate tables, so the same number can stand for
// one of each. A handle is meaningful only to the built-ins of its own kind.
void gdGifAnimFileIOContext_to_ztVariable(OxelVM* program, _LibGD_Context* context,
                                          _LibGD_FileIOContext* adapter, Variable* result) {
  ztVariable_SetValue_Integer(
      result, libgd_handle_register(program, &context->file_animations, kAnimationStep, adapter));
}

_LibGD_FileIOContext* ztVariable_to_gdGifAnimFileIOContext(OxelVM* program,
                                                           _LibGD_Context* context,
                                                           Variable* handle, Variable* result) {
  void* adapter =
      libgd_handle_lookup(&context->file_animations, ztVariable_Value_Integer(handle));
  // The memory version below uses the same text, so the message does not tell which kind was
  // expected.
  if (!adapter) libgd_error(program, result, "Invalid GIF animation context reference");
  return static_cast<_LibGD_FileIOContext*>(adapter);
}

void gdGifAnimFileIOContext_discard(OxelVM* program, _LibGD_Context* context, Variable* handle) {
  table_discard(program, &context->file_animations, handle);
}

void gdGifAnimMemoryIOContext_to_ztVariable(OxelVM* program, _LibGD_Context* context,
                                            _LibGD_MemoryIOContext* adapter, Variable* result) {
  ztVariable_SetValue_Integer(result, libgd_handle_register(program, &context->memory_animations,
                                                            kAnimationStep, adapter));
}

_LibGD_MemoryIOContext* ztVariable_to_gdGifAnimMemoryIOContext(OxelVM* program,
                                                               _LibGD_Context* context,
                                                               Variable* handle,
                                                               Variable* result) {
  void* adapter =
      libgd_handle_lookup(&context->memory_animations, ztVariable_Value_Integer(handle));
  if (!adapter) libgd_error(program, result, "Invalid GIF animation context reference");
  return static_cast<_LibGD_MemoryIOContext*>(adapter);
}

void gdGifAnimMemoryIOContext_discard(OxelVM* program, _LibGD_Context* context, Variable* handle) {
  // The adapter itself is not freed here, since the table merely forgets it.
  table_discard(program, &context->memory_animations, handle);
}

// The last error, as the host stored it; the result is untouched when there is none.
LIBGD_BUILTIN(gdLastError) {
  // Needs the program but no GD context, so it can also report why the library could not be
  // loaded.
  if (!program) return;
  const char* text =
      static_cast<const char*>(ztProgram_Lookup_Persistent(program, kErrorKey, kErrorKeyLength));
  if (text) ztVariable_SetValue(result, text, -1);
}

// Records an empty last error.
LIBGD_BUILTIN(gdClearLastError) {
  if (!program) return;
  (void)result;
  // The empty text replaces the stored one instead of removing it, so gdLastError then returns an
  // empty string. The null result keeps this built-in's own result untouched.
  libgd_error(program, nullptr, "%s", "");
}
