/*
 * Keeps one value in up to three forms: text, integer and decimal. The valid bits in flags_ say
 * which forms hold now, and primary_ says which one was set rather than converted. Setters store
 * one form and then call SetScalar, which drops the other forms and any element tree; getters
 * convert on first use and keep the result. A non-null elements_ makes the variable an aggregate
 * and overrides the scalar forms. The end of the file supplies the hashing and comparison by name
 * for tables of variables.
 */
#include "program/variable.h"

#include <string.h>

#include "core/app/oxel_application.h"
#include "core/strings/decimal_context.h"
#include "core/strings/hashing.h"
#include "program/aggregate_element_tree.h"

Variable::Variable() {}

Variable::Variable(const char* name, int name_length) : name_(name, name_length) {}

Variable::Variable(const char* name, int name_length, const char* text, int length)
    : name_(name, name_length) {
  SetValue(text, length);
}

Variable::Variable(const char* name, int name_length, char* buffer, int length, int capacity)
    : name_(name, name_length) {
  SetValue_Nocopy(buffer, length, capacity);
}

Variable::Variable(const char* name, int name_length, int value) : name_(name, name_length) {
  SetValue_Integer(value);
}

// Stored as a decimal because the integer setter takes an int, which cannot hold values above
// 2147483647.
Variable::Variable(const char* name, int name_length, unsigned int value)
    : name_(name, name_length) {
  uint32_t status = 0;
  mpd_qset_u32(decimal(), value, &Oxel_MPD_Context, &status);
  SetScalar(VARIABLE_DECIMAL_VALID, VARIABLE_PRIMARY_DECIMAL);
}

Variable::Variable(const char* name, int name_length, mpd_t* value) : name_(name, name_length) {
  SetValue_mpd(value);
}

Variable::Variable(String const& name, String const& text) : name_(name) {
  SetValue(text.buffer, text.length);
}

// Copies name and value but not the reference count. The const_cast is there because SetValue may
// make the source convert and cache its text.
Variable::Variable(Variable const& other) : name_(other.name_), aggregate_(other.aggregate_) {
  SetValue(const_cast<Variable&>(other));
}

Variable::~Variable() {
  DeleteElementTree();
  if (decimal_) mpd_del(decimal_);
}

Variable* Variable::Clone(OxelApplication*) { return new Variable(*this); }

String const& Variable::name() { return name_; }

Variable* Variable::NextIdentity() { return this; }

Variable* Variable::RealIdentity() { return this; }

// Created on first use and kept when the value changes, so a non-null decimal_ says nothing about
// validity; the flag does.
mpd_t* Variable::decimal() {
  if (!decimal_) decimal_ = mpd_new(&Oxel_MPD_Context);
  return decimal_;
}

void Variable::DeleteElementTree() {
  delete elements_;
  elements_ = nullptr;
}

// Call this after storing the new form. It replaces all valid bits at once: setting integer 5 over
// the text "7" leaves only the integer valid, so the next value() converts again and gives "5".
void Variable::SetScalar(int valid, int primary) {
  flags_ = static_cast<unsigned char>((flags_ & ~VARIABLE_VALID_MASK) | valid);
  primary_ = primary;
  DeleteElementTree();
  aggregate_ = AGGREGATE_SCALAR;
}

String const& Variable::value() {
  // An aggregate is serialized anew on each call, since its elements may have changed. The result
  // lives in text_, so the next call overwrites what an earlier reference shows.
  if (elements_) {
    text_.assign("", 0);
    Serialize(text_);
    return text_;
  }
  if (!(flags_ & VARIABLE_TEXT_VALID)) Convert_String();
  return text_;
}

int Variable::value_integer() {
  if (elements_) return 0;
  if (flags_ & VARIABLE_INTEGER_VALID) return integer_;
  if (flags_ & (VARIABLE_TEXT_VALID | VARIABLE_DECIMAL_VALID)) {
    Convert_Integer();
    return integer_;
  }
  return 0;
}

mpd_t* Variable::value_mpd() {
  if (!elements_) {
    if (flags_ & VARIABLE_DECIMAL_VALID) return decimal_;
    if (flags_ & (VARIABLE_TEXT_VALID | VARIABLE_INTEGER_VALID)) {
      Convert_mpd();
      return decimal_;
    }
  }
  // Aggregates and variables without a value read as 0. The valid bit stays clear, so a NULL
  // variable is still NULL afterwards.
  OxelApplication::itompd(decimal(), 0);
  return decimal_;
}

mpd_t* Variable::value_compare(int* not_numeric) {
  int error = 0;
  if (elements_) {
    error = 1;
    // Text is parsed again even when a decimal is cached, because only parsing tells whether it is
    // numeric.
    OxelApplication::itompd(decimal(), 0);
  } else if (flags_ & VARIABLE_TEXT_VALID) {
    OxelApplication::stompd(decimal(), text_.buffer, text_.length, text_.length + 1, &error);
    if (!error) flags_ |= VARIABLE_DECIMAL_VALID;
  } else if (flags_ & VARIABLE_DECIMAL_VALID) {
  } else if (flags_ & VARIABLE_INTEGER_VALID) {
    Convert_mpd();
  } else {
    OxelApplication::itompd(decimal(), 0);
  }
  if (not_numeric) *not_numeric = error;
  return decimal_;
}

