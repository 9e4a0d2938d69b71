// Converters from script values to libgd arguments.
#include "plugins/gd/libgd_converters.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

namespace {

// A name a script may pass and the libgd constant it stands for.
struct NamedValue {
  const char* name;
  int value;
};

// The special colours are negative, such as -5 for gdTiled, so they cannot clash with palette
// indexes, which start at 0.
const NamedValue kColors[] = {
    {"gdStyled", gdStyled},         {"gdBrushed", gdBrushed},
    {"gdStyledBrushed", gdStyledBrushed}, {"gdTiled", gdTiled},
    {"gdTransparent", gdTransparent}, {"gdAntiAliased", gdAntiAliased},
};

const NamedValue kDisposals[] = {
    {"gdDisposalUnknown", gdDisposalUnknown},
    {"gdDisposalNone", gdDisposalNone},
    {"gdDisposalRestoreBackground", gdDisposalRestoreBackground},
    {"gdDisposalRestorePrevious", gdDisposalRestorePrevious},
};

const NamedValue kCropModes[] = {
    {"GD_CROP_DEFAULT", GD_CROP_DEFAULT}, {"GD_CROP_TRANSPARENT", GD_CROP_TRANSPARENT},
    {"GD_CROP_BLACK", GD_CROP_BLACK},     {"GD_CROP_WHITE", GD_CROP_WHITE},
    {"GD_CROP_SIDES", GD_CROP_SIDES},
};

// Unlike the other tables, these values are single bits, 1, 2 and 4 in the order listed, and may
// be combined.
const NamedValue kStyles[] = {
    {"gdChord", gdChord}, {"gdNoFill", gdNoFill}, {"gdEdged", gdEdged}};

// Exact and case-sensitive. The length is compared first, so memcmp reads no more than the value
// holds and "gdTiledX" does not match "gdTiled". A negative length is refused before the cast
// would make it huge.
bool equals(const char* bytes, int length, const char* name) {
  size_t n = strlen(name);
  return length >= 0 && static_cast<size_t>(length) == n && memcmp(bytes, name, n) == 0;
}

// Looks the value up by name, then falls back to its integer, so "gdTiled" gives -5 and "7" gives
// 7. A value without bytes goes straight to the fallback. N is deduced from the table, so a new
// entry needs no other change.
template <size_t N>
int named_or_integer(Variable* variable, const NamedValue (&table)[N]) {
  int length = 0;
  const char* bytes = ztVariable_Value(variable, &length);
  if (bytes)
    for (const NamedValue& entry : table)
      if (equals(bytes, length, entry.name)) return entry.value;
  return ztVariable_Value_Integer(variable);
}

int member_integer(Variable* structure, const char* name) {
  return ztVariable_Value_Integer(
      ztVariable_Struct_Member(name, static_cast<int>(strlen(name)), structure, 1));
}

}  // namespace

int libgd_file_location(Variable* variable) {
  int length = 0;
  const char* bytes = ztVariable_Value(variable, &length);
  // The length test keeps out longer texts such as "scripts", whose first six bytes would match.
  if (bytes && length == 6 && strncasecmp(bytes, "script", 6) == 0) return 1;
  return 2;
}

int ztVariable_to_gdColor(Variable* variable) { return named_or_integer(variable, kColors); }

int ztVariable_to_gdDisposal(Variable* variable) { return named_or_integer(variable, kDisposals); }

int ztVariable_to_gdCropMode(Variable* variable) { return named_or_integer(variable, kCropModes); }

void ztVariable_to_gdPoint(OxelVM*, _LibGD_Context*, Variable* structure, gdPoint* point) {
  point->x = member_integer(structure, "x");
  point->y = member_integer(structure, "y");
}

void ztVariableArray_to_gdPointPtr(OxelVM* program, _LibGD_Context* context, Variable* array,
                                   int n, gdPoint* points) {
  // Script arrays count from 1 and points from 0: with n = 2, elements 1 and 2 fill points[0] and
  // points[1]. The caller provides room for n points; with n <= 0 the pointer is not used and may
  // be null.
  for (int i = 1; i <= n; ++i)
    ztVariable_to_gdPoint(program, context, ztVariable_Array_Element(i, array, 1), &points[i - 1]);
}

void ztVariable_to_gdRect(OxelVM*, _LibGD_Context*, Variable* structure, gdRect* rect) {
  rect->x = member_integer(structure, "x");
  rect->y = member_integer(structure, "y");
  rect->width = member_integer(structure, "width");
  rect->height = member_integer(structure, "height");
}

// Has no integer fallback, unlike the colour, disposal and crop conversions: "3" gives 0.
int ztVariable_to_gdStyle(Variable* variable) {
  int length = 0;
  const char* bytes = ztVariable_Value(variable, &length);
  if (!bytes || length <= 0) return 0;
  int style = 0;
  int start = 0;
  // Each pass takes one piece up to a comma or the end. For "gdChord, gdNoFill" the pieces are
  // bytes 0 to 6 and 8 to 16, giving 1 | 2 = 3. A trailing comma leaves one empty piece at start
  // == length, which matches no name.
  while (start <= length) {
    int stop = start;
    while (stop < length && bytes[stop] != ',') ++stop;
    // Blanks are trimmed by moving the two ends inwards; a piece of blanks alone ends with first
    // == last.
    int first = start;
    int last = stop;
    while (first < last && isspace(static_cast<unsigned char>(bytes[first]))) ++first;
    while (last > first && isspace(static_cast<unsigned char>(bytes[last - 1]))) --last;
    // Unknown names add nothing, and a repeated name sets the same bit again.
    for (const NamedValue& entry : kStyles)
      if (equals(bytes + first, last - first, entry.name)) style |= entry.value;
    start = stop + 1;
  }
  return style;
}
