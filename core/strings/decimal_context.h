#pragma once
// The one process-wide libmpdec context (IEEE decimal64) under which every
// decimal of the toolchain is made and converted.
#include <mpdecimal.h>

extern mpd_context_t Oxel_MPD_Context;

// Sets Oxel_MPD_Context to IEEE decimal64; every main calls it first.
void Oxel_MPD_Context_Init();
