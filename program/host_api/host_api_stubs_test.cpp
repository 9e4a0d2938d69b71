// The host functions a plug-in may refer to are all exported, and each does
// nothing: names copied from the host API's list, with the 57 that return
// nothing and ztVariable_Value_Double, the one that returns a double.
#include <dlfcn.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Splits on any run of whitespace, so the trailing blank in the lists below adds no empty word.
// Order and duplicates are kept, which the size checks in the test rely on. The text must not be
// null, because it is turned into a std::string.
std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Every exported host function, both the 167 from the untyped list and the 26 with prototypes. The
// adjacent literals are joined by the compiler, so each piece has to end in a blank; without it
// the last name of one line and the first of the next would fuse into a single word. The names are
// written out again rather than taken from the stub macro, so that an entry dropped there shows up
// as a missing symbol here.
const char* const kAll =
    "ztProgram_Lookup_Variable ztProgram_Local_Variables ztProgram_System_Variables "
    "ztProgram_Global_Variables ztProgram_Compare ztProgram_SetProcessName ztProgram_SetLanguage "
    "ztProgram_SetDefaultLanguage ztProgram_SetDefaultDatabase ztProgram_SetCharacterSet "
    "ztProgram_GetCharacterSet ztProgram_CharacterSetIsUTF8 ztProgram_Allocate ztProgram_Free "
    "ztProgram_Output_Header ztProgram_Output ztProgram_Output_Flush ztProgram_Attribute_Encode "
    "ztProgram_Attribute_Decode ztProgram_Entity_Encode ztProgram_Entity_Decode "
    "ztProgram_JavaScriptString_Encode ztProgram_Lookup_Persistent ztProgram_Register_Persistent "
    "ztProgram_Lookup_Local_Persistent ztProgram_Register_Local_Persistent ztProgram_SSL_Function "
    "ztProgram_SystemLibrary ztProgram_SystemLibrary_IsRegistered ztProgram_MakeSessionID "
    "ztProgram_RunFunction ztProgram_Compile_Dynamic_Expression "
    "ztProgram_Execute_Dynamic_Expression ztProgram_Execute_Dynamic_Expression_Boolean "
    "ztProgram_Global_VariableHash ztProgram_System_VariableHash ztProgram_ResetGlobalTimeout "
    "ztProgram_Sleep ztProgram_Asynchronous_Sleep ztProgram_FatalError ztProgram_JSON_Decode "
    "ztProgram_JSON_Encode ztProgram_Lookup_ExternalFunction ztLinkBuffer_Allocate "
    "ztLinkBuffer_Free ztLinkBuffer_Concat_String ztLinkBuffer_Concat_String_Nocopy "
    "ztLinkBuffer_Concat_Char ztLinkBuffer_Concat_HexChar ztLinkBuffer_Concat_Int "
    "ztLinkBuffer_Concat_Double ztLinkBuffer_Concat_Variable ztLinkBuffer_Release ztLinkBuffer_Data "
    "ztSystemLibrary_GetFunction ztSystemLibrary_Error ztVariable_Allocate ztVariable_Allocate_Copy "
    "ztVariable_NextIdentity ztVariable_RealIdentity ztVariable_Make_Reference "
    "ztVariable_Make_CallbackStruct ztVariable_Name ztVariable_Value_Integer "
    "ztVariable_Value_Double ztVariable_Value ztVariable_Value_NS ztVariable_Value_Decimal_Size "
    "ztVariable_Value_Decimal_String ztVariable_SetValue_Integer ztVariable_SetValue_Double "
    "ztVariable_SetValue ztVariable_SetValue_Variable ztVariable_SetValue_Nocopy "
    "ztVariable_SetValue_Decimal_String ztVariable_IsNULL ztVariable_IsTrue ztVariable_Type "
    "ztVariable_Free ztVariable_Aggregate_Type ztVariable_Aggregate_List "
    "ztVariable_Set_Array_Element ztVariable_Insert_Array_Element ztVariable_Delete_Array_Elements "
    "ztVariable_Array_Merge ztVariable_Array_Copy ztVariable_Set_Struct_Member "
    "ztVariable_Delete_Struct_Member ztVariable_Array_Element ztVariable_Struct_Member "
    "ztVariable_Array_Max ztVariable_Array_Min ztVariable_Array_Next ztVariable_Array_Previous "
    "ztVariable_Array_Collapse ztVariable_ElementsUsed ztVariableList_Allocate ztVariableList_First "
    "ztVariableList_Current ztVariableList_Next ztVariableList_Entries ztVariableList_Find "
    "ztVariableList_Dump ztVariableList_SetVariable ztVariableList_Insert ztVariableList_Free "
    "ztVariableHash_Allocate ztVariableHash_Entries ztVariableHash_Index ztVariableHash_Find "
    "ztVariableHash_Insert ztVariableHash_Dump ztVariableHash_SetVariable "
    "ztVariableHash_ReplaceVariable ztVariableHash_Free ztNetwork_Normalize_IP_Address "
    "ztNetwork_Is_IP_Address ztNetwork_Is_IPv4_Address ztNetwork_Is_IPv6_Address "
    "ztNetwork_Get_Host_Address ztNetwork_Connect ztNetwork_Connect_SSL ztNetwork_Open_URL "
    "ztNetwork_Read ztNetwork_Read_Line ztNetwork_Write ztNetwork_Close ztNetwork_Error "
    "ztNetwork_HTTP_Request ztHTTPResponse_Status_Code ztHTTPResponse_Content_Length "
    "ztHTTPResponse_Read ztHTTPResponse_Close ztHTTPResponse_Error ztFile_Resolve ztFile_Open "
    "ztFile_Delete ztFile_Rename ztFile_Exists ztFile_Size ztFile_SetTime ztFile_Time "
    "ztFile_IsDirectory ztFile_MakeDirectory ztFile_RemoveDirectory ztFile_Mode ztFile_Change_Mode "
    "ztFile_Path_Separator ztFile_Copy ztFile_MakeSymbolicLink ztFile_NormalizePath ztFile_OwnerID "
    "ztFile_GroupID ztFile_Read ztFile_Write ztFile_Seek ztFile_Tell ztFile_Length ztFile_Lock "
    "ztFile_Release ztFile_Close ztFile_TouchFile ztFile_LockFile ztFile_LockFile_Valid "
    "ztFile_MakeTemporary ztDirectory_Listing ztFile_Error ztConfig_SetValue "
    "ztConfig_SetValue_Integer ztConfig_Register_Library_Commerce "
    "ztConfig_Register_Library_Database ztConfig_Register_Library_Builtin "
    "ztConfig_Register_Library_System ztConfig_SetVariable_Global ztConfig_SetVariable_System "
    "ztConfig_Set_DefaultErrorSetting ztDatabase_SetData ztDatabase_data ztDatabase_AddView "
    "ztDatabase_SetPrimaryView ztDatabase_Program ztDatabaseView_Database ztDatabaseView_SetData "
    "ztDatabaseView_data ztDatabaseView_Clear ztDatabaseView_AddVariable ztDatabaseView_Commit "
    "ztDatabaseView_SetDirty ztDatabaseView_Program ztDatabaseVariable_DatabaseView "
    "ztDatabaseVariable_SetData ztDatabaseVariable_data ztDatabaseVariable_SetDirty ";

