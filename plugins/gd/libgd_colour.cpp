// Built-ins that answer questions about images and colours: pixels, palette
// colours, true-colour values, size and flags, colour components, palette
// conversion, comparison and the libgd version.
#include "plugins/gd/libgd_converters.h"
#include "plugins/gd/libgd_function_table.h"

#define P(name, i) Variable* name = LIBGD_PARAM(i);
#define INT(name) ztVariable_Value_Integer(name)
#define COLOR(name) ztVariable_to_gdColor(name)
// Declares image and leaves the built-in when the handle names no image; by then
// ztVariable_to_gdImagePtr has stored the error and set result to -1. It expands to two
// statements, so it cannot be the unbraced body of an if.
#define IMAGE(image, handle) \
  gdImagePtr image = ztVariable_to_gdImagePtr(program, context, handle, result); \
  if (!image) return

namespace {

// The true-colour built-ins need a libgd that makes true-colour images.
bool require_truecolor(OxelVM* program, _LibGD_Context* context, Variable* result) {
  // The flag is set when the context is created and tells whether the library has
  // gdImageCreateTrueColor.
  if (context->truecolor) return true;
  libgd_error(program, result, "The installed version of GD does not support true color images");
  return false;
}

}  // namespace

// Built-ins whose result is libgd's int: im first, then plain integers.
#define LIBGD_QUERY(name, PARAMS, ...) \
  LIBGD_BUILTIN(name) { \
    LIBGD_PREAMBLE(name); \
    P(im, 0) PARAMS \
    IMAGE(image, im); \
    ztVariable_SetValue_Integer(result, LIBGD_FN(context, name)(image, __VA_ARGS__)); \
  }

// libgd's int goes out unchanged, so the -1 of an exact search without a match or of a full
// palette stores no error. A bad handle gives -1 too, but with an error stored.
LIBGD_QUERY(gdImageGetPixel, P(x, 1) P(y, 2), INT(x), INT(y))
LIBGD_QUERY(gdImageGetTrueColorPixel, P(x, 1) P(y, 2), INT(x), INT(y))
LIBGD_QUERY(gdImageBoundsSafe, P(x, 1) P(y, 2), INT(x), INT(y))
LIBGD_QUERY(gdImageColorAllocate, P(r, 1) P(g, 2) P(b, 3), INT(r), INT(g), INT(b))
LIBGD_QUERY(gdImageColorAllocateAlpha, P(r, 1) P(g, 2) P(b, 3) P(a, 4),
            INT(r), INT(g), INT(b), INT(a))
LIBGD_QUERY(gdImageColorClosest, P(r, 1) P(g, 2) P(b, 3), INT(r), INT(g), INT(b))
LIBGD_QUERY(gdImageColorClosestAlpha, P(r, 1) P(g, 2) P(b, 3) P(a, 4),
            INT(r), INT(g), INT(b), INT(a))
LIBGD_QUERY(gdImageColorClosestHWB, P(r, 1) P(g, 2) P(b, 3), INT(r), INT(g), INT(b))
LIBGD_QUERY(gdImageColorExact, P(r, 1) P(g, 2) P(b, 3), INT(r), INT(g), INT(b))
LIBGD_QUERY(gdImageColorExactAlpha, P(r, 1) P(g, 2) P(b, 3) P(a, 4),
            INT(r), INT(g), INT(b), INT(a))
LIBGD_QUERY(gdImageColorResolve, P(r, 1) P(g, 2) P(b, 3), INT(r), INT(g), INT(b))
LIBGD_QUERY(gdImageColorResolveAlpha, P(r, 1) P(g, 2) P(b, 3) P(a, 4),
            INT(r), INT(g), INT(b), INT(a))

LIBGD_BUILTIN(gdImageCompare) {
  LIBGD_PREAMBLE(gdImageCompare);
  P(im1, 0) P(im2, 1)
  IMAGE(image1, im1);
  // Both handles are resolved before libgd is called, and the first bad one ends the call with -1.
  IMAGE(image2, im2);
  // 0 means that libgd found no difference; otherwise the bits of the number tell the kinds of
  // difference.
  ztVariable_SetValue_Integer(result, LIBGD_FN(context, gdImageCompare)(image1, image2));
}

