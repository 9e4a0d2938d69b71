#pragma once
// Variable: the script value. A named, reference-counted scalar (text, 32-bit
// integer or decimal) or aggregate (structure or array). A scalar keeps the
// form it was set in and caches the forms derived from it on demand.
#include <mpdecimal.h>

#include "core/strings/string.h"

class OxelApplication;
class AggregateIndex;
class AggregateElementTree;
class CallbackVariableCallback;

// The kind of a value's elements; a scalar has none.
enum AggregateType {
  AGGREGATE_STRUCTURE = 0,
  AGGREGATE_ARRAY = 1,
  AGGREGATE_SCALAR = 2,
};

// Which cached representations hold the value.
enum {
  VARIABLE_TEXT_VALID = 0x01,
  VARIABLE_INTEGER_VALID = 0x02,
  VARIABLE_DECIMAL_VALID = 0x04,
  VARIABLE_VALID_MASK = 0x07,
};

// The form a value was last set in.
enum {
  VARIABLE_PRIMARY_NONE = 0,
  VARIABLE_PRIMARY_TEXT = 1,
  VARIABLE_PRIMARY_INTEGER = 2,
  VARIABLE_PRIMARY_DECIMAL = 3,
};

class Variable {
 public:
  // Unnamed empty scalar, reference count 1.
  Variable();
  // Named empty scalar.
  Variable(const char* name, int name_length);
  // Named text (copied).
  Variable(const char* name, int name_length, const char* text, int length);
  // Named text adopting an array-new buffer.
  Variable(const char* name, int name_length, char* buffer, int length, int capacity);
  // Named integer.
  Variable(const char* name, int name_length, int value);
  // Named decimal made from an unsigned value.
  Variable(const char* name, int name_length, unsigned int value);
  // Named decimal, copied.
  Variable(const char* name, int name_length, mpd_t* value);
  // Named text.
  Variable(String const& name, String const& text);
  // Same name and aggregate type, then the value assigned from other.
  Variable(Variable const& other);
  Variable& operator=(Variable const&) = delete;

  virtual ~Variable();
  // A new variable copied from this one, count 1.
  virtual Variable* Clone(OxelApplication* application);
  // The name.
  virtual String const& name();
  // The variable a reference stands for one step on; this one here.
  virtual Variable* NextIdentity();
  // The variable at the end of a chain of references; this one here.
  virtual Variable* RealIdentity();
  // The text form (an aggregate serialises its leaves).
  virtual String const& value();
  // The integer form.
  virtual int value_integer();
  // The decimal form, owned by the variable.
  virtual mpd_t* value_mpd();
  // The number used for comparisons; not_numeric is set when the text is no number.
  virtual mpd_t* value_compare(int* not_numeric);
  // 0 for a plain variable (the other kinds answer their own numbers).
  virtual int type();
  // The form the value was last set in.
  virtual int primary_type();
  // The form a copy takes when nothing else decides: 1 (text).
  virtual int preferred_type();
  // The truth of the value.
  virtual bool IsTrue();
  // Whether the value is empty.
  virtual bool IsNULL();
  // Makes the value an empty scalar.
  virtual int SetNULL();
  // The element tree, or null for a scalar.
  virtual AggregateElementTree* aggregateelements();
  // AGGREGATE_STRUCTURE, AGGREGATE_ARRAY or AGGREGATE_SCALAR.
  virtual int aggregatetype();
  // The number of holders.
  virtual int refcount();
  // Renames; a String without a buffer leaves the name unchanged.
  virtual void SetName(String const& name);
  // Sets a copy of the text (length -1: up to the NUL).
  virtual int SetValue(const char* text, int length);
  // Assigns another variable's value (elements are copied deeply).
  virtual int SetValue(Variable& source);
  // Sets the text adopting an array-new buffer.
  virtual int SetValue_Nocopy(char* buffer, int length, int capacity);
  // Sets an integer.
  virtual int SetValue_Integer(int value);
  // Sets a copy of a decimal.
  virtual int SetValue_mpd(mpd_t* value);
  // Sets a decimal, adopting it.
  virtual int SetValue_mpd_Nocopy(mpd_t* value);

  // The element of key, created (converting the kind) when create is set.
  virtual Variable* Element(AggregateIndex const& key, int create);
  // Replaces the element's variable or adds the element; takes its own count.
  virtual void SetElement(AggregateIndex const& key, Variable* variable);
  // Inserts an array element before n (n below 1: appends).
  virtual void InsertElement(int n, Variable* variable);
  // Removes an element, renumbering the array above it when asked.
  virtual void DeleteElement(AggregateIndex const& key, bool renumber);
  // Removes an array range (count -1: everything from first on).
  virtual void DeleteElements(int first, int count, bool renumber);
  // Inserts a range of source's elements at at, shifting this array's up.
  virtual void MergeElements(Variable* source, int first, int count, int at, bool copy);
  // Writes a range of source's elements over this array from at.
  virtual void CopyElements(Variable* source, int first, int count, int at, bool copy);
  // Renumbers an array 1..n; returns n.
  virtual int CollapseElements();
  // Index of the last / first array element; 0 without elements.
  virtual int Max();
  virtual int Min();
  // Index of the nearest element above / below n; 0 when none.
  virtual int Next(int n);
  virtual int Previous(int n);
  // Number of elements.
  virtual int ElementsUsed();

  // Adds a holder.
  virtual void IncRefCount();
  // Drops a holder; the last one deletes the variable.
  virtual void DecRefCount();
  // Derives and caches the text / integer / decimal form.
  virtual void Convert_String();
  virtual void Convert_Integer();
  virtual void Convert_mpd();
  // Changes the aggregate kind, dropping the contents.
  virtual void Convert_Aggregate(AggregateType type);
  // Appends the text form: the leaves in key order, separated by commas.
  virtual void Serialize(String& out);
  // Becomes, at the same address, a reference to target that every holder sees.
  virtual void Make_Reference(Variable* target);
  // Becomes, at the same address, a structure whose members callback supplies.
  virtual void Make_CallbackStruct(CallbackVariableCallback* callback);

  // The truth of a text: false for '0's with at most one '.', true otherwise.
  static bool IsTrue(const char* text, int length);

 protected:
  // Makes one freshly set scalar representation the only valid one.
  void SetScalar(int valid, int primary);
  // The decimal, made when first needed.
  mpd_t* decimal();
  // Deletes the element tree, if any.
  void DeleteElementTree();

  String name_;
  String text_;
  int integer_ = 0;
  mpd_t* decimal_ = nullptr;
  unsigned char flags_ = 0;
  int primary_ = VARIABLE_PRIMARY_NONE;
  int aggregate_ = AGGREGATE_SCALAR;
  AggregateElementTree* elements_ = nullptr;
  int refcount_ = 1;
  void* subclass_ = nullptr;  // target or callback of the other variable kinds
};

#include "core/containers/hash_table.h"

// Tables of variables by name: shorter names first, then the bytes, ignoring
// case in a case-insensitive table.
template <>
unsigned int HashTable<Variable>::hash(Variable* element);
template <>
int HashTable<Variable>::Compare(Variable* a, Variable* b);
template <>
int HashTable<Variable>::Compare(Variable* element, const char* key, int length);
