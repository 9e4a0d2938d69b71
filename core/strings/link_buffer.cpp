/*
 * Builds a byte string as a doubly linked chain of blocks and turns it into one buffer on demand.
 * Bytes enter at either end by copying, by adopting a caller's buffer or by splicing in another
 * buffer's whole chain, and total_ is kept equal to the sum of the block lengths. data() and
 * release() coalesce first, so afterwards they look only at the first block. The chain is owned
 * through first_.
 */
#include "core/strings/link_buffer.h"

#include <string.h>

LinkBuffer_Block::~LinkBuffer_Block() {
  delete[] data;
  // Iteratively, so a long chain cannot exhaust the stack.
  LinkBuffer_Block* block = next;
  while (block) {
    LinkBuffer_Block* following = block->next;
    // Cut the link before the delete, or this block's destructor would free the rest of the chain
    // and leave following dangling.
    block->next = nullptr;
    delete block;
    block = following;
  }
}

// Units below 1 become 1, because NewBlock() divides by them.
LinkBuffer::LinkBuffer(int first_unit, int next_unit)
    : first_(nullptr),
      last_(nullptr),
      total_(0),
      first_unit_(first_unit > 0 ? first_unit : 1),
      next_unit_(next_unit > 0 ? next_unit : 1) {}

LinkBuffer::~LinkBuffer() { delete first_; }

void LinkBuffer::Clear() {
  delete first_;
  first_ = last_ = nullptr;
  total_ = 0;
}

// The smallest multiple of unit that exceeds n.
LinkBuffer_Block* LinkBuffer::NewBlock(int n, int unit) {
  // With unit 10, 25 bytes give 30 and 10 bytes give 20, so a new block has a spare byte even for
  // n = 0.
  int capacity = unit * (n / unit + 1);
  return new LinkBuffer_Block(new char[capacity], 0, capacity);
}

// Relies on block->next being null, as the constructor leaves it. Updating total_ is left to the
// caller.
void LinkBuffer::Link_Last(LinkBuffer_Block* block) {
  block->previous = last_;
  if (last_)
    last_->next = block;
  else
    first_ = block;
  last_ = block;
}

void LinkBuffer::Link_First(LinkBuffer_Block* block) {
  block->next = first_;
  if (first_)
    first_->previous = block;
  else
    last_ = block;
  first_ = block;
}

void LinkBuffer::cat(char const* data, int n) {
  if (n < 0 || (n > 0 && !data)) n = 0;
  // Even an empty append creates the first block, so last_ can be used below.
  if (!first_) Link_Last(NewBlock(n, first_unit_));
  // With units 10 and 4, 25 bytes make a block of 30; 7 more put 5 in its free space and 2 in a
  // new block of 4.
  int room = last_->capacity - last_->length;
  int now = n < room ? n : room;
  if (now > 0) memcpy(last_->data + last_->length, data, now);
  last_->length += now;
  if (now < n) {
    LinkBuffer_Block* block = NewBlock(n - now, next_unit_);
    memcpy(block->data, data + now, n - now);
    block->length = n - now;
    Link_Last(block);
  }
  total_ += n;
}

// The capacity must be the real size of data, since a later cat() writes into the unused part.
void LinkBuffer::cat_nocopy(char* data, int n, int capacity) {
  if (n < 0) n = 0;
  Link_Last(new LinkBuffer_Block(data, n, capacity));
  total_ += n;
}

void LinkBuffer::cat_hex(unsigned char c) {
  static const char kDigits[] = "0123456789ABCDEF";
  char text[2] = {kDigits[c >> 4], kDigits[c & 15]};
  cat(text, 2);
}

void LinkBuffer::cat(LinkBuffer* other) {
  if (!other || !other->total_) return;
  if (other == this) {
    // Appending would grow the chain being read: copy it out first.
    char* copy = new char[total_];
    append_to(copy);
    cat(copy, total_);
    delete[] copy;
    return;
  }
  for (LinkBuffer_Block* block = other->first_; block; block = block->next)
    if (block->length > 0) cat(block->data, block->length);
}