// On success the result stays as it was, because there is no value to return; a bad handle still
// sets it to -1.
LIBGD_BUILTIN(gdImageColorDeallocate) {
  LIBGD_PREAMBLE(gdImageColorDeallocate);
  P(im, 0) P(color, 1)
  IMAGE(image, im);
  LIBGD_FN(context, gdImageColorDeallocate)(image, COLOR(color));
}

LIBGD_BUILTIN(gdImageColorTransparent) {
  LIBGD_PREAMBLE(gdImageColorTransparent);
  P(im, 0) P(color, 1)
  IMAGE(image, im);
  LIBGD_FN(context, gdImageColorTransparent)(image, COLOR(color));
}

// Converts the image in place under the same handle. Later component calls for it then read the
// palette instead of splitting the colour value.
LIBGD_BUILTIN(gdImageTrueColorToPalette) {
  LIBGD_PREAMBLE(gdImageTrueColorToPalette);
  P(im, 0) P(dither, 1) P(colors, 2)
  IMAGE(image, im);
  LIBGD_FN(context, gdImageTrueColorToPalette)(image, INT(dither), INT(colors));
}

LIBGD_BUILTIN(gdImageCreatePaletteFromTrueColor) {
  LIBGD_PREAMBLE(gdImageCreatePaletteFromTrueColor);
  P(im, 0) P(dither, 1) P(colors, 2)
  IMAGE(image, im);
  // The source image stays as it is; the copy is a separate image and gets a handle of its own.
  gdImagePtr palette =
      LIBGD_FN(context, gdImageCreatePaletteFromTrueColor)(image, INT(dither), INT(colors));
  // Handles start at 1, so 0 cannot be mistaken for an image.
  if (palette)
    gdImagePtr_to_ztVariable(program, context, palette, result);
  else
    ztVariable_SetValue_Integer(result, 0);
}

LIBGD_BUILTIN(gdVersionString) {
  LIBGD_PREAMBLE_CONTEXT();
  // With a null result a missing function is still recorded as the last error, but the built-in's
  // result is left alone.
  if (!libgd_load_function(program, context, LIBGD_SLOT_gdVersionString, nullptr)) return;
  const char* version = LIBGD_FN(context, gdVersionString)();
  if (version) ztVariable_SetValue(result, version, -1);
}

// Composed in unsigned arithmetic: the components are not masked, and a
// shift into the sign bit must wrap as the int arithmetic of libgd's macros does.
LIBGD_BUILTIN(gdTrueColor) {
  LIBGD_PREAMBLE_CONTEXT();
  if (!require_truecolor(program, context, result)) return;
  P(r, 0) P(g, 1) P(b, 2)
  unsigned int value = (static_cast<unsigned int>(INT(r)) << 16) +
                       (static_cast<unsigned int>(INT(g)) << 8) + static_cast<unsigned int>(INT(b));
  // For 255, 128, 0 the sum is 16711680 + 32768 + 0 = 16744448. A red of 256 gives 16777216, which
  // is bit 24, the lowest alpha bit.
  ztVariable_SetValue_Integer(result, static_cast<int>(value));
}

LIBGD_BUILTIN(gdTrueColorAlpha) {
  LIBGD_PREAMBLE_CONTEXT();
  if (!require_truecolor(program, context, result)) return;
  P(r, 0) P(g, 1) P(b, 2) P(a, 3)
  unsigned int value = (static_cast<unsigned int>(INT(a)) << 24) +
                       (static_cast<unsigned int>(INT(r)) << 16) +
                       (static_cast<unsigned int>(INT(g)) << 8) + static_cast<unsigned int>(INT(b));
  // An alpha of 255 with no colour gives 0xFF000000, which becomes -16777216 as an int.
  ztVariable_SetValue_Integer(result, static_cast<int>(value));
}

