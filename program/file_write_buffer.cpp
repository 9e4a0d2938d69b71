/*
 * Gathers writes into one contiguous run of bytes, from start_ to start_ + size_, stored in equal
 * blocks, and sends them to a file in order. Put overwrites what falls inside the run, appends
 * what follows it and flushes first when a write lands elsewhere. An attached bounded buffer
 * flushes at each full block; a holding one grows without a file until Deliver supplies it.
 */
#include "program/file_write_buffer.h"

#include <string.h>

#include "core/files/file.h"

// At least 1, since offsets are divided by the block size.
FileWriteBuffer::FileWriteBuffer(long block) : block_(block > 0 ? block : 1) {}

// Bytes not yet flushed are dropped here, and offset must be the file's current position because a
// first write there skips the seek.
void FileWriteBuffer::Attach(File* file, long offset, bool bounded) {
  Detach();
  file_ = file;
  bounded_ = bounded;
  file_offset_ = offset;
  start_ = offset;
}

void FileWriteBuffer::Detach() {
  file_ = nullptr;
  holding_ = false;
  file_offset_ = -1;
  start_ = 0;
  size_ = 0;
  blocks_.clear();
}

void FileWriteBuffer::Hold() {
  Detach();
  bounded_ = false;
  holding_ = true;
}

bool FileWriteBuffer::Deliver(File* file) {
  // Flush refuses while holding_ is set, so it is cleared first.
  holding_ = false;
  file_ = file;
  file_offset_ = 0;
  return Flush();
}

// With blocks of 4, writing 6 bytes at 3 copies 1, 4 and 1 bytes into three blocks.
void FileWriteBuffer::Overwrite(long at, char const* data, long length) {
  while (length > 0) {
    long in = at % block_, n = block_ - in < length ? block_ - in : length;
    memcpy(blocks_[static_cast<size_t>(at / block_)].get() + in, data, static_cast<size_t>(n));
    at += n;
    data += n;
    length -= n;
  }
}

void FileWriteBuffer::Append(char const* data, long length) {
  while (length > 0) {
    long in = size_ % block_, n = block_ - in < length ? block_ - in : length;
    size_t index = static_cast<size_t>(size_ / block_);
    if (index == blocks_.size()) blocks_.emplace_back(new char[static_cast<size_t>(block_)]);
    memcpy(blocks_[index].get() + in, data, static_cast<size_t>(n));
    size_ += n;
    data += n;
    length -= n;
  }
}

bool FileWriteBuffer::Put(long offset, char const* data, long length) {
  if (length <= 0) return true;
  if (file_ == nullptr && !holding_) {
    failure_ = "Unable to write file";
    return false;
  }
  long end = start_ + size_;
  // With 10 bytes held from 100, 20 bytes at 105 overwrite 5 and leave 15 to append at 110.
  if (size_ > 0 && offset >= start_ && offset <= end) {
    long inside = end - offset < length ? end - offset : length;
    Overwrite(offset - start_, data, inside);
    offset += inside;
    data += inside;
    length -= inside;
    if (length == 0) return true;
  } else if (size_ > 0 && !Flush()) {
    return false;
  }
  if (size_ == 0) start_ = offset;
  // A block's worth or more with nothing held goes out without a copy.
  if (bounded_ && size_ == 0 && length >= block_) return WriteOut(offset, data, length);
  while (length > 0) {
    long n = bounded_ && block_ - size_ < length ? block_ - size_ : length;
    Append(data, n);
    data += n;
    length -= n;
    if (bounded_ && size_ == block_ && !Flush()) return false;
  }
  return true;
}

bool FileWriteBuffer::Flush() {
  // Held bytes have no file to go to yet.
  if (holding_) {
    failure_ = "Unable to write file";
    return false;
  }
  bool ok = true;
  for (long done = 0; ok && done < size_;) {
    long n = size_ - done < block_ ? size_ - done : block_;
    ok = WriteOut(start_ + done, blocks_[static_cast<size_t>(done / block_)].get(), n);
    done += n;
  }
  // Bytes that failed are dropped: the error is reported once.
  start_ += size_;
  size_ = 0;
  // Keeps one block for the next writes and frees the rest.
  if (blocks_.size() > 1) blocks_.resize(1);
  return ok;
}

bool FileWriteBuffer::WriteOut(long offset, char const* data, long length) {
  if (file_offset_ != offset) {
    // The value -1 marks the position as unknown, so after a failed seek the next write seeks
    // again.
    file_offset_ = -1;
    if (file_->Seek(offset) != offset) {
      failure_ = "Unexpected end of file";
      return false;
    }
  }
  file_offset_ = offset;
  long done = 0;
  while (done < length) {
    // One write may take only part of the bytes; the next one then tells why.
    long n = file_->Write(data + done, static_cast<unsigned long>(length - done));
    if (n <= 0) {
      file_offset_ = -1;
      failure_ = "Unable to write file";
      return false;
    }
    done += n;
    file_offset_ += n;
  }
  return true;
}
