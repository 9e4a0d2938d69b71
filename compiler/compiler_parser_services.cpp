// Mail, HTTP, commerce, import, export and localized-text tags.

#include <string.h>

#include "assembler/opcode_lookup.h"
#include "compiler/attribute_value.h"
#include "compiler/compiler_parser.h"
#include "compiler/opcode_queue.h"

namespace {

template <class T>
T* Pop_Top(Stack<T>& stack) {
  stack.Top();
  return stack.Pop();
}

// What each loop block of the outside world queues.
struct LoopBlock {
  int open_tag;
  const char* name;
  int loop;
  int stop;
  Diagnostic stop_outside;
  Diagnostic continue_outside;
};

const LoopBlock kLoopBlocks[] = {
    {TAG_POP, "ZtPOP", OP_pop3_loop, OP_pop3_stop, Diagnostic::E160_ZtpopstopZtpopBlock,
     Diagnostic::E197_ZtpopcontinueOutsideZtpopBlock},
    {TAG_CALL, "ZtCALL", OP_http_loop, OP_http_stop, Diagnostic::E147_ZtcallstopZtcallBlock,
     Diagnostic::E199_ZtcallcontinueOutsideZtcallBlock},
    {TAG_COMMERCE, "ZtCOMMERCE", OP_commerce_loop, OP_commerce_stop, Diagnostic::E150_ZtcommercestopZtcommerceBlock,
     Diagnostic::E200_ZtcommercecontinueOutsideZtcommerceBlock},
    {TAG_IMPORT, "ZtIMPORT", OP_import_loop, OP_import_stop, Diagnostic::E155_ZtimportstopZtimportBlock,
     Diagnostic::E196_ZtimportcontinueOutsideZtimportBlock},
};

const LoopBlock& Block_Of(int id) {
  switch (id) {
    case TAG_POP:
    case TAG_POPSTOP:
    case TAG_POPDELETE:
    case TAG_POPCONTINUE:
      return kLoopBlocks[0];
    case TAG_CALL:
    case TAG_CALLSTOP:
    case TAG_CALLCONTINUE:
      return kLoopBlocks[1];
    case TAG_COMMERCE:
    case TAG_COMMERCESTOP:
    case TAG_COMMERCECONTINUE:
      return kLoopBlocks[2];
    default:
      return kLoopBlocks[3];
  }
}

// The ZtCALL attributes by element, for the messages about old engines.
const char* const kCallAttributes[] = {"ACTION",   "METHOD",   "FIELDS",    "FILES", "CONTENT-TYPE",
                                       "CERTFILE", "CERTTYPE", "HEADERS",   "TIMEOUT", "CERTPASS",
                                       "CERTVALUE", "FLAGS",   "PIN-ALGORITHM", "PIN-DIGEST"};

}  // namespace

Stack<Block_Resolution_Info>* CompilerParser::Loop_Block_Stack(int open_tag) {
  switch (open_tag) {
    case TAG_POP:
      return &pop_stack;
    case TAG_CALL:
      return &call_block_stack;
    case TAG_COMMERCE:
      return &commerce_stack;
    default:
      return &import_stack;
  }
}

// ---------------------------------------------------------------------------
// Loop blocks

int CompilerParser::Generate_Block_Start(int id) {
  switch (id) {
    case TAG_POP: {
      if (!Given(0) || !Given(1) || !Given(2) || !Given(3))
        return Report(Diagnostic::E141_ZtpopRequiresMailhostLoginPassword);
      tag_attributes->Output(4, 0);
      int number = Next_Label();
      pop_stack.Push(New_Block(number));
      Opcode_Queue()->Queue_Opcode_With_Label(OP_pop3, LABEL_END, number);
      Opcode_Queue()->Queue_Generated_Label(LABEL_START, number);
      return 0;
    }
    case TAG_COMMERCE: {
      if (!Given(0)) return Report(Diagnostic::E132_ZtcommerceTagRequiresMethodAttribute);
      tag_attributes->Output(3, 0);
      int number = Next_Label();
      commerce_stack.Push(New_Block(number));
      Opcode_Queue()->Queue_Opcode(OP_spush, 0, 0);
      Opcode_Queue()->Queue_Opcode_With_Label(OP_commerce, LABEL_END, number);
      Opcode_Queue()->Queue_Generated_Label(LABEL_START, number);
      return 0;
    }
    case TAG_CALL: {
      if (!Given(0) || !Given(1)) return Report(Diagnostic::E131_ZtcallTagRequiresActionMethod);
      int number = Next_Label();
      call_block_stack.Push(New_Block(number));
      Opcode_Queue()->Queue_Opcode(OP_spush, 0, 0);
      int result = Generate_Call(number);
      if (result) return result;
      Opcode_Queue()->Queue_Generated_Label(LABEL_START, number);
      return 0;
    }
    default:
      return Generate_Import();
  }
}

