#pragma once
// Byte sinks for generated text: optional whitespace compression, a fixed
// buffer handed to DoWrite, and a separate error channel.

// Output flag bits.
enum {
  OUTPUT_COMPRESS_FAST = 0x1,  // drop one leading whitespace byte after whitespace
  OUTPUT_COMPRESS_FULL = 0x2,  // collapse every whitespace run to its first byte
};

class Output {
 public:
  Output();
  virtual ~Output();

  // Writes to the error channel: here Write followed by Flush().
  virtual long Write_Error(char const* data, int length);
  // Response header hook: the six-argument form with measured lengths.
  virtual int Header(char const* name, char const* value);
  // Response header hook: frees name/value (array delete) when told to take them.
  virtual int Header(char const* name, int name_length, int take_name, char const* value,
                     int value_length, int take_value);
  // Writes length bytes (-1: up to the NUL); returns the bytes accepted.
  virtual long Write(char const* data, int length) = 0;
  // Writes with the compression the flags ask for.
  virtual long Write_Compressed(char const* data, int length);
  // Hands pending bytes on.
  virtual int Flush() = 0;
  virtual int Flush(int);
  // 0 for buffered outputs, 2 for the null output.
  virtual int type() = 0;
  virtual int flags();
  virtual void SetFlags(int flags);
  // Drops one leading whitespace byte when the last byte written was whitespace.
  virtual long Write_Compressed_Fast(char const* data, int length);
  // Skips leading whitespace after whitespace and collapses every run.
  virtual long Write_Compressed_Full(char const* data, int length);

 protected:
  int flags_ = 0;
  int last_whitespace_ = 1;
};

// Output that collects bytes in a buffer of fixed size and passes them to
// DoWrite when the buffer is full or flushed.
class BufferedOutput : public Output {
 public:
  explicit BufferedOutput(int size);
  ~BufferedOutput() override;

  long Write(char const* data, int length) override;
  // Hands the pending bytes to DoWrite; they are dropped whatever it returns.
  int Flush() override;
  using Output::Flush;
  int type() override;

  // Sticky: set once a DoWrite wrote fewer bytes than it was given.
  int write_error() const { return write_error_; }
  // Bytes waiting for the next flush.
  int pending() const { return pending_; }

 protected:
  // Writes the bytes; returns how many were written, negative on failure.
  virtual int DoWrite(char const* data, int length) = 0;

  char* buffer_;
  int size_;
  int pending_ = 0;
  int write_error_ = 0;
};

// Standard output through stdio, flushed at line ends; errors go to standard
// error unbuffered.
class ConsoleOutput : public BufferedOutput {
 public:
  explicit ConsoleOutput(int size);
  ~ConsoleOutput() override;

  // Buffered write; flushes when the data contains CR or LF.
  long Write(char const* data, int length) override;
  // Writes straight to standard error.
  long Write_Error(char const* data, int length) override;
  // The system error of the first write that failed, 0 while none has.
  int write_errno() const { return write_errno_; }

 protected:
  int DoWrite(char const* data, int length) override;

 private:
  int write_errno_ = 0;
};

// Standard output through file descriptor 1; unbuffered outputs flush after
// every write.
class StandardOutput : public BufferedOutput {
 public:
  StandardOutput(int buffered, int size);
  ~StandardOutput() override;

  long Write(char const* data, int length) override;

 protected:
  int DoWrite(char const* data, int length) override;

  int buffered_;
};

// Output that hands every write to a callback, or discards it without one.
class NullOutput : public Output {
 public:
  typedef int (*Callback)(char const* data, int length);
  explicit NullOutput(Callback callback);
  ~NullOutput() override;

  long Write(char const* data, int length) override;
  // No compression: the same as Write.
  long Write_Compressed(char const* data, int length) override;
  int Flush() override;
  using Output::Flush;
  int type() override;

 protected:
  virtual int DoWrite(char const* data, int length);

  Callback callback_;
};
