#pragma once

// A snapshot the renderer could not write is told on the standard error,
// once, with its name, the directory and the system's reason; the passes go
// on either way, and the window has nothing to show it in.

#include <cstdint>

// Tells every failure recorded since told, then sets told to the renderer's
// count of failures.
void TellFailedSnapshots(int32_t& told);
