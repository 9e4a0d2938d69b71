/*
 * Copies length bytes of a name that need not be NUL-terminated and frees just that copy; the
 * context is borrowed and may be null, which gives a null segment.
 */
#include "assembler/resolvable_place_holder.h"

#include <string.h>

#include "assembler/function_context.h"

ResolvablePlaceHolder::ResolvablePlaceHolder(char const* name, int length, int value, FunctionContext* context)
    : name_(new char[length + 1]), length_(length), value_(value), context_(context) {
  if (length > 0) memcpy(name_, name, length);
  name_[length] = '\0';
}

ResolvablePlaceHolder::~ResolvablePlaceHolder() { delete[] name_; }

Segment* ResolvablePlaceHolder::SegmentAddress() const { return context_ != nullptr ? context_->segment() : nullptr; }
