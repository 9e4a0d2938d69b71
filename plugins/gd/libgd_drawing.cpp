// Built-ins that change images or make new ones from them: drawing, text,
// copying, drawing settings and the transformations that give a new image.
#include <string.h>

#include "plugins/gd/libgd_converters.h"
#include "plugins/gd/libgd_function_table.h"

// P ends with its own semicolon, so several can follow one another without separators inside a
// macro argument, where a comma would split the argument. The index counts from 0 in the order of
// the built-in's row in the function table.
#define P(name, i) Variable* name = LIBGD_PARAM(i);
#define INT(name) ztVariable_Value_Integer(name)
#define DBL(name) ztVariable_Value_Double(name)
#define COLOR(name) ztVariable_to_gdColor(name)
// Expands to two statements, the second with a bare return, so it belongs directly in the body of
// a void built-in, after the preamble that supplies program, context and result. Nothing that must
// be freed may be held when it runs. An invalid handle gives the result -1.
#define IMAGE(image, handle) \
  gdImagePtr image = ztVariable_to_gdImagePtr(program, context, handle, result); \
  if (!image) return

namespace {

// Shared by both text built-ins, so gdImageStringFTCircle reports the same text, which names
// gdImageStringFT.
const char kNoFontconfig[] = "gdImageStringFT requires a libgd installation that supports fontconfig";

// Common ending of the built-ins that make an image. A new image gets a handle of its own, while a
// null from libgd becomes 0, which a caller can tell from the -1 of an invalid source handle.
void register_or_zero(OxelVM* program, _LibGD_Context* context, gdImagePtr image,
                      Variable* result) {
  if (image)
    gdImagePtr_to_ztVariable(program, context, image, result);
  else
    ztVariable_SetValue_Integer(result, 0);
}

// A NUL-terminated pool copy of a value (the empty text for none).
char* text_copy(OxelVM* program, Variable* variable) {
  int length = 0;
  const char* bytes = ztVariable_Value(variable, &length);
  // A value without bytes is treated as length 0, so the copy below becomes a terminated empty
  // text.
  if (!bytes || length < 0) length = 0;
  // The extra byte is for the terminator: "Oxel" takes 5 bytes. The caller owns the block and
  // returns it with ztProgram_Free.
  auto* copy = static_cast<char*>(ztProgram_Allocate(program, static_cast<size_t>(length) + 1));
  // bytes may be null when length is 0, and memcpy must not get a null pointer even for zero
  // bytes.
  if (length) memcpy(copy, bytes, static_cast<size_t>(length));
  copy[length] = 0;
  return copy;
}

}  // namespace

// Built-ins of one image and plain arguments: im first, then ARGS.
#define LIBGD_DRAW(name, PARAMS, ...) \
  LIBGD_BUILTIN(name) { \
    LIBGD_PREAMBLE(name); \
    P(im, 0) PARAMS \
    IMAGE(image, im); \
    LIBGD_FN(context, name)(image, __VA_ARGS__); \
  }

// In these rows the image is resolved first and the other values are converted inside the libgd
// call, so a bad handle ends the built-in before anything is drawn. C++ fixes no order among the
// conversions, so none may rely on another. On success the result is not written.
LIBGD_DRAW(gdImageSetPixel, P(x, 1) P(y, 2) P(color, 3), INT(x), INT(y), COLOR(color))
LIBGD_DRAW(gdImageLine, P(x1, 1) P(y1, 2) P(x2, 3) P(y2, 4) P(color, 5),
           INT(x1), INT(y1), INT(x2), INT(y2), COLOR(color))
LIBGD_DRAW(gdImageDashedLine, P(x1, 1) P(y1, 2) P(x2, 3) P(y2, 4) P(color, 5),
           INT(x1), INT(y1), INT(x2), INT(y2), COLOR(color))
LIBGD_DRAW(gdImageRectangle, P(x1, 1) P(y1, 2) P(x2, 3) P(y2, 4) P(color, 5),
           INT(x1), INT(y1), INT(x2), INT(y2), COLOR(color))
LIBGD_DRAW(gdImageFilledRectangle, P(x1, 1) P(y1, 2) P(x2, 3) P(y2, 4) P(color, 5),
           INT(x1), INT(y1), INT(x2), INT(y2), COLOR(color))
LIBGD_DRAW(gdImageArc, P(cx, 1) P(cy, 2) P(w, 3) P(h, 4) P(s, 5) P(e, 6) P(color, 7),
           INT(cx), INT(cy), INT(w), INT(h), INT(s), INT(e), COLOR(color))