// The names whose stubs return void: the 54 VOID entries of the untyped list plus ztProgram_Free,
// ztProgram_Register_Persistent and ztFile_Close. Spelling must match kAll exactly, because the
// test looks up whole names. A void function absent from this list would be called as if it
// returned a long, and the value compared would be whatever the result register happened to hold.
const char* const kReturnNothing =
    "ztProgram_Local_Variables ztProgram_System_Variables ztProgram_Global_Variables "
    "ztProgram_SetProcessName ztProgram_SetLanguage ztProgram_SetDefaultLanguage "
    "ztProgram_SetDefaultDatabase ztProgram_SetCharacterSet ztProgram_Free ztProgram_Output_Flush "
    "ztProgram_Register_Persistent ztProgram_Register_Local_Persistent ztProgram_ResetGlobalTimeout "
    "ztProgram_Sleep ztProgram_Asynchronous_Sleep ztVariable_Make_Reference "
    "ztVariable_Make_CallbackStruct ztVariable_Free ztVariable_Aggregate_List "
    "ztVariable_Set_Array_Element ztVariable_Insert_Array_Element ztVariable_Delete_Array_Elements "
    "ztVariable_Array_Merge ztVariable_Array_Copy ztVariable_Set_Struct_Member "
    "ztVariable_Delete_Struct_Member ztVariableList_Dump ztVariableList_SetVariable "
    "ztVariableList_Insert ztVariableList_Free ztVariableHash_Insert ztVariableHash_Dump "
    "ztVariableHash_SetVariable ztVariableHash_ReplaceVariable ztVariableHash_Free ztNetwork_Close "
    "ztHTTPResponse_Close ztFile_Close ztConfig_SetVariable_Global ztConfig_SetVariable_System "
    "ztConfig_Set_DefaultErrorSetting ztDatabase_SetData ztDatabase_SetPrimaryView "
    "ztDatabaseView_SetData ztDatabaseView_Clear ztDatabaseView_Commit ztDatabaseView_SetDirty "
    "ztDatabaseVariable_SetData ztDatabaseVariable_SetDirty ztLinkBuffer_Free "
    "ztLinkBuffer_Concat_String ztLinkBuffer_Concat_String_Nocopy ztLinkBuffer_Concat_Char "
    "ztLinkBuffer_Concat_HexChar ztLinkBuffer_Concat_Int ztLinkBuffer_Concat_Double "
    "ztLinkBuffer_Concat_Variable ";