int CompilerParser::Generate_Call(int number) {
  // ACTION 0 ... PIN-DIGEST 13.
  int highest = -1;
  for (int i = 0; i <= 13; i++)
    if (Given(i)) highest = i;
  int count = highest + 1;
  double version = Target_Version();
  if (version < 5.0) {
    if (count <= 5) {
      tag_attributes->Output(5, 0);
      Opcode_Queue()->Queue_Opcode_With_Label(OP_http, LABEL_END, number);
      return 0;
    }
    if (count <= 8) {
      int result = Output_Version(1, 4);
      if (result == 1) return result;
      tag_attributes->Output(8, 0);
      Opcode_Queue()->Queue_Opcode_With_Label(OP_http_cf, LABEL_END, number);
      return 0;
    }
    // No request instruction of these engines carries more than eight values.
    return Report(Diagnostic::E214_EngineVersionDoesSupportAttribute,
                  {Engine_Version_Text(), kCallAttributes[highest]});
  }
  int result = Output_Version(1, 7);
  if (result == 1) return result;
  if (count <= 5)
    count = 5;
  else if (count <= 8)
    count = 8;
  if (count > 10) {
    if (Given(5) && Given(10)) return Report(Diagnostic::E221_ZtcallTagHaveBothCertfile);
    if (Given(10) && version < 5.24)
      return Report(Diagnostic::E222_EngineVersionDoesSupportCertvalue, {Engine_Version_Text()});
  }
  if (count > 11 && Given(11) && version < 5.32)
    return Report(Diagnostic::E224_EngineVersionDoesSupportFlags, {Engine_Version_Text()});
  if (count > 12) {
    if ((Given(12) || Given(13)) && version < 5.33)
      return Report(Diagnostic::E225_EngineVersionDoesSupportPin, {Engine_Version_Text()});
    if (Given(12) != Given(13)) return Report(Diagnostic::E226_ZtcallTagRequiresValuesBoth);
  }
  tag_attributes->Output(count, 0);
  Opcode_Queue()->Queue_Opcode_With_Label_and_Immediate(OP_httpn, LABEL_END, number, count);
  return 0;
}

int CompilerParser::Generate_Import() {
  // FILE 0, DELIMITER 1, FIELDS 2, FILTER 3, FILTER_TYPE 4.
  if (!Given(0) || !Given(1) || !Given(2))
    return Report(Diagnostic::E137_ZtimportRequiresFileFieldsDelimiter);
  bool empty = true;
  if (Literal(3)) {
    int length = 0, braced = 0;
    tag_attributes->Element(3)->Chomped_Filter_String(&length, &braced);
    empty = length == 0;
  } else if (Given(3)) {
    empty = false;
  }
  int request = OP_import;
  if (empty) {
    tag_attributes->Output(3, 0);
  } else {
    AttrExpr_Filter_Type type;
    int result = Filter_Type_Of(4, &type);
    if (result) return result;
    result = Prepare_Filter(3, type, &empty);
    if (result) return result;
    tag_attributes->Output(4, 0);
    request = OP_importf;
  }
  int number = Next_Label();
  Opcode_Queue()->Queue_Opcode_With_Label(request, LABEL_END, number);
  import_stack.Push(New_Block(number));
  Opcode_Queue()->Queue_Generated_Label(LABEL_START, number);
  return 0;
}

int CompilerParser::Generate_Block_Continue(int id) {
  const LoopBlock& block = Block_Of(id);
  Block_Resolution_Info* top = Loop_Block_Stack(block.open_tag)->Top();
  if (!top) return Report(block.continue_outside);
  if (int result = Check_Block_Region(top, block.name)) return result < 0 ? 0 : result;
  Jump_Back(block.loop, LABEL_START, top);
  Settle();
  Jump_To_End(OP_jmp, top);
  return 0;
}

int CompilerParser::Generate_Block_Stop(int id) {
  const LoopBlock& block = Block_Of(id);
  Block_Resolution_Info* top = Loop_Block_Stack(block.open_tag)->Top();
  if (id == TAG_POPDELETE) {
    if (!top) return Report(Diagnostic::E159_ZtpopdeleteZtpopBlock);
    if (int result = Check_Block_Region(top, block.name)) return result < 0 ? 0 : result;
    Opcode_Queue()->Queue_Opcode(OP_pop3_delete, 0, 0);
    return 0;
  }
  if (!top) return Report(block.stop_outside);
  if (int result = Check_Block_Region(top, block.name)) return result < 0 ? 0 : result;
  Jump_To_End(block.stop, top);
  return 0;
}