LIBGD_BUILTIN(gdImageTrueColor) {
  LIBGD_PREAMBLE_CONTEXT();
  // Comes before the handle is resolved, so without true-colour support even a bad handle reports
  // the missing support.
  if (!require_truecolor(program, context, result)) return;
  P(im, 0)
  IMAGE(image, im);
  ztVariable_SetValue_Integer(result, image->trueColor);
}

// Reads the field straight from libgd's image structure, so no library function has to be looked
// up. The gd header used for the build must lay the structure out as the installed library does.
#define LIBGD_FIELD(name, field) \
  LIBGD_BUILTIN(name) { \
    LIBGD_PREAMBLE_CONTEXT(); \
    P(im, 0) \
    IMAGE(image, im); \
    ztVariable_SetValue_Integer(result, image->field); \
  }

LIBGD_FIELD(gdImageSX, sx)
LIBGD_FIELD(gdImageSY, sy)
LIBGD_FIELD(gdImageColorsTotal, colorsTotal)
LIBGD_FIELD(gdImageGetTransparent, transparent)
LIBGD_FIELD(gdImageGetInterlaced, interlace)

namespace {

// The pixel rows are indexed without any other check, so this must hold first. A 3 by 2 image
// accepts x from 0 to 2 and y from 0 to 1.
bool inside(gdImagePtr image, int x, int y) {
  return x >= 0 && x < image->sx && y >= 0 && y < image->sy;
}

}  // namespace

LIBGD_BUILTIN(gdImagePalettePixel) {
  LIBGD_PREAMBLE_CONTEXT();
  P(im, 0) P(xv, 1) P(yv, 2)
  IMAGE(image, im);
  int x = INT(xv), y = INT(yv);
  // The kind is tested first because a true-colour image keeps its pixels in tpixels, not in
  // pixels. The wrong kind and a point outside both give -1 without an error.
  ztVariable_SetValue_Integer(
      result, !image->trueColor && inside(image, x, y) ? image->pixels[y][x] : -1);
}

LIBGD_BUILTIN(gdImageTrueColorPixel) {
  LIBGD_PREAMBLE_CONTEXT();
  if (!require_truecolor(program, context, result)) return;
  P(im, 0) P(xv, 1) P(yv, 2)
  IMAGE(image, im);
  int x = INT(xv), y = INT(yv);
  // The stored value is returned whole, with its alpha bits, and is not looked up in a palette.
  ztVariable_SetValue_Integer(
      result, image->trueColor && inside(image, x, y) ? image->tpixels[y][x] : -1);
}

// A component of colour c: from the value itself in a true-colour image, else
// from the palette. An index outside the palette has no component: -1.
#define LIBGD_COMPONENT(name, shift, mask, palette, REQUIRE) \
  LIBGD_BUILTIN(name) { \
    LIBGD_PREAMBLE_CONTEXT(); \
    REQUIRE \
    P(im, 0) P(cv, 1) \
    IMAGE(image, im); \
    int c = COLOR(cv); \
    int value; \
    if (context->truecolor && image->trueColor) \
      value = (c >> shift) & mask; \
    else \
      value = c >= 0 && c < gdMaxColors ? image->palette[c] : -1; \
    ztVariable_SetValue_Integer(result, value); \
  }

// Colour 16744448 is 0xFF8000, so the shifts by 16, 8 and 0 give 255, 128 and 0. Alpha has seven
// bits in libgd, hence the mask 0x7F. Only gdImageAlpha demands true-colour support; the other
// three also serve a library with palettes alone.
LIBGD_COMPONENT(gdImageRed, 16, 0xFF, red, )
LIBGD_COMPONENT(gdImageGreen, 8, 0xFF, green, )
LIBGD_COMPONENT(gdImageBlue, 0, 0xFF, blue, )
LIBGD_COMPONENT(gdImageAlpha, 24, 0x7F, alpha,
                if (!require_truecolor(program, context, result)) return;)
