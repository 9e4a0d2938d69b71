// LinkBuffer's variable appenders, which need the value model of this library.
#include "core/strings/link_buffer.h"
#include "program/variable.h"

void LinkBuffer::cat(Variable* value) {
  String const& text = value->value();
  cat(text.buffer, text.length);
}

void LinkBuffer::prepend(Variable* value) {
  String const& text = value->value();
  prepend(text.buffer, text.length);
}
