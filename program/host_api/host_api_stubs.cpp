// Do-nothing stand-ins for the host API. ztc1 never calls a plug-in's entry
// points; it only needs every host function a plug-in refers to to resolve
// when the plug-in is loaded.
#include "program/host_api/host_api.h"

// The functions no program of the toolchain calls: their arguments are
// ignored, so they are declared without any. VOID ones return nothing, ZERO
// ones return 0 (null for a pointer result).
#define OXEL_HOST_API_UNTYPED(OXEL_HOST_VOID, OXEL_HOST_ZERO) \
  OXEL_HOST_ZERO(ztProgram_Lookup_Variable) \
  OXEL_HOST_VOID(ztProgram_Local_Variables) \
  OXEL_HOST_VOID(ztProgram_System_Variables) \
  OXEL_HOST_VOID(ztProgram_Global_Variables) \
  OXEL_HOST_ZERO(ztProgram_Compare) \
  OXEL_HOST_VOID(ztProgram_SetProcessName) \
  OXEL_HOST_VOID(ztProgram_SetLanguage) \
  OXEL_HOST_VOID(ztProgram_SetDefaultLanguage) \
  OXEL_HOST_VOID(ztProgram_SetDefaultDatabase) \
  OXEL_HOST_VOID(ztProgram_SetCharacterSet) \
  OXEL_HOST_ZERO(ztProgram_GetCharacterSet) \
  OXEL_HOST_ZERO(ztProgram_CharacterSetIsUTF8) \
  OXEL_HOST_ZERO(ztProgram_Output_Header) \
  OXEL_HOST_VOID(ztProgram_Output_Flush) \
  OXEL_HOST_ZERO(ztProgram_Attribute_Encode) \
  OXEL_HOST_ZERO(ztProgram_Attribute_Decode) \
  OXEL_HOST_ZERO(ztProgram_Entity_Encode) \
  OXEL_HOST_ZERO(ztProgram_Entity_Decode) \
  OXEL_HOST_ZERO(ztProgram_JavaScriptString_Encode) \
  OXEL_HOST_ZERO(ztProgram_Lookup_Local_Persistent) \
  OXEL_HOST_VOID(ztProgram_Register_Local_Persistent) \
  OXEL_HOST_ZERO(ztProgram_SSL_Function) \
  OXEL_HOST_ZERO(ztProgram_MakeSessionID) \
  OXEL_HOST_ZERO(ztProgram_RunFunction) \
  OXEL_HOST_ZERO(ztProgram_Compile_Dynamic_Expression) \
  OXEL_HOST_ZERO(ztProgram_Execute_Dynamic_Expression) \
  OXEL_HOST_ZERO(ztProgram_Execute_Dynamic_Expression_Boolean) \
  OXEL_HOST_ZERO(ztProgram_Global_VariableHash) \
  OXEL_HOST_ZERO(ztProgram_System_VariableHash) \
  OXEL_HOST_VOID(ztProgram_ResetGlobalTimeout) \
  OXEL_HOST_VOID(ztProgram_Sleep) \
  OXEL_HOST_VOID(ztProgram_Asynchronous_Sleep) \
  OXEL_HOST_ZERO(ztProgram_FatalError) \
  OXEL_HOST_ZERO(ztProgram_JSON_Decode) \
  OXEL_HOST_ZERO(ztProgram_JSON_Encode) \
  OXEL_HOST_ZERO(ztProgram_Lookup_ExternalFunction) \
  OXEL_HOST_ZERO(ztLinkBuffer_Allocate) \
  OXEL_HOST_VOID(ztLinkBuffer_Free) \
  OXEL_HOST_VOID(ztLinkBuffer_Concat_String) \
  OXEL_HOST_VOID(ztLinkBuffer_Concat_String_Nocopy) \
  OXEL_HOST_VOID(ztLinkBuffer_Concat_Char) \
  OXEL_HOST_VOID(ztLinkBuffer_Concat_HexChar) \
  OXEL_HOST_VOID(ztLinkBuffer_Concat_Int) \
  OXEL_HOST_VOID(ztLinkBuffer_Concat_Double) \
  OXEL_HOST_VOID(ztLinkBuffer_Concat_Variable) \
  OXEL_HOST_ZERO(ztLinkBuffer_Release) \
  OXEL_HOST_ZERO(ztLinkBuffer_Data) \
  OXEL_HOST_ZERO(ztSystemLibrary_Error) \
  OXEL_HOST_ZERO(ztVariable_Allocate) \
  OXEL_HOST_ZERO(ztVariable_Allocate_Copy) \
  OXEL_HOST_ZERO(ztVariable_NextIdentity) \
  OXEL_HOST_ZERO(ztVariable_RealIdentity) \
  OXEL_HOST_VOID(ztVariable_Make_Reference) \
  OXEL_HOST_VOID(ztVariable_Make_CallbackStruct) \
  OXEL_HOST_ZERO(ztVariable_Name) \
  OXEL_HOST_ZERO(ztVariable_Value_Decimal_Size) \
  OXEL_HOST_ZERO(ztVariable_Value_Decimal_String) \
  OXEL_HOST_ZERO(ztVariable_SetValue_Double) \
  OXEL_HOST_ZERO(ztVariable_SetValue_Variable) \
  OXEL_HOST_ZERO(ztVariable_SetValue_Decimal_String) \
  OXEL_HOST_ZERO(ztVariable_IsNULL) \
  OXEL_HOST_ZERO(ztVariable_IsTrue) \
  OXEL_HOST_ZERO(ztVariable_Type) \
  OXEL_HOST_VOID(ztVariable_Free) \
  OXEL_HOST_ZERO(ztVariable_Aggregate_Type) \
  OXEL_HOST_VOID(ztVariable_Aggregate_List) \
  OXEL_HOST_VOID(ztVariable_Set_Array_Element) \
  OXEL_HOST_VOID(ztVariable_Insert_Array_Element) \
  OXEL_HOST_VOID(ztVariable_Delete_Array_Elements) \
  OXEL_HOST_VOID(ztVariable_Array_Merge) \
  OXEL_HOST_VOID(ztVariable_Array_Copy) \
  OXEL_HOST_VOID(ztVariable_Set_Struct_Member) \
  OXEL_HOST_VOID(ztVariable_Delete_Struct_Member) \
  OXEL_HOST_ZERO(ztVariable_Array_Max) \
  OXEL_HOST_ZERO(ztVariable_Array_Min) \
  OXEL_HOST_ZERO(ztVariable_Array_Next) \
  OXEL_HOST_ZERO(ztVariable_Array_Previous) \
  OXEL_HOST_ZERO(ztVariable_Array_Collapse) \
  OXEL_HOST_ZERO(ztVariable_ElementsUsed) \
  OXEL_HOST_ZERO(ztVariableList_Allocate) \
  OXEL_HOST_ZERO(ztVariableList_First) \
  OXEL_HOST_ZERO(ztVariableList_Current) \
  OXEL_HOST_ZERO(ztVariableList_Next) \
  OXEL_HOST_ZERO(ztVariableList_Entries) \
  OXEL_HOST_ZERO(ztVariableList_Find) \
  OXEL_HOST_VOID(ztVariableList_Dump) \
  OXEL_HOST_VOID(ztVariableList_SetVariable) \
  OXEL_HOST_VOID(ztVariableList_Insert) \
  OXEL_HOST_VOID(ztVariableList_Free) \
  OXEL_HOST_ZERO(ztVariableHash_Allocate) \
  OXEL_HOST_ZERO(ztVariableHash_Entries) \
  OXEL_HOST_ZERO(ztVariableHash_Find) \
  OXEL_HOST_VOID(ztVariableHash_Insert) \
  OXEL_HOST_VOID(ztVariableHash_Dump) \
  OXEL_HOST_VOID(ztVariableHash_SetVariable) \
  OXEL_HOST_VOID(ztVariableHash_ReplaceVariable) \
  OXEL_HOST_VOID(ztVariableHash_Free) \
  OXEL_HOST_ZERO(ztNetwork_Normalize_IP_Address) \
  OXEL_HOST_ZERO(ztNetwork_Is_IP_Address) \
  OXEL_HOST_ZERO(ztNetwork_Is_IPv4_Address) \
  OXEL_HOST_ZERO(ztNetwork_Is_IPv6_Address) \
  OXEL_HOST_ZERO(ztNetwork_Get_Host_Address) \
  OXEL_HOST_ZERO(ztNetwork_Connect) \
  OXEL_HOST_ZERO(ztNetwork_Connect_SSL) \
  OXEL_HOST_ZERO(ztNetwork_Open_URL) \
  OXEL_HOST_ZERO(ztNetwork_Read) \
  OXEL_HOST_ZERO(ztNetwork_Read_Line) \
  OXEL_HOST_ZERO(ztNetwork_Write) \
  OXEL_HOST_VOID(ztNetwork_Close) \
  OXEL_HOST_ZERO(ztNetwork_Error) \
  OXEL_HOST_ZERO(ztNetwork_HTTP_Request) \
  OXEL_HOST_ZERO(ztHTTPResponse_Status_Code) \
  OXEL_HOST_ZERO(ztHTTPResponse_Content_Length) \
  OXEL_HOST_ZERO(ztHTTPResponse_Read) \
  OXEL_HOST_VOID(ztHTTPResponse_Close) \
  OXEL_HOST_ZERO(ztHTTPResponse_Error) \
  OXEL_HOST_ZERO(ztFile_Resolve) \
  OXEL_HOST_ZERO(ztFile_Rename) \
  OXEL_HOST_ZERO(ztFile_Exists) \
  OXEL_HOST_ZERO(ztFile_Size) \
  OXEL_HOST_ZERO(ztFile_SetTime) \
  OXEL_HOST_ZERO(ztFile_Time) \
  OXEL_HOST_ZERO(ztFile_IsDirectory) \
  OXEL_HOST_ZERO(ztFile_MakeDirectory) \
  OXEL_HOST_ZERO(ztFile_RemoveDirectory) \
  OXEL_HOST_ZERO(ztFile_Mode) \
  OXEL_HOST_ZERO(ztFile_Change_Mode) \
  OXEL_HOST_ZERO(ztFile_Path_Separator) \
  OXEL_HOST_ZERO(ztFile_Copy) \
  OXEL_HOST_ZERO(ztFile_MakeSymbolicLink) \
  OXEL_HOST_ZERO(ztFile_NormalizePath) \
  OXEL_HOST_ZERO(ztFile_OwnerID) \
  OXEL_HOST_ZERO(ztFile_GroupID) \
  OXEL_HOST_ZERO(ztFile_Length) \
  OXEL_HOST_ZERO(ztFile_Lock) \
  OXEL_HOST_ZERO(ztFile_Release) \
  OXEL_HOST_ZERO(ztFile_TouchFile) \
  OXEL_HOST_ZERO(ztFile_LockFile) \
  OXEL_HOST_ZERO(ztFile_LockFile_Valid) \
  OXEL_HOST_ZERO(ztFile_MakeTemporary) \
  OXEL_HOST_ZERO(ztDirectory_Listing) \
  OXEL_HOST_ZERO(ztConfig_SetValue) \
  OXEL_HOST_ZERO(ztConfig_SetValue_Integer) \
  OXEL_HOST_ZERO(ztConfig_Register_Library_Commerce) \
  OXEL_HOST_ZERO(ztConfig_Register_Library_Database) \
  OXEL_HOST_ZERO(ztConfig_Register_Library_Builtin) \
  OXEL_HOST_ZERO(ztConfig_Register_Library_System) \
  OXEL_HOST_VOID(ztConfig_SetVariable_Global) \
  OXEL_HOST_VOID(ztConfig_SetVariable_System) \
  OXEL_HOST_VOID(ztConfig_Set_DefaultErrorSetting) \
  OXEL_HOST_VOID(ztDatabase_SetData) \
  OXEL_HOST_ZERO(ztDatabase_data) \
  OXEL_HOST_ZERO(ztDatabase_AddView) \
  OXEL_HOST_VOID(ztDatabase_SetPrimaryView) \
  OXEL_HOST_ZERO(ztDatabase_Program) \
  OXEL_HOST_ZERO(ztDatabaseView_Database) \
  OXEL_HOST_VOID(ztDatabaseView_SetData) \
  OXEL_HOST_ZERO(ztDatabaseView_data) \
  OXEL_HOST_VOID(ztDatabaseView_Clear) \
  OXEL_HOST_ZERO(ztDatabaseView_AddVariable) \
  OXEL_HOST_VOID(ztDatabaseView_Commit) \
  OXEL_HOST_VOID(ztDatabaseView_SetDirty) \
  OXEL_HOST_ZERO(ztDatabaseView_Program) \
  OXEL_HOST_ZERO(ztDatabaseVariable_DatabaseView) \
  OXEL_HOST_VOID(ztDatabaseVariable_SetData) \
  OXEL_HOST_ZERO(ztDatabaseVariable_data) \
  OXEL_HOST_VOID(ztDatabaseVariable_SetDirty)

