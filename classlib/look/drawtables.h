// Tables the looks share, built once for the module.
#pragma once
#include <cstdint>

namespace look {
// T[i][j] = floor(i * j / 255), built on first use under a once-flag.
const uint8_t (*BlendTable())[256];
}  // namespace look
