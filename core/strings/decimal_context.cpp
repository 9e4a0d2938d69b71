/*
 * Holds the shared context, zeroed static storage until Oxel_MPD_Context_Init fills it.
 */
#include "core/strings/decimal_context.h"

mpd_context_t Oxel_MPD_Context;

void Oxel_MPD_Context_Init() { mpd_ieee_context(&Oxel_MPD_Context, 64); }
