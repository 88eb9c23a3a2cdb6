// Keys and mouse inside the menu loop.
#pragma once
#include "user/menu/track.h"

namespace qv::user::menu {

// Acts on a key or mouse message; false for anything else (the loop dispatches it).
bool HandleInput(Tracker &t, MSG &msg);
// Chooses the item of a level: ends the loop with its command (enabled plain items only).
void Choose(Tracker &t, size_t level, int index);
// Items of a menu whose mnemonic is `ch` (lowered).
std::vector<int> MnemonicMatches(HMENU menu, char16_t ch);

}  // namespace qv::user::menu