LIBGD_DRAW(gdImageFilledArc,
           P(cx, 1) P(cy, 2) P(w, 3) P(h, 4) P(s, 5) P(e, 6) P(color, 7) P(style, 8),
           INT(cx), INT(cy), INT(w), INT(h), INT(s), INT(e), COLOR(color),
           ztVariable_to_gdStyle(style))
LIBGD_DRAW(gdImageEllipse, P(cx, 1) P(cy, 2) P(w, 3) P(h, 4) P(color, 5),
           INT(cx), INT(cy), INT(w), INT(h), COLOR(color))
LIBGD_DRAW(gdImageFilledEllipse, P(cx, 1) P(cy, 2) P(w, 3) P(h, 4) P(color, 5),
           INT(cx), INT(cy), INT(w), INT(h), COLOR(color))
LIBGD_DRAW(gdImageFillToBorder, P(x, 1) P(y, 2) P(border, 3) P(color, 4),
           INT(x), INT(y), COLOR(border), COLOR(color))
LIBGD_DRAW(gdImageFill, P(x, 1) P(y, 2) P(color, 3), INT(x), INT(y), COLOR(color))
LIBGD_DRAW(gdImageSetAntiAliased, P(c, 1), COLOR(c))
LIBGD_DRAW(gdImageSetAntiAliasedDontBlend, P(color, 1) P(dont_blend, 2),
           COLOR(color), INT(dont_blend))
LIBGD_DRAW(gdImageSetThickness, P(thickness, 1), INT(thickness))
LIBGD_DRAW(gdImageInterlace, P(arg, 1), INT(arg))
LIBGD_DRAW(gdImageAlphaBlending, P(arg, 1), INT(arg))
LIBGD_DRAW(gdImageSaveAlpha, P(arg, 1), INT(arg))
LIBGD_DRAW(gdImageSharpen, P(pct, 1), INT(pct))
LIBGD_DRAW(gdImageSetClip, P(x1, 1) P(y1, 2) P(x2, 3) P(y2, 4), INT(x1), INT(y1), INT(x2), INT(y2))

LIBGD_BUILTIN(gdImageAABlend) {
  // Written out because LIBGD_DRAW puts a comma after image and so needs at least one more
  // argument.
  LIBGD_PREAMBLE(gdImageAABlend);
  P(im, 0)
  IMAGE(image, im);
  LIBGD_FN(context, gdImageAABlend)(image);
}

// Built-ins of two images, dst first.
#define LIBGD_COPY(name, PARAMS, ...) \
  LIBGD_BUILTIN(name) { \
    LIBGD_PREAMBLE(name); \
    P(dst, 0) P(src, 1) PARAMS \
    IMAGE(dst_image, dst); \
    IMAGE(src_image, src); \
    LIBGD_FN(context, name)(dst_image, src_image __VA_OPT__(, ) __VA_ARGS__); \
  }

// With PARAMS and the variable arguments empty, __VA_OPT__ drops the comma after src_image. In all
// these rows both handles must resolve before libgd is called, so a bad src leaves dst as it was.
LIBGD_COPY(gdImagePaletteCopy, )
LIBGD_COPY(gdImageCopy, P(dx, 2) P(dy, 3) P(sx, 4) P(sy, 5) P(w, 6) P(h, 7),
           INT(dx), INT(dy), INT(sx), INT(sy), INT(w), INT(h))
LIBGD_COPY(gdImageCopyMerge, P(dx, 2) P(dy, 3) P(sx, 4) P(sy, 5) P(w, 6) P(h, 7) P(pct, 8),
           INT(dx), INT(dy), INT(sx), INT(sy), INT(w), INT(h), INT(pct))
LIBGD_COPY(gdImageCopyMergeGray, P(dx, 2) P(dy, 3) P(sx, 4) P(sy, 5) P(w, 6) P(h, 7) P(pct, 8),
           INT(dx), INT(dy), INT(sx), INT(sy), INT(w), INT(h), INT(pct))
LIBGD_COPY(gdImageCopyResized,
           P(dx, 2) P(dy, 3) P(sx, 4) P(sy, 5) P(dw, 6) P(dh, 7) P(sw, 8) P(sh, 9),
           INT(dx), INT(dy), INT(sx), INT(sy), INT(dw), INT(dh), INT(sw), INT(sh))
LIBGD_COPY(gdImageCopyResampled,
           P(dx, 2) P(dy, 3) P(sx, 4) P(sy, 5) P(dw, 6) P(dh, 7) P(sw, 8) P(sh, 9),
           INT(dx), INT(dy), INT(sx), INT(sy), INT(dw), INT(dh), INT(sw), INT(sh))
