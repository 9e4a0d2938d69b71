// LinkBuffer's number appenders and output, which need the conversions and
// the Output family of this library.
#include "core/app/oxel_application.h"
#include "core/app/output.h"
#include "core/strings/link_buffer.h"

// The array made by itos is passed on with its allocated size and not deleted here.
void LinkBuffer::cat(int value) {
  int length = 0, size = 0;
  char* text = OxelApplication::itos(value, &length, &size);
  cat_nocopy(text, length, size);
}

// The decimal stays the caller's: mpdtos formats a reduced copy and leaves the value unchanged.
void LinkBuffer::cat(mpd_t* value) {
  int length = 0, size = 0;
  char* text = OxelApplication::mpdtos(value, &length, &size);
  cat_nocopy(text, length, size);
}

void LinkBuffer::prepend(int value) {
  int length = 0, size = 0;
  char* text = OxelApplication::itos(value, &length, &size);
  prepend_nocopy(text, length, size);
}

void LinkBuffer::prepend(mpd_t* value) {
  int length = 0, size = 0;
  char* text = OxelApplication::mpdtos(value, &length, &size);
  prepend_nocopy(text, length, size);
}

// Writes the blocks in chain order without joining or removing them, so the contents can be read
// or written again afterwards. Empty blocks are skipped, so Write is not called with a zero
// length.
void LinkBuffer::output(Output* out) {
  for (LinkBuffer_Block* block = first_; block; block = block->next)
    if (block->length > 0) out->Write(block->data, block->length);
}
