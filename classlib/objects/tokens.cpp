// Cutting a text into tokens in place.
#include "objects/tokens.h"

// Cuts a text into tokens, either in place by overwriting separators with zeros or by copying each
// token into a buffer. A callback decides the cuts: one gives the length of a separator at a
// position, the other a token's length and how far to move on. The in-place form adds to the
// tokens already listed, the copying form starts afresh. The tokens are bare pointers into the
// text or buffer, which must outlive them unchanged.
UINT SplitTextInPlace(WCHAR *text, int length, tArr<WCHAR *> &tokens, PFN_TOKEN_SEPARATOR separator) {
  if (!text || length <= 0 || !separator) return tokens.Count();
  int start = 0;
  for (int i = 0; i < length;) {
    int d = separator(text + i, length - i);
    if (d <= 0) {
      ++i;
      continue;
    }
    // Neighbouring separators yield no empty token: "a,,b" gives "a" and "b".
    if (i > start) {
      tokens.Add(text + start);
      text[i] = 0;
    }
    i += d > length - i ? length - i : d;
    start = i;
  }
  // The last token gets no zero here; it ends where the caller's text is closed.
  if (start < length) tokens.Add(text + start);
  return tokens.Count();
}

UINT SplitText(const WCHAR *text, int length, tArr<const WCHAR *> &tokens, String &buffer, PFN_TOKENIZER tokenizer,
               void *user) {
  tokens.SetSize(0);
  buffer.SetSize(0);
  if (!text || length <= 0 || !tokenizer) return 0;
  // Offsets are kept because growing the buffer can move it; pointers are made only after its last
  // resize.
  tArr<UINT> offsets;
  UINT used = 0;
  for (int position = 0; position < length;) {
    int left = length - position;
    int advance = 0;
    int n = tokenizer(text + position, left, &advance, user);
    if (n < 0) {
      n = 0;
      while (n < left && text[position + n]) ++n;
    }
    if (n > left) n = left;
    if (n > 0) {
      offsets.Add(used);
      buffer.SetSize(used + static_cast<UINT>(n) + 1 + 32);
      for (int k = 0; k < n; ++k) buffer[used + static_cast<UINT>(k)] = text[position + k];
      used += static_cast<UINT>(n);
      buffer[used++] = 0;
    }
    // A tokenizer that does not move on would give the same token for ever.
    if (advance <= 0) break;
    position += advance;
  }
  buffer.SetSize(used);
  for (UINT i = 0; i < offsets.Count(); ++i) tokens.Add(buffer.Items() + offsets[i]);
  return tokens.Count();
}
