// Formats the clipboard makes from others: the three text formats from each other and
// CF_LOCALE beside any of them.
#pragma once
#include <vector>

#include "user/clipboard/store.h"

namespace qv::user::clip {

// The formats that can be made from those present, in the order they are offered.
std::vector<UINT> SynthesizedFormats(const std::vector<UINT> &present);
// The bytes of a made format from the items present; false when it cannot be made.
bool Synthesize(UINT format, const std::vector<const Item *> &present, std::vector<BYTE> &out);

}  // namespace qv::user::clip
