// Attributes of script tags: which (tag, attribute) pair a name is, and how
// a literal value is checked and stored or acted on.

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "assembler/opcode_lookup.h"
#include "compiler/compiler_application.h"
#include "compiler/compiler_parser.h"
#include "compiler/opcode_queue.h"
#include "compiler/tag_attributes.h"

namespace {

// Turns each attribute of a script tag into a stored value or an immediate effect on the compiler.
// Attribute_Name resolves a name against the open tag and leaves the result in attribute_code;
// Attribute_Value takes that code, clears it, and lets the form in the attribute's table row
// choose the check and the way of storing. So a name has to come before its value, and a flag
// still waiting for one when the next known name arrives is completed with 1. Keyword lists become
// bit masks that change parser state or go into queued opcodes.
const int OXEL_TAG = 48;
const int IMPORT_TAG = 2;
const int CAPTURE_TAG = 59;
const int LOCALIZED_TAG = 24;
const int DIMENSION_TAG = 50;

// The lengths are compared first because text is a slice that need not end in a zero byte: "PEM"
// matches "pem", but "pe" and "pemx" do not.
bool Equals(const char* text, int length, const char* word) {
  int n = static_cast<int>(strlen(word));
  return length == n && strncasecmp(text, word, n) == 0;
}

// A filter of only blanks, braced or not: its tag compiles it as no filter.
bool Blank_Filter(const char* text, int length) {
  // For "{ }" the braces leave from 1 and to 2, the blank moves from to 2, and the result is true.
  // Empty text is blank too, while a lone "{" is too short to lose its brace and counts as a
  // filter.
  int from = 0, to = length;
  if (to >= 2 && text[0] == '{' && text[to - 1] == '}') from++, to--;
  while (from < to && isspace(static_cast<unsigned char>(text[from]))) from++;
  while (to > from && isspace(static_cast<unsigned char>(text[to - 1]))) to--;
  return from == to;
}

}  // namespace

double CompilerParser::Target_Version() {
  return application_ ? application_->target_version : 5.51;
}

int CompilerParser::Obfuscation_Bytes() { return application_ ? application_->obfuscation_bytes : 0; }

// Gives a flag attribute written without a value its default of 1. The pending code is cleared on
// every path, so any other attribute left without a value is dropped here silently.
void CompilerParser::Complete_Presence_Flag() {
  int code = attribute_code;
  attribute_code = ATTRIBUTE_CODE_NONE;
  // An attribute that may stand without a value has to be in this list; the form of its row alone
  // does not bring it here. Each code listed also needs a row in the table, since the row is used
  // without a null check.
  if (code != 59 && code != 123 && code != 126 && code != 170) return;
  const TagAttribute* row = TagAttributes::ForCode(code);
  AttributeValue* value = tag_attributes->Element(row->element);
  int failed = row->form == TAGATTR_FLAG_STRING
                   ? value->Set_Literal(Generate_String_Directive("1", 1, EXPRESSIONSTATE_ESCAPED), ATTREXPR_VALUE)
                   : value->Set_Literal(1, ATTREXPR_CONSTANT);
  if (failed)
    value->Report_Fault(this);
  else
    value->line = Linenumber();
}

int CompilerParser::Attribute_Name(char const* text, int length) {
  const _TagLookup* row = attribute_lookup.Lookup(text, length);
  // Under the OXEL tag an unknown name is not refused yet, because it may be a tag name followed
  // by _ERROR.
  if (!row && tag_id != OXEL_TAG) {
    attribute_code = ATTRIBUTE_CODE_IGNORED;
    return Report(Diagnostic::W1_UnknownAttributeName, {DiagnosticArg(text, length)});
  }
  // Has to run before attribute_code is overwritten below, as that code is the only record of the
  // waiting flag.
  Complete_Presence_Flag();
  if (!row) {
    // <tag name>_ERROR of the OXEL tag.
    if (length > 6 && strncasecmp(text + length - 6, "_ERROR", 6) == 0) {
      // ZTCALL_ERROR has 12 characters, so the first 6 are looked up as a tag name. The tag's id
      // waits in tag_error_tag until Attribute_Value queues it with the value's bits.
      const _TagLookup* tag = tag_lookup_.Lookup(text, length - 6);
      if (tag) {
        tag_error_tag = tag->id;
        attribute_code = ATTRIBUTE_CODE_TAG_ERROR;
        return 0;
      }
    }
    attribute_code = ATTRIBUTE_CODE_IGNORED;
    return Report(Diagnostic::W1_UnknownAttributeName, {DiagnosticArg(text, length)});
  }
  // A tag without attributes of its own (ZtELSE) is told about like any other.
  if (const TagAttribute* attribute = TagAttributes::Find(tag_id, row->id)) {
    attribute_code = attribute->code;
    return 0;
  }
  // The code must differ from ATTRIBUTE_CODE_NONE, which would make Attribute_Value write the
  // value to the page.
  attribute_code = ATTRIBUTE_CODE_IGNORED;
  if (tag_name.buffer) return Report(Diagnostic::W6_TagDoesUseAttribute, {tag_name.upper(), DiagnosticArg(text, length)});
  return 0;
}

