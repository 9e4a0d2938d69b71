#pragma once
// The run-time engine's host API as plug-ins see it: C functions that take the
// running program's opaque handle, variables, parameter tables and files. A
// hosting engine implements them; ztc1 exports do-nothing stand-ins so that a
// plug-in it loads to read the function table binds against something.
#include <stddef.h>

struct OxelVM;
class Variable;
class VariableHash;
class File;

extern "C" {

// The n-th argument (from 0, in descriptor order) of a parameter table.
Variable* ztVariableHash_Index(VariableHash* parameters, int index);

// The value of a variable as an int / a double.
int ztVariable_Value_Integer(Variable* variable);
double ztVariable_Value_Double(Variable* variable);
// The value's own bytes (not NUL-terminated) and their count.
const char* ztVariable_Value(Variable* variable, int* length);
// A NUL-terminated copy from the program pool, freed with ztProgram_Free.
char* ztVariable_Value_NS(Variable* variable, int* length);
// Sets a copy of the bytes (length -1: up to the NUL).
int ztVariable_SetValue(Variable* variable, const char* text, int length);
int ztVariable_SetValue_Integer(Variable* variable, int value);
// The variable takes a buffer from ztProgram_Allocate.
int ztVariable_SetValue_Nocopy(Variable* variable, char* buffer, int length, int capacity);
// Member / element (from 1) of an aggregate, created when create is set.
Variable* ztVariable_Struct_Member(const char* name, int length, Variable* structure, int create);
Variable* ztVariable_Array_Element(int index, Variable* array, int create);

// Uninitialised memory of the program pool / gives it back (null accepted).
void* ztProgram_Allocate(OxelVM* program, size_t size);
void ztProgram_Free(OxelVM* program, void* block);
// Writes to the program's output; the count written, negative on failure.
int ztProgram_Output(OxelVM* program, const char* data, int length);
// The persistent store of the plug-in interface.
void* ztProgram_Lookup_Persistent(OxelVM* program, const char* key, int length);
void ztProgram_Register_Persistent(OxelVM* program, const char* key, int length, void* data,
                                   void (*destructor)(void* program, void* data));
// Whether a system library is configured / its loaded handle or null.
int ztProgram_SystemLibrary_IsRegistered(OxelVM* program, const char* name);
void* ztProgram_SystemLibrary(OxelVM* program, const char* name);
// A function of a loaded system library, or null.
void* ztSystemLibrary_GetFunction(void* library, const char* name);

// Files by location (1 script, 2 data) and open-mode bits.
File* ztFile_Open(OxelVM* program, int location, const char* name, int length, int mode);
int ztFile_Read(File* file, char* buffer, int length);
int ztFile_Write(File* file, const char* data, int length);
long ztFile_Seek(File* file, long offset);
long ztFile_Tell(File* file);
void ztFile_Close(File* file);
int ztFile_Delete(OxelVM* program, int location, const char* name, int length);
// The last file error text and its length.
const char* ztFile_Error(OxelVM* program, File* file, int* length);

}  // extern "C"
