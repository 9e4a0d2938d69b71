/*
 * Moves exact byte counts in and out of a tagged file's sections, turning a short transfer into
 * false and an error text.
 */
#include "program/section_io.h"

#include "program/tagged_file.h"

bool SectionReadFully(TaggedFile* file, char* buffer, long long length, String& error) {
  if (length == 0) return true;
  // A length beyond int is not passed on; -2 equals neither the length nor -1, so it ends in the
  // definite text below.
  int got = length > 0x7FFFFFFF ? -2 : file->Section_Read(buffer, static_cast<int>(length));
  if (got == length) return true;
  if (got == -1 && file->error().length > 0)
    error = file->error();
  else
    error.assign("Unexpected end of file", -1);
  return false;
}

bool SectionReadFully(TaggedFile* file, std::vector<char>& out, long long length, String& error) {
  if (TaggedFile_ReadExact(file, out, static_cast<long>(length))) return true;
  error = file->error();
  return false;
}

bool SectionWrite(TaggedFile* file, int tag, std::string const& bytes, String& error) {
  int length = static_cast<int>(bytes.size());
  bool ok = file->Section_Start(tag) && (length == 0 || file->Section_Write(bytes.data(), length) == length) &&
            file->Section_End();
  if (!ok) error = file->error();
  return ok;
}