// Clears the pending code at once, so a second value without a new name is treated as page text. A
// negative length means that text ends in a zero byte, and null text then counts as empty.
int CompilerParser::Attribute_Value(char const* text, int length) {
  int code = attribute_code;
  attribute_code = ATTRIBUTE_CODE_NONE;
  if (length < 0) length = text ? static_cast<int>(strlen(text)) : 0;
  if (!text) text = "";

  if (code == ATTRIBUTE_CODE_NONE) {
    // Braces read back as text: written to the page with the closing quote.
    AttributeValue* scratch = tag_attributes->Element(0);
    if (scratch->ident != -1 || scratch->code) {
      scratch->Store_Fault(171, Diagnostic_Text(Diagnostic::E171_AttributeUsedMoreOnce));
      return scratch->Report_Fault(this);
    }
    opcode_queue->Queue_Opcode(OP_pushc, Generate_String_Directive(text, length, EXPRESSIONSTATE_RAW), 0);
    opcode_queue->Queue_Opcode(OP_out, 0, 0);
    opcode_queue->Queue_Opcode(OP_pushc, Generate_String_Directive("\"", 1, EXPRESSIONSTATE_RAW), 0);
    opcode_queue->Queue_Opcode(OP_out, 0, 0);
    return 0;
  }
  const TagAttribute* row = TagAttributes::ForCode(code);
  // A code without a table row has nothing to check or store, so its value is dropped without a
  // report.
  if (!row) return 0;

  int bits = 0;
  // Forms that act at once return from this switch; those that only need a check break out of it
  // and are stored further down.
  switch (row->form) {
    case TAGATTR_LEVEL: {
      // Saved before the call below, which may replace the current flags.
      if (row->tag == CAPTURE_TAG) captured_output_flags = current_output_flags;
      int result = Set_StandardOutputLevel(&bits, text, length);
      if (row->tag == LOCALIZED_TAG) {
        // Here -1 means that no restore value has been taken yet, so a repeated attribute keeps
        // the first one.
        if (localized_restore == -1) localized_restore = saved_localized_output_flags;
        localized_output_flags = bits;
      }
      // Only the compress bit goes into the opcode: "html, text" makes mask 3 and queues 0, while
      // a mask of 6 queues 1.
      opcode_queue->Queue_Opcode(OP_stdoutput, (bits & PARSER_OUTPUT_COMPRESS) ? 1 : 0, 0);
      return result;
    }
    case TAGATTR_ERROR_LEVEL: {
      int result = Parse_ErrorOutputLevel(&bits, text, length);
      opcode_queue->Queue_Opcode(OP_erroutput, bits, 0);
      return result;
    }
    case TAGATTR_INTERPRET:
      return Oxel_Interpret(text, length);
    case TAGATTR_TAG_ERROR: {
      int result = Tag_Error_Value(&bits, text, length);
      opcode_queue->Queue_Opcode(OP_tagerror, tag_error_tag, bits);
      return result;
    }
    case TAGATTR_IDENT:
      return Output_Ident_Directive(directive_output, text, length);
    case TAGATTR_ON_OFF:
      if (Equals(text, length, "on")) {
        include_interpret = 1;
        return 0;
      }
      if (Equals(text, length, "off")) {
        include_interpret = 0;
        return 0;
      }
      // Any other word leaves include_interpret as it was.
      return Report(Diagnostic::E217_ZtincludeInterpretMustOff, {DiagnosticArg(text, length)});
    case TAGATTR_CERTTYPE:
      if (!Equals(text, length, "pem") && !Equals(text, length, "asn1"))
        return Report(Diagnostic::E184_ZtcallCerttypeMustPemAsn1, {DiagnosticArg(text, length)});
      break;
    case TAGATTR_DYNAMIC: {
      // A blank filter skips the expression check but is still stored below.
      if (Blank_Filter(text, length)) break;
      int result = Check_Dynamic_Expression_String(text, length, row->tag == IMPORT_TAG ? "ZtIMPORT filter" : "filter");
      if (result) {
        // The refused value is not stored, so this member is what records the refusal after the
        // return.
        dynamic_value_refused = true;
        return result;
      }
      break;
    }
    default:
      break;
  }

  AttributeValue* value;
  // The block element is tested first; any other negative element means that the attribute stores
  // nothing.
  if (row->element == TAGATTR_BLOCK_ELEMENT) {
    int result = 0;
    value = Array_Block_Element(row->tag, &result);
    if (!value) return result;
  } else if (row->element >= 0) {
    value = tag_attributes->Element(row->element);
  } else {
    return 0;
  }

  AttrExprType mode = static_cast<AttrExprType>(row->mode);
  int failed;
  switch (row->form) {
    case TAGATTR_POSITIVE_CONSTANT:
      failed = value->Set_Literal(Generate_Integral_String_Directive(text, length, EXPRESSIONSTATE_ESCAPED), mode);
      break;
    case TAGATTR_VARIABLE:
      failed = value->Set_Literal(this, text, length, mode);
      break;
    case TAGATTR_TEXT:
    case TAGATTR_DYNAMIC:
    case TAGATTR_QUALIFIERS:
    case TAGATTR_NEW_TEXT:
      failed = value->Set_Simple_Text(text, length, mode);
      break;
    case TAGATTR_FLAG_STRING:
      // The text is not looked at: any value stores "1", the same as leaving the value out.
      failed = value->Set_Literal(Generate_String_Directive("1", 1, EXPRESSIONSTATE_ESCAPED), ATTREXPR_VALUE);
      break;
    case TAGATTR_FLAG_INTEGER:
      failed = value->Set_Literal(1, ATTREXPR_CONSTANT);
      break;
    case TAGATTR_ROW:
      // The two words become the row strings "-1" and "-2"; anything else is stored as written.
      if (Equals(text, length, "top"))
        failed = value->Set_Literal(Generate_String_Directive("-1", 2, EXPRESSIONSTATE_ESCAPED), mode);
      else if (Equals(text, length, "bottom"))
        failed = value->Set_Literal(Generate_String_Directive("-2", 2, EXPRESSIONSTATE_ESCAPED), mode);
      else
        failed = value->Set_Literal(Generate_String_Directive(text, length, EXPRESSIONSTATE_ESCAPED), mode);
      break;
    default:
      failed = value->Set_Literal(Generate_String_Directive(text, length, EXPRESSIONSTATE_ESCAPED), mode);
      break;
  }
  // A duplicate shows up only here, after its string was generated: VALUE="1" followed by
  // VALUE="2" reports E171, yet the string "2" is in the output.
  if (failed) return value->Report_Fault(this);
  value->line = Linenumber();
  return 0;
}

