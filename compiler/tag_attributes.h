#ifndef OXEL_COMPILER_TAG_ATTRIBUTES_H
#define OXEL_COMPILER_TAG_ATTRIBUTES_H

// The attributes every script tag accepts. Each (tag, attribute) pair has an
// attribute code; the row says which element of the tag's value array takes
// the value, how a literal value is checked and stored, and what happens to
// a value written as an expression in braces.

// How a literal value is stored.
enum TagAttributeForm {
  TAGATTR_CONSTANT,          // string constant with escape processing
  TAGATTR_POSITIVE_CONSTANT, // as above, after checking for an integer above 0
  TAGATTR_VARIABLE,          // a variable name
  TAGATTR_TEXT,              // the text unchanged
  TAGATTR_QUALIFIERS,        // member and index qualifiers
  TAGATTR_NEW_TEXT,          // text pushed later as a new string constant
  TAGATTR_FLAG_STRING,       // presence flag stored as the string constant "1"
  TAGATTR_FLAG_INTEGER,      // presence flag stored as the integer 1
  TAGATTR_CERTTYPE,          // "pem" or "asn1"
  TAGATTR_ROW,               // "top", "bottom" or a constant
  TAGATTR_LEVEL,             // standard output level keywords
  TAGATTR_ERROR_LEVEL,       // error output level keywords
  TAGATTR_INTERPRET,         // interpretation keywords of the OXEL tag
  TAGATTR_TAG_ERROR,         // tag error keywords (<tag>_ERROR of OXEL)
  TAGATTR_IDENT,             // ident directive
  TAGATTR_ON_OFF,            // "on" or "off"
  TAGATTR_DYNAMIC            // the text, checked as a dynamic expression
};

// What a value in braces does.
enum TagAttributeExpression {
  TAGATTR_EXPR_COMPILE, // compiled into expression_element with expression_mode
  TAGATTR_EXPR_CAPTURE, // the braces and their text are read as a literal
  TAGATTR_EXPR_REFUSE   // reported with refusal_code and refusal
};

// Element number of the attributes that go into the next element of the
// enclosing ZtASSIGNARRAY or ZtREFERENCEARRAY block.
const int TAGATTR_BLOCK_ELEMENT = -2;

// Attribute type of the OXEL tag's <tag name>_ERROR attributes (no name of
// the vocabulary stands for them).
const int TAGATTR_TAG_ERROR_TYPE = -1;

struct TagAttribute {
  int tag;               // tag id
  int type;              // attribute type (synonyms share one)
  const char* name;      // the attribute's main spelling
  int code;              // attribute code
  int element;           // element of the value array; -1 none
  TagAttributeForm form;
  int mode;              // AttrExprType of a literal value
  TagAttributeExpression expression;
  int expression_element;
  int expression_mode;
  int refusal_code;
  const char* refusal;
};

// Attribute codes with a meaning of their own.
const int ATTRIBUTE_CODE_NONE = 0;
const int ATTRIBUTE_CODE_IGNORED = 1;
const int ATTRIBUTE_CODE_TAG_ERROR = 98;
const int ATTRIBUTE_CODE_HIGHEST = 170;

class TagAttributes {
 public:
  // The row of attribute type `type` on tag `tag`, or null.
  static const TagAttribute* Find(int tag, int type);
  // The row of an attribute code, or null (0, 1, unused codes).
  static const TagAttribute* ForCode(int code);
  // Whether the tag has a line in the table (accepts any attribute at all).
  static bool HasLine(int tag);
  // All rows, and their number.
  static const TagAttribute* Rows(int* count);
};

// One keyword of a keyword-list attribute.
struct _String_To_Bitmap_Entry {
  const char* name;
  int length;
  int bit;       // mask value
  int set;       // 1 ORs the mask into the result, 0 clears those bits
  int use_count;
  int no_effect; // 1 warns that the keyword has no effect
};

// The keyword tables; parsers copy one to the stack so that use counts
// start at 0 for every value.
extern const _String_To_Bitmap_Entry ErrorOutputLevelKeywords[3];
extern const _String_To_Bitmap_Entry StandardOutputLevelKeywords[3];
extern const _String_To_Bitmap_Entry InterpretKeywords[3];
extern const _String_To_Bitmap_Entry TagErrorKeywords[4];

#endif
