/*
 * Plays the engine's part for a plug-in under test, implementing the variable, memory, output,
 * library and file calls on plain C++ objects. TestProgram::Call finds a function in the plug-in's
 * table and hands it test objects disguised as the engine's opaque types; the C functions below
 * cast them back. Flags and maps in TestProgram let a test force failures, hide library functions
 * and inspect output. Persistent data and per-function instance data live until End(), which the
 * destructor also calls.
 */
#include "plugins/gd/gd_test_host.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "plugins/gd/libgd_function_table.h"

// Raised by ztProgram_Allocate, lowered by ztProgram_Free and ztVariable_SetValue_Nocopy. It
// returns to its earlier value once every block has been freed or handed over.
long test_host_live_blocks = 0;

namespace {

// What a VariableHash pointer really leads to here. The variables are borrowed from the caller of
// Call.
struct TestParameters {
  std::vector<TestVariable*> arguments;
};

// What a File pointer leads to. The program is kept because ztFile_Write receives only the file
// but must consult file_writes_fail.
struct TestFile {
  FILE* stream;
  TestProgram* program;
};

// These casts hold only for pointers that this host made itself.
TestVariable* V(Variable* variable) { return reinterpret_cast<TestVariable*>(variable); }
TestProgram* P(OxelVM* program) { return reinterpret_cast<TestProgram*>(program); }

// The library is opened at the first call and the handle kept for the rest of the process. A
// failed attempt is remembered too and not repeated.
void* libgd() {
  static void* handle = dlopen("libgd.so.3", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

std::string lower(std::string text) {
  // tolower is undefined for negative values other than EOF, hence the cast for bytes above 127.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Creates the element on first access, even when the access only reads. Each one has its own heap
// block, so the pointer stays valid when others are added.
TestVariable* TestVariable::Element(int index) {
  auto& slot = elements[index];
  if (!slot) slot = std::make_unique<TestVariable>();
  return slot.get();
}

TestVariable* TestVariable::Member(const std::string& name) {
  auto& slot = members[name];
  if (!slot) slot = std::make_unique<TestVariable>();
  return slot.get();
}

void SetPoint(TestVariable* point, int x, int y) {
  point->Member("x")->value = std::to_string(x);
  point->Member("y")->value = std::to_string(y);
}

// A null table selects the one from the plug-in linked into the test program.
TestProgram::TestProgram(_ZT_EL_FunctionTable* table)
    : table(table ? table : oxel_function_table()) {}

TestProgram::~TestProgram() { End(); }

// May run twice, once from a test and once from the destructor; the second call does nothing.
void TestProgram::End() {
  if (ended) return;
  ended = true;
  while (!persistent.empty()) {
    auto entry = persistent.begin();
    Persistent data = entry->second;
    // The entry leaves the map before its data is destroyed, so a destructor that looks up or
    // registers data meets a consistent map. Starting from begin() each time avoids a stale
    // iterator.
    persistent.erase(entry);
    if (data.destructor)
      data.destructor(vm(), data.data);
    else
      ztProgram_Free(vm(), data.data);
  }
  // A null program is the release call: the function frees what it stored in its slot. Find
  // succeeds here because Call aborts on an unknown name before it creates a slot.
  for (auto& [name, slot] : slots)
    if (slot) Find(name.c_str())->entry(nullptr, nullptr, nullptr, &slot);
}

// Names match without regard to case but must have equal length, so "gdLast" does not find
// gdLastError. A row with a null name ends the table.
_ZT_EL_Function* TestProgram::Find(const char* name) {
  for (_ZT_EL_Function* f = table->functions; f->name; ++f)
    if (static_cast<size_t>(f->name_length) == strlen(name) &&
        strncasecmp(f->name, name, strlen(name)) == 0)
      return f;
  return nullptr;
}

void TestProgram::Call(const char* name, std::vector<TestVariable*> arguments,
                       TestVariable* result) {
  _ZT_EL_Function* function = Find(name);
  if (!function) abort();
  TestParameters parameters{std::move(arguments)};
  // The slot is null at the first call of a function and afterwards holds whatever the function
  // left there. The parameters live on this stack frame, so the function must not keep them.
  function->entry(vm(), reinterpret_cast<VariableHash*>(&parameters),
                  reinterpret_cast<Variable*>(result), &slots[name]);
}

std::string TestProgram::Run(const char* name, std::vector<TestVariable*> arguments) {
  // The starting text tells a function that never set its result from one that set it to an empty
  // string.
  TestVariable result("untouched");
  Call(name, std::move(arguments), &result);
  return result.value;
}

std::string TestProgram::LastError() {
  TestVariable result("(none)");
  Call("gdLastError", {}, &result);
  return result.value;
}

std::string TestDirectory() {
  char pattern[] = "/tmp/ztlibgd_test.XXXXXX";
  return mkdtemp(pattern);
}

// Reads in binary so that image bytes arrive unchanged. A file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

extern "C" {

Variable* ztVariableHash_Index(VariableHash* parameters, int index) {
  auto* p = reinterpret_cast<TestParameters*>(parameters);
  // at() throws when the plug-in asks for an argument that was not passed.
  return reinterpret_cast<Variable*>(p->arguments.at(static_cast<size_t>(index)));
}

int ztVariable_Value_Integer(Variable* variable) { return V(variable)->Integer(); }

double ztVariable_Value_Double(Variable* variable) { return atof(V(variable)->value.c_str()); }

// A null variable gives a null pointer, an empty one a valid pointer with length 0. The text still
// belongs to the variable and is valid only until its value changes.
const char* ztVariable_Value(Variable* variable, int* length) {
  if (V(variable)->null) {
    *length = 0;
    return nullptr;
  }
  *length = static_cast<int>(V(variable)->value.size());
  return V(variable)->value.data();
}

// The copy ends in a NUL that length does not count. It belongs to the caller, who must free it or
// pass it on, or the live block count stays raised.
char* ztVariable_Value_NS(Variable* variable, int* length) {
  const std::string& value = V(variable)->value;
  *length = static_cast<int>(value.size());
  char* copy = static_cast<char*>(ztProgram_Allocate(nullptr, value.size() + 1));
  memcpy(copy, value.c_str(), value.size() + 1);
  return copy;
}

// A negative length means NUL-terminated text. Setting a value also ends the null state.
int ztVariable_SetValue(Variable* variable, const char* text, int length) {
  V(variable)->value.assign(text, length < 0 ? strlen(text) : static_cast<size_t>(length));
  V(variable)->null = false;
  return 1;
}

int ztVariable_SetValue_Integer(Variable* variable, int value) {
  V(variable)->value = std::to_string(value);
  V(variable)->null = false;
  return 1;
}

// Takes over the buffer, which must come from ztProgram_Allocate: the text is copied, then the
// block is freed and taken off the count. A length beyond the capacity means the plug-in's own
// accounting is wrong, so the test stops.
int ztVariable_SetValue_Nocopy(Variable* variable, char* buffer, int length, int capacity) {
  if (length > capacity) abort();
  V(variable)->value.assign(buffer, static_cast<size_t>(length));
  V(variable)->null = false;
  free(buffer);
  --test_host_live_blocks;
  return 1;
}

Variable* ztVariable_Struct_Member(const char* name, int length, Variable* structure, int) {
  return reinterpret_cast<Variable*>(
      V(structure)->Member(std::string(name, static_cast<size_t>(length))));
}

Variable* ztVariable_Array_Element(int index, Variable* array, int) {
  return reinterpret_cast<Variable*>(V(array)->Element(index));
}

// The program is not used, so null will do, as in ztVariable_Value_NS. A request for 0 bytes still
// gets a block of its own, which counts as live until freed.
void* ztProgram_Allocate(OxelVM*, size_t size) {
  // Pool memory is uninitialised: fill it so that nothing relies on zeros.
  void* block = malloc(size ? size : 1);
  memset(block, 0xA5, size);
  ++test_host_live_blocks;
  return block;
}

void ztProgram_Free(OxelVM*, void* block) {
  // Null is ignored before the counter is touched, otherwise the count would fall too low.
  if (!block) return;
  free(block);
  --test_host_live_blocks;
}

int ztProgram_Output(OxelVM* program, const char* data, int length) {
  if (P(program)->output_fails) return -1;
  P(program)->output.append(data, static_cast<size_t>(length));
  return length;
}

// Keys are lowered here and on registration, so "Font" and "font" name the same data.
void* ztProgram_Lookup_Persistent(OxelVM* program, const char* key, int length) {
  auto found = P(program)->persistent.find(lower(std::string(key, static_cast<size_t>(length))));
  return found == P(program)->persistent.end() ? nullptr : found->second.data;
}

// Registering a key again destroys the old data first, by its destructor or, lacking one, as a
// pool block. The old entry is erased before that, for the same reason as in End().
void ztProgram_Register_Persistent(OxelVM* program, const char* key, int length, void* data,
                                   void (*destructor)(void* program, void* data)) {
  std::string name = lower(std::string(key, static_cast<size_t>(length)));
  auto found = P(program)->persistent.find(name);
  if (found != P(program)->persistent.end()) {
    TestProgram::Persistent old = found->second;
    P(program)->persistent.erase(found);
    if (old.destructor)
      old.destructor(program, old.data);
    else
      ztProgram_Free(program, old.data);
  }
  P(program)->persistent[name] = {data, destructor};
}

// Separate from gd_loadable, so a test can have the library registered and still fail to load.
int ztProgram_SystemLibrary_IsRegistered(OxelVM* program, const char* name) {
  return P(program)->gd_registered && strcmp(name, "GD") == 0;
}

void* ztProgram_SystemLibrary(OxelVM* program, const char* name) {
  if (!P(program)->gd_loadable || strcmp(name, "GD") != 0 || !libgd()) return nullptr;
  return program;  // the program stands for its library: it knows what to hide
}

void* ztSystemLibrary_GetFunction(void* library, const char* name) {
  TestProgram* program = reinterpret_cast<TestProgram*>(library);
  // Counted before the hidden check, so a test also sees requests for functions it withholds.
  ++program->lookups[name];
  if (program->hidden.count(name)) return nullptr;
  return dlsym(libgd(), name);
}

// The location, 1 or 2, picks one of the program's directories. Mode 1 reads; mode 6 creates the
// file or empties an existing one. On failure the reason and path are kept for ztFile_Error.
File* ztFile_Open(OxelVM* program, int location, const char* name, int length, int mode) {
  if (location < 1 || location > 2) abort();
  std::string path = P(program)->directory[location] + "/" +
                     std::string(name, static_cast<size_t>(length));
  FILE* stream = fopen(path.c_str(), mode == 1 ? "rb" : mode == 6 ? "wb" : "");
  if (!stream) {
    P(program)->file_error = std::string(strerror(errno)) + " (" + path + ")";
    return nullptr;
  }
  return reinterpret_cast<File*>(new TestFile{stream, P(program)});
}

int ztFile_Read(File* file, char* buffer, int length) {
  return static_cast<int>(
      fread(buffer, 1, static_cast<size_t>(length), reinterpret_cast<TestFile*>(file)->stream));
}

int ztFile_Write(File* file, const char* data, int length) {
  if (reinterpret_cast<TestFile*>(file)->program->file_writes_fail) return -1;
  size_t n =
      fwrite(data, 1, static_cast<size_t>(length), reinterpret_cast<TestFile*>(file)->stream);
  // A partial write is reported as -1, not as the shorter count.
  return n == static_cast<size_t>(length) ? length : -1;
}

// The offset counts from the start of the file; the result is the new position, or -1.
long ztFile_Seek(File* file, long offset) {
  FILE* stream = reinterpret_cast<TestFile*>(file)->stream;
  if (fseek(stream, offset, SEEK_SET) != 0) return -1;
  return ftell(stream);
}

long ztFile_Tell(File* file) { return ftell(reinterpret_cast<TestFile*>(file)->stream); }

// Frees the TestFile made by ztFile_Open as well as closing the stream, so the pointer is dead
// afterwards.
void ztFile_Close(File* file) {
  fclose(reinterpret_cast<TestFile*>(file)->stream);
  delete reinterpret_cast<TestFile*>(file);
}

int ztFile_Delete(OxelVM* program, int location, const char* name, int length) {
  std::string path = P(program)->directory[location] + "/" +
                     std::string(name, static_cast<size_t>(length));
  return unlink(path.c_str()) == 0;
}

// Holds the text of the last ztFile_Open that failed; a later success does not clear it.
const char* ztFile_Error(OxelVM* program, File*, int* length) {
  *length = static_cast<int>(P(program)->file_error.size());
  return P(program)->file_error.c_str();
}

}  // extern "C"

// What the installed libraries keep for good: the AVIF encoder loses a few
// blocks on every image, and fontconfig's configuration stays until exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libavif.so\nleak:libfontconfig.so\n";
}

// The leak checker finds the dynamic TLS blocks of the libraries libgd loads
// by a guess that reads a header before the block, and crashes when a block
// happens to sit where that header holds garbage, depending only on how the
// heap was laid out. Thread-local storage is left out of its roots.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