LIBGD_COPY(gdImageCopyRotated,
           P(dx, 2) P(dy, 3) P(sx, 4) P(sy, 5) P(sw, 6) P(sh, 7) P(angle, 8),
           DBL(dx), DBL(dy), INT(sx), INT(sy), INT(sw), INT(sh), INT(angle))

// Brush and tile are images: im first, then the second handle.
LIBGD_BUILTIN(gdImageSetBrush) {
  LIBGD_PREAMBLE(gdImageSetBrush);
  P(im, 0) P(brush, 1)
  IMAGE(image, im);
  // A bad brush handle returns here, before libgd is called, so the image keeps the brush it had.
  IMAGE(brush_image, brush);
  LIBGD_FN(context, gdImageSetBrush)(image, brush_image);
  // libgd stores a pointer to the brush and makes no copy, so the brush image must stay alive
  // while im draws with it. The pair is passed on by handle, together with its role.
  libgd_image_use(program, context, LIBGD_ROLE_BRUSH, INT(im), INT(brush));
}

LIBGD_BUILTIN(gdImageSetTile) {
  LIBGD_PREAMBLE(gdImageSetTile);
  P(im, 0) P(tile, 1)
  IMAGE(image, im);
  IMAGE(tile_image, tile);
  LIBGD_FN(context, gdImageSetTile)(image, tile_image);
  // libgd keeps tile and brush in separate fields, so an image can have both; the role says which
  // one this is.
  libgd_image_use(program, context, LIBGD_ROLE_TILE, INT(im), INT(tile));
}

// One body for the three polygon built-ins. A count of 0 or less returns before the allocation, so
// no point is read and a negative count is not cast to a huge size_t. The image is checked
// earlier, so a bad handle is reported even for n = 0. No return may be added between the
// allocation and the free.
#define LIBGD_POLYGON(name) \
  LIBGD_BUILTIN(name) { \
    LIBGD_PREAMBLE(name); \
    P(im, 0) P(points, 1) P(n, 2) P(color, 3) \
    IMAGE(image, im); \
    int count = INT(n); \
    if (count <= 0) return; \
    auto* array = static_cast<gdPoint*>( \
        ztProgram_Allocate(program, sizeof(gdPoint) * static_cast<size_t>(count))); \
    ztVariableArray_to_gdPointPtr(program, context, points, count, array); \
    LIBGD_FN(context, name)(image, array, count, COLOR(color)); \
    ztProgram_Free(program, array); \
  }

LIBGD_POLYGON(gdImagePolygon)
LIBGD_POLYGON(gdImageOpenPolygon)
LIBGD_POLYGON(gdImageFilledPolygon)

LIBGD_BUILTIN(gdImageSetStyle) {
  LIBGD_PREAMBLE(gdImageSetStyle);
  P(im, 0) P(style, 1) P(n, 2)
  IMAGE(image, im);
  int count = INT(n);
  // Must come before the allocation and the loop: a negative count would turn into a huge size,
  // and for 0 no element should be looked up.
  if (count <= 0) return;
  auto* array =
      static_cast<int*>(ztProgram_Allocate(program, sizeof(int) * static_cast<size_t>(count)));
  // Script arrays count from 1, the libgd array from 0. Elements go through the colour converter,
  // so gdTransparent followed by 1 makes a line that skips one pixel and paints the next.
  for (int i = 1; i <= count; ++i) array[i - 1] = COLOR(ztVariable_Array_Element(i, style, 1));
  LIBGD_FN(context, gdImageSetStyle)(image, array, count);
  // libgd has copied the style by now, so the block is no longer needed.
  ztProgram_Free(program, array);
}

LIBGD_BUILTIN(gdImageGetClip) {
  LIBGD_PREAMBLE(gdImageGetClip);
  P(im, 0) P(x1p, 1) P(y1p, 2) P(x2p, 3) P(y2p, 4)
  IMAGE(image, im);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  LIBGD_FN(context, gdImageGetClip)(image, &x1, &y1, &x2, &y2);
  // The corners go to the caller's own variables, which the table marks R; the result is not
  // written.
  ztVariable_SetValue_Integer(x1p, x1);
  ztVariable_SetValue_Integer(y1p, y1);
  ztVariable_SetValue_Integer(x2p, x2);
  ztVariable_SetValue_Integer(y2p, y2);
}

LIBGD_BUILTIN(gdImageSquareToCircle) {
  LIBGD_PREAMBLE(gdImageSquareToCircle);
  P(im, 0) P(radius, 1)
  IMAGE(image, im);
  // The new image is twice the radius wide, 20 for a radius of 10. libgd gives null for a source
  // that is not square, which becomes 0.
  register_or_zero(program, context, LIBGD_FN(context, gdImageSquareToCircle)(image, INT(radius)),
                   result);
}

