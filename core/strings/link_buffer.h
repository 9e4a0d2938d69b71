#pragma once
// LinkBuffer: a byte string of unknown final length built as a chain of
// blocks, so appending never moves bytes already written; at the end the
// chain is coalesced into one buffer that the caller takes over.
#include <mpdecimal.h>

class Output;
class Variable;

// One block of the chain. Deleting a block frees its data and every block
// after it.
struct LinkBuffer_Block {
  LinkBuffer_Block(char* data, int length, int capacity)
      : data(data), length(length), capacity(capacity), next(nullptr), previous(nullptr) {}
  LinkBuffer_Block(LinkBuffer_Block const&) = delete;
  LinkBuffer_Block& operator=(LinkBuffer_Block const&) = delete;
  ~LinkBuffer_Block();

  char* data;  // array new, owned
  int length;  // bytes used
  int capacity;
  LinkBuffer_Block* next;
  LinkBuffer_Block* previous;
};

class LinkBuffer {
 public:
  // An empty buffer; a block made for n bytes has capacity unit * (n / unit + 1),
  // with first_unit for the first block and next_unit for every later one.
  LinkBuffer(int first_unit, int next_unit);
  LinkBuffer(LinkBuffer const&) = delete;
  LinkBuffer& operator=(LinkBuffer const&) = delete;
  virtual ~LinkBuffer();

  // Appends a copy: the last block is filled, the rest goes to one new block.
  void cat(char const* data, int n);
  // Appends a new last block that adopts the array-new buffer data.
  void cat_nocopy(char* data, int n, int capacity);
  // Appends the byte as two upper-case hexadecimal digits.
  void cat_hex(unsigned char c);
  // Appends copies of the other buffer's bytes; other is unchanged.
  void cat(LinkBuffer* other);
  // Moves other's chain behind this one and deletes other.
  void cat_destroy(LinkBuffer* other);
  // Inserts a copy at the front, in a new first block.
  void prepend(char const* data, int n);
  // Inserts a new first block that adopts the array-new buffer data.
  void prepend_nocopy(char* data, int n, int capacity);
  // Inserts copies of the other buffer's bytes at the front; other is unchanged.
  void prepend(LinkBuffer* other);
  // Moves other's chain in front of this one and deletes other.
  void prepend_destroy(LinkBuffer* other);

  // Number appenders: the text of OxelApplication's itos, dtos and mpdtos,
  // adopting their buffers; and the text value of a variable. They are
  // defined with what they call, in core/app and program/.
  void cat(int value);
  void cat(double value);
  void cat(mpd_t* value);
  void cat(Variable* value);
  void prepend(int value);
  void prepend(double value);
  void prepend(mpd_t* value);
  void prepend(Variable* value);
  // Writes every block in order to out (defined in core/app).
  void output(Output* out);

  // Copies every byte, in order, to target (length() bytes, no NUL).
  void append_to(char* target) const;
  // Makes the chain one block with at least extra free bytes, unless it
  // already is one.
  void coalesce(int extra);
  // The bytes, NUL-terminated, still owned by the buffer and valid until the
  // next change.
  char const* data(int* length, int* capacity);
  // Hands the bytes to the caller (array delete) and leaves the buffer empty;
  // with extra >= 1 there is room for a NUL at index length.
  char* release(int* length, int* capacity, int extra);
  // Total number of bytes appended.
  int length() const { return total_; }

 private:
  LinkBuffer_Block* NewBlock(int n, int unit);
  void Link_Last(LinkBuffer_Block* block);
  void Link_First(LinkBuffer_Block* block);
  void Clear();

  LinkBuffer_Block* first_;
  LinkBuffer_Block* last_;
  int total_;
  int first_unit_;
  int next_unit_;
};