// Hands out the element for the next attribute inside an array block, or null with the report's
// result in *result when no block is open.
AttributeValue* CompilerParser::Array_Block_Element(int tag, int* result) {
  *result = 0;
  if (array_block_kind == 0 || !array_block_attributes) {
    *result = Report(tag == DIMENSION_TAG ? Diagnostic::E146_ZtdimensionOutsideZtassignarrayZtreferencearrayBlock
                                          : Diagnostic::E146_ZtmemberOutsideZtassignarrayZtreferencearrayBlock);
    return nullptr;
  }
  // Inside a false ZtIFDEF the value is read and dropped: the dimension is not part of the block.
  if (Suspended()) {
    // Reset on each use, so that a value dropped earlier does not make this one look like a
    // duplicate.
    scratch_value.Reset();
    return &scratch_value;
  }
  // The index moves on with each attribute, not each tag: INDEX on one tag and NAME on the next
  // fill elements 0 and 1.
  return array_block_attributes->Element(array_block_count++);
}

// Applies the words from left to right, each setting or clearing its entry's bit, so a later word
// can undo an earlier one. Entries count their uses, so the table must be a fresh copy for each
// list. The mask is filled in even when the result is nonzero.
int CompilerParser::String_To_Bitmap(int* bits, const char* text, int length, _String_To_Bitmap_Entry* table,
                                     int count, const char* attribute) {
  *bits = 0;
  int result = 0;
  int i = 0;
  for (;;) {
    while (i < length && (isspace(static_cast<unsigned char>(text[i])) || text[i] == ',')) i++;
    int start = i;
    while (i < length && !isspace(static_cast<unsigned char>(text[i])) && text[i] != '"' && text[i] != ',') i++;
    // No progress means the end of the text or a double quote, which neither loop steps over.
    if (i == start) break;
    _String_To_Bitmap_Entry* entry = nullptr;
    for (int k = 0; k < count && !entry; k++)
      if (table[k].length == i - start && strncasecmp(table[k].name, text + start, i - start) == 0) entry = &table[k];
    if (!entry) {
      // Once a report has returned nonzero, later words are no longer reported, though known ones
      // still change the mask.
      if (result == 0)
        result = Report(Diagnostic::W4_UnrecognizedParameterAttribute, {DiagnosticArg(text + start, i - start), attribute});
      continue;
    }
    if (result == 0) {
      entry->use_count++;
      if (entry->use_count > 1) result = Report(Diagnostic::W5_ValueUsedMoreOnceAttribute, {entry->name, attribute});
      if (entry->no_effect) {
        // Replaces the result only when nonzero, so that a failure from the repeated-word report
        // is not lost.
        int r = Report(Diagnostic::W51_ValueNoEffectCompiledOxel, {entry->name, attribute});
        if (r) result = r;
      }
    }
    if (entry->set)
      *bits |= entry->bit;
    else
      *bits &= ~entry->bit;
  }
  return result;
}

