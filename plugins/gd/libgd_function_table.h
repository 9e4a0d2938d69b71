/*
 * Supplies the macro list from which the plug-in's script interface is generated. A user of the
 * list passes two macros, one for built-ins with parameters and one for those without, and the
 * list applies the fitting one to each row. Here that yields the entry declarations; the table
 * source expands the list twice more, first into named parameter arrays, then into descriptors
 * that point to those arrays and entries. oxel_function_table hands out the finished table, whose
 * rows lead a caller to the entry of each built-in.
 */
#pragma once
// The plug-in's exported function table: every built-in with its parameters
// (V a value, R the caller's own variable), in table order. Everything else,
// the parameter arrays, the descriptors and the entry declarations, comes
// from this one list.
#include "plugins/gd/libgd_context.h"
#include "program/external_function_table.h"

// Position is the contract between a row and its body: LIBGD_PARAM(i) counts the row's parameters
// from 0, so in gdImageSetPixel the colour is 3. Moving a parameter here without changing the body
// makes the body read the wrong value. R is used where a built-in fills the caller's variable, as
// with output and brect, or reads its elements or members, as with points and rect. V and R get
// their meaning from the code that expands the list. F0 exists because standard C++ has no arrays
// without elements, so such a built-in cannot have a parameter array.
#define LIBGD_BUILTINS(F, F0) \
  F(gdImageCreate, V(sx) V(sy)) \
  F(gdImageCreateTrueColor, V(sx) V(sy)) \
  F(gdImageCreateFromPng, V(filename) V(location)) \
  F(gdImageCreateFromPngMem, R(data)) \
  F(gdImageCreateFromGif, V(filename) V(location)) \
  F(gdImageCreateFromGifMem, R(data)) \
  F(gdImageCreateFromWBMP, V(filename) V(location)) \
  F(gdImageCreateFromWBMPMem, R(data)) \
  F(gdImageCreateFromJpeg, V(filename) V(location)) \
  F(gdImageCreateFromJpegMem, R(data)) \
  F(gdImageCreateFromWebp, V(filename) V(location)) \
  F(gdImageCreateFromWebpMem, R(data)) \
  F(gdImageCreateFromAvif, V(filename) V(location)) \
  F(gdImageCreateFromAvifMem, R(data)) \
  F(gdImageCreateFromGd, V(filename) V(location)) \
  F(gdImageCreateFromGdMem, R(data)) \
  F(gdImageCreateFromGd2, V(filename) V(location)) \
  F(gdImageCreateFromGd2Mem, R(data)) \
  F(gdImageCreateFromGd2Part, V(filename) V(location) V(srcx) V(srcy) V(w) V(h)) \
  F(gdImageCreateFromGd2PartMem, R(data) V(srcx) V(srcy) V(w) V(h)) \
  F(gdImageDestroy, V(im)) \
  F(gdImageSetPixel, V(im) V(x) V(y) V(color)) \
  F(gdImageGetPixel, V(im) V(x) V(y)) \
  F(gdImageGetTrueColorPixel, V(im) V(x) V(y)) \
  F(gdImageAABlend, V(im)) \
  F(gdImageLine, V(im) V(x1) V(y1) V(x2) V(y2) V(color)) \
  F(gdImageDashedLine, V(im) V(x1) V(y1) V(x2) V(y2) V(color)) \
  F(gdImageRectangle, V(im) V(x1) V(y1) V(x2) V(y2) V(color)) \
  F(gdImageFilledRectangle, V(im) V(x1) V(y1) V(x2) V(y2) V(color)) \
  F(gdImageSetClip, V(im) V(x1) V(y1) V(x2) V(y2)) \
  F(gdImageGetClip, V(im) R(x1P) R(y1P) R(x2P) R(y2P)) \
  F(gdImageBoundsSafe, V(im) V(x) V(y)) \
  F(gdImageStringFT, V(im) R(brect) V(fg) V(fontlist) V(ptsize) V(angle) V(x) V(y) V(string)) \
  F(gdImagePolygon, V(im) R(points) V(n) V(color)) \
  F(gdImageOpenPolygon, V(im) R(points) V(n) V(color)) \
  F(gdImageFilledPolygon, V(im) R(points) V(n) V(color)) \
  F(gdImageColorAllocate, V(im) V(r) V(g) V(b)) \
  F(gdImageColorAllocateAlpha, V(im) V(r) V(g) V(b) V(a)) \
  F(gdImageColorClosest, V(im) V(r) V(g) V(b)) \
  F(gdImageColorClosestAlpha, V(im) V(r) V(g) V(b) V(a)) \
  F(gdImageColorClosestHWB, V(im) V(r) V(g) V(b)) \
  F(gdImageColorExact, V(im) V(r) V(g) V(b)) \
  F(gdImageColorExactAlpha, V(im) V(r) V(g) V(b) V(a)) \
  F(gdImageColorResolve, V(im) V(r) V(g) V(b)) \
  F(gdImageColorResolveAlpha, V(im) V(r) V(g) V(b) V(a)) \
  F(gdImageColorDeallocate, V(im) V(color)) \
  F(gdImageCreatePaletteFromTrueColor, V(im) V(ditherFlag) V(colorsWanted)) \
  F(gdImageTrueColorToPalette, V(im) V(ditherFlag) V(colorsWanted)) \
  F(gdImageColorTransparent, V(im) V(color)) \
  F(gdImagePaletteCopy, V(dst) V(src)) \
  F(gdImagePng, V(im) V(filename) V(location)) \
  F(gdImagePngMem, V(im) R(output)) \
  F(gdImagePngOutput, V(im)) \
  F(gdImageGif, V(im) V(filename) V(location)) \
  F(gdImageGifMem, V(im) R(output)) \
  F(gdImageGifOutput, V(im)) \
  F(gdImageWBMP, V(im) V(fg) V(filename) V(location)) \
  F(gdImageWBMPMem, V(im) V(fg) R(output)) \
  F(gdImageWBMPOutput, V(im) V(fg)) \
  F(gdImageJpeg, V(im) V(filename) V(location) V(quality)) \
  F(gdImageJpegMem, V(im) R(output) V(quality)) \
  F(gdImageJpegOutput, V(im) V(quality)) \
  F(gdImageWebp, V(im) V(filename) V(location) V(quality)) \
  F(gdImageWebpMem, V(im) R(output) V(quality)) \
  F(gdImageWebpOutput, V(im) V(quality)) \
  F(gdImageAvif, V(im) V(filename) V(location) V(quality) V(speed)) \
  F(gdImageAvifMem, V(im) R(output) V(quality) V(speed)) \
  F(gdImageAvifOutput, V(im) V(quality) V(speed)) \
  F(gdImageGifAnimBegin, V(im) V(filename) V(location) V(GlobalCM) V(Loops)) \
  F(gdImageGifAnimBeginMem, V(im) V(GlobalCM) V(Loops)) \
  F(gdImageGifAnimBeginOutput, V(im) V(GlobalCM) V(Loops)) \
  F(gdImageGifAnimAdd, V(im) V(out) V(LocalCM) V(LeftOfs) V(TopOfs) V(Delay) V(Disposal) V(previm)) \
  F(gdImageGifAnimAddMem, V(im) V(ctx) V(LocalCM) V(LeftOfs) V(TopOfs) V(Delay) V(Disposal) V(previm)) \
  F(gdImageGifAnimAddOutput, V(im) V(LocalCM) V(LeftOfs) V(TopOfs) V(Delay) V(Disposal) V(previm)) \
  F(gdImageGifAnimEnd, V(out)) \
  F(gdImageGifAnimEndMem, V(ctx) R(output)) \
  F0(gdImageGifAnimEndOutput) \
  F(gdImageFilledArc, V(im) V(cx) V(cy) V(w) V(h) V(s) V(e) V(color) V(style)) \
  F(gdImageArc, V(im) V(cx) V(cy) V(w) V(h) V(s) V(e) V(color)) \
  F(gdImageEllipse, V(im) V(cx) V(cy) V(w) V(h) V(color)) \
  F(gdImageFilledEllipse, V(im) V(cx) V(cy) V(w) V(h) V(color)) \
  F(gdImageFillToBorder, V(im) V(x) V(y) V(border) V(color)) \
  F(gdImageFill, V(im) V(x) V(y) V(color)) \
  F(gdImageCopy, V(dst) V(src) V(dstX) V(dstY) V(srcX) V(srcY) V(w) V(h)) \
  F(gdImageCopyMerge, V(dst) V(src) V(dstX) V(dstY) V(srcX) V(srcY) V(w) V(h) V(pct)) \
  F(gdImageCopyMergeGray, V(dst) V(src) V(dstX) V(dstY) V(srcX) V(srcY) V(w) V(h) V(pct)) \
  F(gdImageCopyResized, V(dst) V(src) V(dstX) V(dstY) V(srcX) V(srcY) V(dstW) V(dstH) V(srcW) V(srcH)) \
  F(gdImageCopyResampled, V(dst) V(src) V(dstX) V(dstY) V(srcX) V(srcY) V(dstW) V(dstH) V(srcW) V(srcH)) \
  F(gdImageCopyRotated, V(dst) V(src) V(dstX) V(dstY) V(srcX) V(srcY) V(srcWidth) V(srcHeight) V(angle)) \
  F(gdImageSetBrush, V(im) V(brush)) \
  F(gdImageSetTile, V(im) V(tile)) \
  F(gdImageSetAntiAliased, V(im) V(c)) \
  F(gdImageSetAntiAliasedDontBlend, V(im) V(color) V(dont_blend)) \
  F(gdImageSetStyle, V(im) R(style) V(n)) \
  F(gdImageSetThickness, V(im) V(thickness)) \
  F(gdImageInterlace, V(im) V(interlaceArg)) \
  F(gdImageAlphaBlending, V(im) V(alphaBlendingArg)) \
  F(gdImageSaveAlpha, V(im) V(saveAlphaArg)) \
  F(gdImageCompare, V(im1) V(im2)) \
  F(gdTrueColor, V(r) V(g) V(b)) \
  F(gdTrueColorAlpha, V(r) V(g) V(b) V(a)) \
  F(gdImageTrueColor, V(im)) \
  F(gdImageSX, V(im)) \
  F(gdImageSY, V(im)) \
  F(gdImageColorsTotal, V(im)) \
  F(gdImageRed, V(im) V(c)) \
  F(gdImageGreen, V(im) V(c)) \
  F(gdImageBlue, V(im) V(c)) \
  F(gdImageAlpha, V(im) V(c)) \
  F(gdImageGetTransparent, V(im)) \
  F(gdImageGetInterlaced, V(im)) \
  F(gdImagePalettePixel, V(im) V(x) V(y)) \
  F(gdImageTrueColorPixel, V(im) V(x) V(y)) \
  F(gdImageSquareToCircle, V(im) V(radius)) \
  F(gdImageStringFTCircle, V(im) V(cx) V(cy) V(radius) V(textRadius) V(fillPortion) V(font) V(points) V(top) V(bottom) V(fgcolor)) \
  F(gdImageSharpen, V(im) V(pct)) \
  F(gdImageCrop, V(im) R(rect)) \
  F(gdImageCropAuto, V(im) V(cropmode)) \
  F(gdImageCropThreshold, V(im) V(color) V(threshold)) \
  F0(gdVersionString) \
  F0(gdClearLastError) \
  F0(gdLastError)

// The ellipsis takes the parameters and drops them, so V and R need no definition at this point.
// The declaration uses the same LIBGD_BUILTIN as the definitions in the other sources, which keeps
// the two signatures alike and gives the table a bi_ name whose address it can take.
#define LIBGD_DECLARE_BUILTIN(name, ...) LIBGD_BUILTIN(name);
// F0 passes a name and nothing else, so it gets a macro of its own with a single parameter.
#define LIBGD_DECLARE_BUILTIN0(name) LIBGD_BUILTIN(name);
// Expands to one declaration for each row. A new row therefore compiles even before its built-in
// has a body; the gap shows only when the plug-in is linked or loaded. A new row must also be
// added at the same place in the list that the table test keeps by hand, since that test compares
// row by row.
LIBGD_BUILTINS(LIBGD_DECLARE_BUILTIN, LIBGD_DECLARE_BUILTIN0)
#undef LIBGD_DECLARE_BUILTIN
#undef LIBGD_DECLARE_BUILTIN0

// The table the host reads.
extern "C" LIBGD_EXPORT _ZT_EL_FunctionTable* oxel_function_table(void);