// Takes one VOID name from the list and defines an empty function for it. The parameter list is
// empty although callers may pass arguments: with the usual C calling conventions the caller
// places and cleans up its own arguments, so the body never has to know them. The extern "C" sits
// inside the macro because the expansion happens outside the block further down; without it the
// symbol would be mangled and a lookup by plain name would miss it.
#define OXEL_DEFINE_VOID(name) \
  extern "C" void name() {}
// One pointer-typed definition serves both pointer and integer results, since a null pointer comes
// back as a zero in the register where an integer result is expected too. That does not hold for a
// floating-point result, so a function returning double cannot go in the ZERO group and needs a
// typed definition.
#define OXEL_DEFINE_ZERO(name) \
  extern "C" void* name() { return nullptr; }
// Expands the list once, handing it the two macros above by name: OXEL_HOST_VOID(ztProgram_Sleep)
// becomes extern "C" void ztProgram_Sleep() {}. The 167 entries give 54 empty functions and 113
// that return null. A name declared in host_api.h must stay out of the list, because a second
// extern "C" declaration with other parameters does not compile. When a function gains a prototype
// there, remove its entry here and add a typed definition below.
OXEL_HOST_API_UNTYPED(OXEL_DEFINE_VOID, OXEL_DEFINE_ZERO)