LIBGD_BUILTIN(gdImageCrop) {
  LIBGD_PREAMBLE(gdImageCrop);
  P(im, 0) P(rect, 1)
  IMAGE(image, im);
  gdRect area;
  ztVariable_to_gdRect(program, context, rect, &area);
  // The source keeps its size; a rect of width 5 and height 6 gives a separate 5 by 6 image.
  register_or_zero(program, context, LIBGD_FN(context, gdImageCrop)(image, &area), result);
}

LIBGD_BUILTIN(gdImageCropAuto) {
  LIBGD_PREAMBLE(gdImageCropAuto);
  P(im, 0) P(mode, 1)
  IMAGE(image, im);
  register_or_zero(program, context,
                   LIBGD_FN(context, gdImageCropAuto)(
                       image, static_cast<unsigned int>(ztVariable_to_gdCropMode(mode))),
                   result);
}

LIBGD_BUILTIN(gdImageCropThreshold) {
  LIBGD_PREAMBLE(gdImageCropThreshold);
  P(im, 0) P(color, 1) P(threshold, 2)
  IMAGE(image, im);
  // The colour is read as a plain integer and not through COLOR, so special colour names are not
  // translated here.
  register_or_zero(program, context,
                   LIBGD_FN(context, gdImageCropThreshold)(
                       image, static_cast<unsigned int>(INT(color)),
                       static_cast<float>(DBL(threshold))),
                   result);
}

LIBGD_BUILTIN(gdImageStringFT) {
  LIBGD_PREAMBLE_CONTEXT();
  // Tested before the libgd function is looked up, so a libgd without fontconfig gives this
  // message and no argument is read.
  if (!context->fontconfig) {
    libgd_error(program, result, "%s", kNoFontconfig);
    return;
  }
  if (!libgd_load_function(program, context, LIBGD_SLOT_gdImageStringFT, result)) return;
  // The handle is converted below without a result to write to: handle 0 records an error, but the
  // call goes on with a null image and the result stays as it was.
  P(im, 0) P(brect, 1) P(fg, 2) P(fontlist, 3) P(ptsize, 4) P(angle, 5) P(x, 6) P(y, 7)
  P(string, 8)
  // Without an image libgd only measures the text.
  gdImagePtr image = ztVariable_to_gdImagePtr(program, context, im, nullptr);
  char* font = text_copy(program, fontlist);
  char* text = text_copy(program, string);
  // Holds x,y pairs for the four corners, beginning at the lower left, so script elements 1 and 3
  // are the x of the lower left and lower right.
  int box[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  char* message = LIBGD_FN(context, gdImageStringFT)(image, box, COLOR(fg), font, DBL(ptsize),
                                                     DBL(angle), INT(x), INT(y), text);
  ztProgram_Free(program, font);
  ztProgram_Free(program, text);
  // libgd returns null on success and an error text otherwise. The text becomes the result, and
  // returning here keeps the zeros in box out of brect.
  if (message) {
    ztVariable_SetValue(result, message, -1);
    return;
  }
  for (int i = 1; i <= 8; ++i)
    ztVariable_SetValue_Integer(ztVariable_Array_Element(i, brect, 1), box[i - 1]);
}

LIBGD_BUILTIN(gdImageStringFTCircle) {
  LIBGD_PREAMBLE_CONTEXT();
  if (!context->fontconfig) {
    libgd_error(program, result, "%s", kNoFontconfig);
    return;
  }
  if (!libgd_load_function(program, context, LIBGD_SLOT_gdImageStringFTCircle, result)) return;
  P(im, 0) P(cx, 1) P(cy, 2) P(radius, 3) P(text_radius, 4) P(fill_portion, 5) P(font, 6)
  P(points, 7) P(top, 8) P(bottom, 9) P(fgcolor, 10)
  IMAGE(image, im);
  // Made only after the image check, which may return; unlike gdImageStringFT, this built-in
  // cannot go on without an image.
  char* font_copy = text_copy(program, font);
  char* top_copy = text_copy(program, top);
  char* bottom_copy = text_copy(program, bottom);
  char* message = LIBGD_FN(context, gdImageStringFTCircle)(
      image, INT(cx), INT(cy), DBL(radius), DBL(text_radius), DBL(fill_portion), font_copy,
      DBL(points), top_copy, bottom_copy, COLOR(fgcolor));
  ztProgram_Free(program, font_copy);
  ztProgram_Free(program, top_copy);
  ztProgram_Free(program, bottom_copy);
  // Only a failure writes the result; there is no box to hand back on success.
  if (message) ztVariable_SetValue(result, message, -1);
}