// Looks up each name at run time, as a loader would, and calls it through a pointer type chosen by
// its result. The 193 names split into 1 double, 57 void and 135 compared with zero. Adding a host
// function means adding its stub, its name in kAll, its name in kReturnNothing if it returns
// nothing, and raising the counts below.
TEST(HostApiStubs, EveryNameIsExportedAndDoesNothing) {
  std::vector<std::string> all = Words(kAll);
  std::vector<std::string> void_list = Words(kReturnNothing);
  // A set gives the per-name lookup in the loop and also collapses repeats, so a name listed twice
  // would make the size check below see 56 instead of 57.
  std::set<std::string> returns_nothing(void_list.begin(), void_list.end());
  // Guards the list itself, since a name missing from kAll would otherwise just go untested.
  EXPECT_EQ(all.size(), 193u);
  // Catches a repeat that hides an omission: with one name left out and another entered twice, the
  // vector still has 193 entries but the set only 192.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 193u);
  EXPECT_EQ(returns_nothing.size(), 57u);
  for (const std::string& name : all) {
    // RTLD_DEFAULT searches the global symbol scope of the running process, so the stubs must be
    // in a dynamic symbol table. On ELF systems, stubs linked straight into the test executable
    // are found only if it is linked to export its symbols. The lookup uses the unmangled name, so
    // it also fails for a stub that lost its extern "C".
    void* address = dlsym(RTLD_DEFAULT, name.c_str());
    // ASSERT rather than EXPECT, because the address is called next: a missing name ends the test
    // here instead of jumping to null, and later names are then not checked.
    ASSERT_NE(address, nullptr) << name;
    if (name == "ztVariable_Value_Double") {
      // Handled apart because common 64-bit ABIs return a double in a floating-point register,
      // where a call typed as returning long would not look.
      EXPECT_EQ(reinterpret_cast<double (*)()>(address)(), 0.0);
    } else if (returns_nothing.count(name)) {
      // There is no result to compare; the check is that the call comes back.
      reinterpret_cast<void (*)()>(address)();
    } else {
      // Where long is as wide as a pointer, as on 64-bit Linux, a null pointer result reads as 0L.
      // EXPECT lets the loop go on, so one run can report several wrong stubs, each by name.
      EXPECT_EQ(reinterpret_cast<long (*)()>(address)(), 0L) << name;
    }
  }
}

}  // namespace