extern "C" {

// From here on come the 26 functions that have prototypes in host_api.h. Including that header
// makes the compiler compare each definition with its prototype, so a changed parameter or result
// type fails the build instead of going unnoticed. Parameters are left unnamed because no body
// reads them.
Variable* ztVariableHash_Index(VariableHash*, int) { return nullptr; }
int ztVariable_Value_Integer(Variable*) { return 0; }
// Needs its own definition even apart from the prototype: the result is a double, which the
// null-returning macro cannot supply.
double ztVariable_Value_Double(Variable*) { return 0.0; }
// Only the null result tells the caller anything. The length is not written, so an int that held 7
// before the call still holds 7 afterwards.
const char* ztVariable_Value(Variable*, int*) { return nullptr; }
// Makes no copy, so there is nothing for the caller to hand to ztProgram_Free; the length is again
// left as it was.
char* ztVariable_Value_NS(Variable*, int*) { return nullptr; }
int ztVariable_SetValue(Variable*, const char*, int) { return 0; }
int ztVariable_SetValue_Integer(Variable*, int) { return 0; }
// Neither keeps nor frees the buffer. Within these stubs nothing is lost by that, since
// ztProgram_Allocate hands out only null.
int ztVariable_SetValue_Nocopy(Variable*, char*, int, int) { return 0; }
// Returns null even when create is set, so asking for creation does not guarantee a member here;
// the element function below behaves the same way.
Variable* ztVariable_Struct_Member(const char*, int, Variable*, int) { return nullptr; }
Variable* ztVariable_Array_Element(int, Variable*, int) { return nullptr; }
// Null for every size, including 0, so no pool exists behind these stubs and the matching free has
// nothing to release.
void* ztProgram_Allocate(OxelVM*, size_t) { return nullptr; }
void ztProgram_Free(OxelVM*, void*) {}
// Reports 0 bytes written whatever the length; by the header's convention only a negative result
// means failure.
int ztProgram_Output(OxelVM*, const char*, int) { return 0; }
// Finds nothing even for a key that was registered before, because the registration below stores
// nothing.
void* ztProgram_Lookup_Persistent(OxelVM*, const char*, int) { return nullptr; }
// Drops both data and destructor: the destructor is never called, and ownership of data does not
// move anywhere.
void ztProgram_Register_Persistent(OxelVM*, const char*, int, void*, void (*)(void*, void*)) {}
// Answers 0 for every name, which agrees with the null handle that ztProgram_SystemLibrary
// returns.
int ztProgram_SystemLibrary_IsRegistered(OxelVM*, const char*) { return 0; }
void* ztProgram_SystemLibrary(OxelVM*, const char*) { return nullptr; }
void* ztSystemLibrary_GetFunction(void*, const char*) { return nullptr; }
// No file is opened for any location or mode, so the read, write, seek, tell and close functions
// below never receive a handle that came from here.
File* ztFile_Open(OxelVM*, int, const char*, int, int) { return nullptr; }
// Leaves the buffer untouched and reports 0 bytes, whatever length was asked for.
int ztFile_Read(File*, char*, int) { return 0; }
int ztFile_Write(File*, const char*, int) { return 0; }
// The requested offset is ignored: seeking to 100 returns 0, and ztFile_Tell returns 0 as well.
long ztFile_Seek(File*, long) { return 0; }
long ztFile_Tell(File*) { return 0; }
void ztFile_Close(File*) {}
// Removes nothing from disk; the name is not even looked at.
int ztFile_Delete(OxelVM*, int, const char*, int) { return 0; }
// Gives no text and does not set the length, so a caller has to test the pointer before using the
// length.
const char* ztFile_Error(OxelVM*, File*, int*) { return nullptr; }

}  // extern "C"