int Variable::type() { return 0; }

int Variable::primary_type() { return primary_; }

int Variable::preferred_type() { return 1; }

bool Variable::IsTrue() {
  if (elements_) {
    // An aggregate's truth follows its elements as they are now.
    Convert_String();
    return IsTrue(text_.buffer, text_.length);
  }
  // A number answers from itself even when its text has been cached, so that
  // reading a value never changes its truth (a decimal -0 reads as "-0").
  if (primary_ == VARIABLE_PRIMARY_DECIMAL && (flags_ & VARIABLE_DECIMAL_VALID))
    return !mpd_iszero(decimal_);
  if (primary_ == VARIABLE_PRIMARY_INTEGER && (flags_ & VARIABLE_INTEGER_VALID))
    return integer_ != 0;
  if (flags_ & VARIABLE_TEXT_VALID) return IsTrue(text_.buffer, text_.length);
  if (flags_ & VARIABLE_DECIMAL_VALID) return !mpd_iszero(decimal_);
  if (flags_ & VARIABLE_INTEGER_VALID) return integer_ != 0;
  Convert_String();
  return IsTrue(text_.buffer, text_.length);
}

// False for null, empty text, or zeros with at most one dot: "0.00" is false, but "0.0.0" is true
// at its second dot and "-0" at its sign. A negative length means the text ends at its NUL.
bool Variable::IsTrue(const char* text, int length) {
  if (!text) return false;
  if (length < 0) length = static_cast<int>(strlen(text));
  bool dot = false;
  for (int i = 0; i < length; i++) {
    if (text[i] == '0') continue;
    if (text[i] == '.' && !dot) {
      dot = true;
      continue;
    }
    return true;
  }
  return false;
}

// Empty text counts as NULL, while a number 0 does not.
bool Variable::IsNULL() {
  if (elements_) return false;
  if (flags_ & VARIABLE_TEXT_VALID) return text_.length == 0;
  return !(flags_ & (VARIABLE_INTEGER_VALID | VARIABLE_DECIMAL_VALID));
}

int Variable::SetNULL() {
  if (flags_ & VARIABLE_TEXT_VALID) text_.assign("", 0);
  SetScalar(0, VARIABLE_PRIMARY_NONE);
  return 1;
}

AggregateElementTree* Variable::aggregateelements() { return elements_; }

int Variable::aggregatetype() { return aggregate_; }

int Variable::refcount() { return refcount_; }

void Variable::SetName(String const& name) { name_ = name; }

int Variable::SetValue(const char* text, int length) {
  text_.assign(text, length);
  SetScalar(VARIABLE_TEXT_VALID, VARIABLE_PRIMARY_TEXT);
  return 1;
}

int Variable::SetValue_Nocopy(char* buffer, int length, int capacity) {
  text_.assign_nocopy(buffer, length, capacity);
  SetScalar(VARIABLE_TEXT_VALID, VARIABLE_PRIMARY_TEXT);
  return 1;
}

int Variable::SetValue_Integer(int value) {
  integer_ = value;
  SetScalar(VARIABLE_INTEGER_VALID, VARIABLE_PRIMARY_INTEGER);
  return 1;
}

int Variable::SetValue_mpd(mpd_t* value) {
  OxelApplication::mpdtompd(decimal(), value);
  SetScalar(VARIABLE_DECIMAL_VALID, VARIABLE_PRIMARY_DECIMAL);
  return 1;
}

// Takes ownership of value, which the destructor later frees with mpd_del. Passing the variable's
// own decimal_ is allowed and must not free it first.
int Variable::SetValue_mpd_Nocopy(mpd_t* value) {
  if (decimal_ && decimal_ != value) mpd_del(decimal_);
  decimal_ = value;
  SetScalar(VARIABLE_DECIMAL_VALID, VARIABLE_PRIMARY_DECIMAL);
  return 1;
}