int CompilerParser::Parse_ErrorOutputLevel(int* bits, const char* text, int length) {
  // The array size has to agree with the count passed below and must not exceed the keyword table,
  // because memcpy copies exactly this many entries.
  _String_To_Bitmap_Entry table[3];
  memcpy(table, ErrorOutputLevelKeywords, sizeof table);
  return String_To_Bitmap(bits, text, length, table, 3, "ERROROUTPUTLEVEL");
}

int CompilerParser::Parse_StandardOutputLevel(int* bits, const char* text, int length) {
  _String_To_Bitmap_Entry table[3];
  memcpy(table, StandardOutputLevelKeywords, sizeof table);
  return String_To_Bitmap(bits, text, length, table, 3, "STANDARDOUTPUTLEVEL");
}

// Puts the flags into effect only when the list was accepted, but returns them in *bits either
// way, because Attribute_Value queues an opcode from them regardless.
int CompilerParser::Set_StandardOutputLevel(int* bits, const char* text, int length) {
  int flags = 0;
  int result = Parse_StandardOutputLevel(&flags, text, length);
  if (result == 0) Set_Output_Flags(flags);
  *bits = flags;
  return result;
}

int CompilerParser::Oxel_Interpret(const char* text, int length) {
  _String_To_Bitmap_Entry table[3];
  memcpy(table, InterpretKeywords, sizeof table);
  int bits = 0;
  int result = String_To_Bitmap(&bits, text, length, table, 3, "INTERPRET");
  // Only the lowest bit matters: "tags" switches html_expressions off and "HTML_EXPRESSIONS"
  // switches it on. A refused list leaves it alone.
  if (result == 0) html_expressions = (bits & 1) ? 1 : 0;
  return result;
}

// The words act on two bits, so "nonfatal, nodisplay" gives 0 and "fatal,display" gives 3.
int CompilerParser::Tag_Error_Value(int* bits, const char* text, int length) {
  _String_To_Bitmap_Entry table[4];
  memcpy(table, TagErrorKeywords, sizeof table);
  return String_To_Bitmap(bits, text, length, table, 4, "OXEL Zt(tagname)_ERROR");
}