// ---------------------------------------------------------------------------
// Mail and export

int CompilerParser::Generate_SMTP() {
  if (open_smtp) return Report(Diagnostic::E162_ZtsmtpBlocksCannotNested);
  if (!Given(0) || !Given(1) || !Given(2)) return Report(Diagnostic::E163_ZtsmtpTagMissingFromMailhost);
  int number = label_counter;
  int result = tag_attributes->Output_SMTP(number);
  if (result) return result;
  open_smtp = New_Block(number);
  label_counter++;
  return 0;
}

int CompilerParser::Generate_End_SMTP() {
  if (!open_smtp) return Report(Diagnostic::E129_ZtsmtpWithoutZtsmtpTag);
  int result = Check_Block_Region(open_smtp, "ZtSMTP", BLOCK_END);
  if (result < 0) return 0;
  if (!result) {
    Opcode_Queue()->Queue_Opcode(OP_smtp_end, 0, 0);
    Opcode_Queue()->Queue_Generated_Label(LABEL_END, open_smtp->number);
    Arrive(open_smtp->end_sources);
    Settle();
  }
  delete open_smtp;
  open_smtp = nullptr;
  return result;
}

int CompilerParser::Generate_Export() {
  if (!Given(0) || !Given(1) || !Given(2)) return Report(Diagnostic::E152_ZtexportRequiresFileFieldsDelimiter);
  tag_attributes->Output(3, 0);
  Opcode_Queue()->Queue_Opcode(OP_export, 0, 0);
  return 0;
}

// ---------------------------------------------------------------------------
// Localized texts

int CompilerParser::Generate_Localized_Start() {
  // The compiled file has one open localized block: the open one stays as it is.
  if (localized_block) {
    refused_localized_blocks++;
    return Report(Diagnostic::E233_NestedZtlocalizedBlocksAllowed);
  }
  saved_localized_output_flags = current_output_flags;
  localized_restore = -1;
  Set_Output_Flags(0);
  localized_output_flags = 7;
  localized_text_count = 0;
  return 0;
}

int CompilerParser::Generate_Localized() {
  // ID 3, NAME 5. A block open at the end of the tag is the one a refused nested tag left alone.
  if (localized_block) return 0;
  String* given = Literal(3);
  // Code that is not generated takes no ID: the block of the other configuration keeps its own.
  bool record = !Suspended();
  String id;
  if (given && !(record && localized_ids->Find(given->buffer ? given->buffer : "", given->length))) {
    id = *given;
  } else {
    String stem = given ? *given : Current_File();
    int counter = localized_id_counter;
    // Generated ids move on until one is free: two blocks never share one.
    do {
      id = stem;
      id += '-';
      id += counter++;
    } while (record && localized_ids->Find(id.buffer, id.length));
    if (record) localized_id_counter = counter;
  }
  if (record) localized_ids->Insert(new String(id));
  AttributeValue* value = tag_attributes->Element(3);
  value->Reset();
  value->Set_Simple_Text(id.buffer ? id.buffer : "", id.length, ATTREXPR_VALUE);
  localized_block = New_Block(0);
  localized_block_position = Conditional_Position();
  localized_block_id = id;
  localized_block_name.Move_From(*tag_attributes->Element(5));
  return 0;
}

int CompilerParser::Generate_End_Localized() {
  if (refused_localized_blocks > 0) {
    refused_localized_blocks--;
    return 0;
  }
  // A closing tag in another conditional block than its opening one has no opening tag in some configuration.
  if (!localized_block || localized_block_position != Conditional_Position())
    return Report(Diagnostic::E232_ZtlocalizedWithoutMatchingZtlocalized);
  int result = 0;
  if (localized_text) {
    // The text would go on collecting the page after the block.
    result = Report_Open_Block(&localized_text_start, "ZtLOCALIZED-TEXT");
    delete localized_text;
    localized_text = nullptr;
    localized_text_language.Reset();
    refused_localized_texts++;
  }
  // The instruction that shows the text would stand in another function than the block's page text.
  bool crossed = localized_block->function != current_function;
  int crossing = crossed ? 0 : Check_End_File(localized_block, "ZtLOCALIZED");
  if (!crossed && !crossing) crossing = Check_Crossing(localized_block, "ZtLOCALIZED");
  delete localized_block;
  localized_block = nullptr;
  if (crossed || crossing) {
    localized_block_name.Reset();
    Set_Output_Flags(saved_localized_output_flags);
    return crossed ? Report(Diagnostic::E235_BlocksCannotCrossZtfunction, {"ZtLOCALIZED"}) : crossing;
  }
  String id = localized_block_id;
  tag_attributes->Element(5)->Move_From(localized_block_name);
  int number = Generate_String_Directive(id.buffer ? id.buffer : "", id.length, EXPRESSIONSTATE_ESCAPED);
  if (Given(5)) {
    Opcode_Queue()->Queue_Opcode(OP_localizev, number, 0);
    int r = tag_attributes->Output_Assignment(-1, 5, -1, -1, nullptr, 0);
    if (r) result = r;
  } else {
    Opcode_Queue()->Queue_Opcode(OP_localize, number, 0);
  }
  // The page after the block runs at the level from before it.
  if (localized_restore != -1) Opcode_Queue()->Queue_Opcode(OP_stdoutput, (localized_restore >> 2) & 1, 0);
  Set_Output_Flags(saved_localized_output_flags);
  return result;
}

