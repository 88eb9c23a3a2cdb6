// Text output shared by TextOutW, ExtTextOutW, DrawTextW and the user-interface drawing.
#pragma once
#include <string>

#include "gdi/dc.h"
#include "gdi/fonts.h"

namespace qv::gdi {

// UTF-16 to UTF-8 into a reused buffer (invalid surrogates become U+FFFD).
void Utf8Into(const char16_t *text, int count, std::string &out);
// Draws text at a logical reference point with the DC's font, colours, alignment and modes.
bool TextOut(Dc &dc, int x, int y, UINT options, const RECT *rect, const char16_t *text, int count, const INT *dx);
// Width of text in logical units with the DC's font and character extra.
int TextWidth(Dc &dc, FontFace &face, const char16_t *text, int count);

}  // namespace qv::gdi