void LinkBuffer::cat_destroy(LinkBuffer* other) {
  if (!other || other == this) return;
  if (other->first_) {
    other->first_->previous = last_;
    if (last_)
      last_->next = other->first_;
    else
      first_ = other->first_;
    // Later appends go on filling other's last block.
    last_ = other->last_;
    total_ += other->total_;
    // The blocks belong to this buffer now; other's destructor would free them if first_ stayed
    // set.
    other->first_ = other->last_ = nullptr;
    other->total_ = 0;
  }
  delete other;
}

void LinkBuffer::prepend(char const* data, int n) {
  if (!first_) {
    cat(data, n);
    return;
  }
  if (n < 0 || (n > 0 && !data)) n = 0;
  // Free space in this block stays unused while another block follows, as cat() fills only the
  // last one.
  LinkBuffer_Block* block = NewBlock(n, next_unit_);
  if (n > 0) memcpy(block->data, data, n);
  block->length = n;
  Link_First(block);
  total_ += n;
}

void LinkBuffer::prepend_nocopy(char* data, int n, int capacity) {
  if (n < 0) n = 0;
  Link_First(new LinkBuffer_Block(data, n, capacity));
  total_ += n;
}

void LinkBuffer::prepend(LinkBuffer* other) {
  if (!other || !other->total_) return;
  if (other == this) {
    char* copy = new char[total_];
    append_to(copy);
    prepend(copy, total_);
    delete[] copy;
    return;
  }
  // Walks from back to front, since each prepend lands before the one made earlier: "y" and then
  // "x" gives "xy".
  for (LinkBuffer_Block* block = other->last_; block; block = block->previous)
    if (block->length > 0) prepend(block->data, block->length);
}

void LinkBuffer::prepend_destroy(LinkBuffer* other) {
  if (!other || other == this) return;
  if (other->first_) {
    other->last_->next = first_;
    if (first_)
      first_->previous = other->last_;
    else
      last_ = other->last_;
    first_ = other->first_;
    total_ += other->total_;
    other->first_ = other->last_ = nullptr;
    other->total_ = 0;
  }
  delete other;
}

void LinkBuffer::append_to(char* target) const {
  for (LinkBuffer_Block* block = first_; block; block = block->next) {
    if (block->length > 0) memcpy(target, block->data, block->length);
    target += block->length;
  }
}

void LinkBuffer::coalesce(int extra) {
  if (extra < 0) extra = 0;
  // With no bytes held the chain stays as it is, whatever extra asks, so callers check the room
  // themselves.
  if (!first_ || total_ == 0) return;
  if (!first_->next && first_->capacity - first_->length >= extra) return;
  // 30 bytes in a full block of 30 with extra 1 move to a new block of 31.
  int capacity = total_ + extra;
  LinkBuffer_Block* block = new LinkBuffer_Block(new char[capacity], total_, capacity);
  // Copy before the delete, because append_to() reads the old chain.
  append_to(block->data);
  delete first_;
  first_ = last_ = block;
}

char const* LinkBuffer::data(int* length, int* capacity) {
  coalesce(1);
  // Only empty blocks, none of them with room for the NUL: nothing to own.
  if (!first_ || (total_ == 0 && first_->capacity < 1)) {
    if (length) *length = 0;
    if (capacity) *capacity = 1;
    return "";
  }
  // The byte at index length is inside the block: coalesce(1) made room for it, or the test above
  // did for an empty one.
  first_->data[first_->length] = 0;
  if (length) *length = first_->length;
  if (capacity) *capacity = first_->capacity;
  return first_->data;
}

char* LinkBuffer::release(int* length, int* capacity, int extra) {
  coalesce(extra);
  char* result;
  int result_length = 0, result_capacity = 1;
  if (first_ && (total_ > 0 || first_->capacity >= (extra > 1 ? extra : 1))) {
    result = first_->data;
    result_length = first_->length;
    result_capacity = first_->capacity;
    // Detach the bytes, so that Clear() frees the block but not the array now owned by the caller.
    first_->data = nullptr;
  } else {
    // No block, or only empty ones too small for what the caller adds.
    result = new char[1];
    result[0] = 0;
  }
  Clear();
  if (length) *length = result_length;
  if (capacity) *capacity = result_capacity;
  return result;
}
