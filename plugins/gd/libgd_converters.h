#pragma once
// Script values to the arguments libgd wants. None of them fails: a name they
// do not know becomes the value's integer, location 2, or no style bit.
#include <gd.h>

#include "plugins/gd/libgd_context.h"

// 1 when the value is "script" in any case, else 2.
int libgd_file_location(Variable* variable);
// A colour index, or one of libgd's special colours by name.
int ztVariable_to_gdColor(Variable* variable);
// Members "x" and "y" of a structure.
void ztVariable_to_gdPoint(OxelVM* program, _LibGD_Context* context, Variable* structure,
                           gdPoint* point);
// Elements 1 to n of an array, each a point structure; nothing when n <= 0.
void ztVariableArray_to_gdPointPtr(OxelVM* program, _LibGD_Context* context, Variable* array,
                                   int n, gdPoint* points);
// Members "x", "y", "width" and "height" of a structure.
void ztVariable_to_gdRect(OxelVM* program, _LibGD_Context* context, Variable* structure,
                          gdRect* rect);
// Filled-arc style bits from comma-separated names.
int ztVariable_to_gdStyle(Variable* variable);
// A GIF disposal method by name or number.
int ztVariable_to_gdDisposal(Variable* variable);
// A crop mode by name or number.
int ztVariable_to_gdCropMode(Variable* variable);