int Variable::SetValue(Variable& source) {
  Variable* src = source.RealIdentity();
  if (src->elements_) {
    // Copy before letting go of our own tree: src may be this variable.
    AggregateElementTree* copy = new AggregateElementTree(*src->elements_);
    int kind = src->aggregate_;
    DeleteElementTree();
    elements_ = copy;
    aggregate_ = kind;
    flags_ &= ~VARIABLE_VALID_MASK;
    primary_ = VARIABLE_PRIMARY_NONE;
    return 1;
  }
  // Comes after the aggregate branch, which handles self-assignment by copying first; from here on
  // text_ would be assigned from itself.
  if (src == this) return 1;
  switch (src->type()) {
    case 2:
      text_.assign("", 0);
      SetScalar(VARIABLE_TEXT_VALID, VARIABLE_PRIMARY_NONE);
      return 1;
    case 3:
      integer_ = src->value_integer();
      SetScalar(VARIABLE_INTEGER_VALID, VARIABLE_PRIMARY_INTEGER);
      return 1;
    case 4: {
      String const& text = src->value();
      text_.assign(text.buffer, text.length);
      SetScalar(VARIABLE_TEXT_VALID, VARIABLE_PRIMARY_TEXT);
      return 1;
    }
    case 5:
      break;
    default:
      // For a source with no valid form, value() caches an empty text, so there is a form to copy.
      if (!(src->flags_ & VARIABLE_VALID_MASK)) src->value();
      break;
  }
  int valid = src->flags_ & VARIABLE_VALID_MASK;
  if (valid & VARIABLE_TEXT_VALID) text_.assign(src->text_.buffer, src->text_.length);
  if (valid & VARIABLE_INTEGER_VALID) integer_ = src->integer_;
  if (valid & VARIABLE_DECIMAL_VALID) OxelApplication::mpdtompd(decimal(), src->decimal_);
  SetScalar(valid, src->primary_);
  // A source of type 5 without a settled form is asked which one it prefers: 2 takes the integer,
  // 3 the decimal, anything else the text. This replaces what was copied above.
  if (src->type() == 5 && (primary_ == VARIABLE_PRIMARY_NONE || !valid)) {
    switch (src->preferred_type()) {
      case 2:
        SetValue_Integer(src->value_integer());
        break;
      case 3:
        SetValue_mpd(src->value_mpd());
        break;
      default: {
        String const& text = src->value();
        text_.assign(text.buffer, text.length);
        SetScalar(VARIABLE_TEXT_VALID, VARIABLE_PRIMARY_TEXT);
        break;
      }
    }
  }
  return 1;
}

void Variable::IncRefCount() { refcount_++; }

void Variable::DecRefCount() {
  // Tests the count before the decrement, so going from 1 to 0 deletes the object. It must
  // therefore come from new, and the caller must not touch it afterwards.
  if (refcount_-- == 1) delete this;
}

void Variable::Convert_String() {
  if (elements_) {
    text_.assign("", 0);
    Serialize(text_);
  } else if (flags_ & VARIABLE_DECIMAL_VALID) {
    int length = 0, size = 0;
    char* text = OxelApplication::mpdtos(decimal_, &length, &size);
    text_.assign_nocopy(text, length, size);
  } else if (flags_ & VARIABLE_INTEGER_VALID) {
    int length = 0, size = 0;
    char* text = OxelApplication::itos(integer_, &length, &size);
    text_.assign_nocopy(text, length, size);
  } else {
    text_.assign("", 0);
  }
  flags_ |= VARIABLE_TEXT_VALID;
}

void Variable::Convert_Integer() {
  if (elements_) {
    integer_ = 0;
  } else if (flags_ & VARIABLE_DECIMAL_VALID) {
    integer_ = OxelApplication::mpdtoi(decimal_);
  } else if (flags_ & VARIABLE_TEXT_VALID) {
    int error = 0;
    integer_ = OxelApplication::stoi(text_.buffer, text_.length, &error);
    // Text that stoi rejects is converted through the decimal, which stays cached as a valid form
    // too.
    if (error) {
      Convert_mpd();
      integer_ = OxelApplication::mpdtoi(decimal_);
    }
  } else {
    integer_ = 0;
  }
  flags_ |= VARIABLE_INTEGER_VALID;
}

void Variable::Convert_mpd() {
  // Text goes before the integer here, since an integer converted from the text may have lost its
  // fraction.
  if (!elements_ && (flags_ & VARIABLE_TEXT_VALID)) {
    OxelApplication::stompd(decimal(), text_.buffer, text_.length, text_.length + 1, nullptr);
  } else if (!elements_ && (flags_ & VARIABLE_INTEGER_VALID)) {
    OxelApplication::itompd(decimal(), integer_);
  } else {
    OxelApplication::itompd(decimal(), 0);
  }
  flags_ |= VARIABLE_DECIMAL_VALID;
}

template <>
unsigned int HashTable<Variable>::hash(Variable* element) {
  String const& name = element->name();
  return hash(name.buffer ? name.buffer : "", name.length);
}

// Orders by length before content, so "b" comes before "aa"; this serves equality and a consistent
// order, not an alphabetical one. A negative length means key ends at its NUL.
template <>
int HashTable<Variable>::Compare(Variable* element, const char* key, int length) {
  String const& name = element->name();
  if (length < 0) length = static_cast<int>(strlen(key));
  if (name.length != length) return name.length < length ? -1 : 1;
  // Two empty names are equal, and returning here keeps a null name buffer away from memcmp.
  if (length == 0) return 0;
  return nocase_ ? memcmpi(name.buffer, key, static_cast<size_t>(length))
                 : memcmp(name.buffer, key, static_cast<size_t>(length));
}

template <>
int HashTable<Variable>::Compare(Variable* a, Variable* b) {
  String const& name = b->name();
  return Compare(a, name.buffer ? name.buffer : "", name.length);
}