int CompilerParser::Generate_Localized_Text() {
  // The tag resets no attributes of its own: a LANGUAGE an earlier tag left in its element is not its own.
  tag_attributes->Element(2)->Reset();
  if (localized_text) {
    refused_localized_texts++;
    return Report(Diagnostic::E127_ZtlocalizedTextInsideZtlocalizedText);
  }
  // Outside a block the text would switch off the page text that follows, and has no ID to go with.
  if (!localized_block) {
    refused_localized_texts++;
    return Report(Diagnostic::E231_ZtlocalizedTextOutsideZtlocalizedBlock);
  }
  localized_text = new String("");
  delete localized_text_start;
  localized_text_start = New_Block(0);
  localized_text_position = Conditional_Position();
  localized_language_taken = false;
  Set_Output_Flags(localized_output_flags);
  // Only the texts of the compiled configuration count for the file version.
  if (Suspended()) return 0;
  localized_text_count++;
  if (localized_text_count >= 2) Output_Version(1, 8);
  return 0;
}

int CompilerParser::Take_Localized_Language() {
  // LANGUAGE 2: the tags inside the text reset the element for their own attributes.
  if (!localized_text || localized_language_taken) return 0;
  localized_language_taken = true;
  localized_text_language.Move_From(*tag_attributes->Element(2));
  return 0;
}

int CompilerParser::Generate_End_Localized_Text() {
  if (refused_localized_texts > 0) {
    refused_localized_texts--;
    return 0;
  }
  if (!localized_text || localized_text_position != Conditional_Position())
    return Report(Diagnostic::E232_ZtlocalizedTextWithoutMatchingZtlocalizedText);
  int result = 0;
  // Opened in one function and closed in another, the text's tags would hold code of two functions between
  // them; the output level is the function's to restore.
  bool crossed = localized_text_start->function != current_function;
  int refused = 0;
  if (crossed) {
    result = Report(Diagnostic::E235_BlocksCannotCrossZtfunction, {"ZtLOCALIZED-TEXT"});
  } else if ((refused = Check_End_File(localized_text_start, "ZtLOCALIZED-TEXT")) ||
             (refused = Check_Crossing(localized_text_start, "ZtLOCALIZED-TEXT"))) {
    result = refused;
  } else if (!localized_text_language.Given()) {
    result = Report(Diagnostic::E140_ZtlocalizedTextRequiresLanguageAttribute);
  } else if (String* language = localized_text_language.text) {
    Output_Localized_Directive(language->buffer ? language->buffer : "", language->length,
                               localized_block_id.buffer ? localized_block_id.buffer : "", localized_block_id.length,
                               localized_text->buffer ? localized_text->buffer : "", localized_text->length);
  } else {
    result = 1;  // an expression, refused where it stood
  }
  localized_text_language.Reset();
  delete localized_text;
  localized_text = nullptr;
  delete localized_text_start;
  localized_text_start = nullptr;
  if (!crossed) Set_Output_Flags(0);
  return result;
}

int CompilerParser::Check_Localized_Token() {
  if (localized_text) return Report(Diagnostic::E127_ZtlocalizedTokenInsideZtlocalizedText);
  return 0;
}

int CompilerParser::Generate_Localized_Token() {
  // VALUE 0, NAME 1: NAME is the variable the value goes to, a name the engine looks up as written.
  if (!Given(1)) return Report(Diagnostic::E234_ZtlocalizedTokenRequiresNameAttribute);
  if (tag_attributes->Element(1)->code) return Report(Diagnostic::E234_ExpressionValidZtlocalizedTokenName);
  return tag_attributes->Output_Assignment(0, 1, -1, -1, nullptr, 0);
}
