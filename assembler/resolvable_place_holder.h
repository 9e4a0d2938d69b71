#pragma once
// One operand waiting to be filled in: a call whose function is named later.

class FunctionContext;
class Segment;

class ResolvablePlaceHolder {
 public:
  // Keeps its own NUL-terminated copy of the name.
  ResolvablePlaceHolder(char const* name, int length, int value, FunctionContext* context);
  ResolvablePlaceHolder(ResolvablePlaceHolder const&) = delete;
  ResolvablePlaceHolder& operator=(ResolvablePlaceHolder const&) = delete;
  virtual ~ResolvablePlaceHolder();

  // The segment of the context in which a call operand is patched.
  Segment* SegmentAddress() const;

  char const* name() const { return name_; }
  int length() const { return length_; }
  int value() const { return value_; }
  FunctionContext* context() const { return context_; }

 private:
  char* name_;
  int length_;
  int value_;  // the offset of the operand to patch
  FunctionContext* context_;
};
