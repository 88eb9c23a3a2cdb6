// Decimal and hexadecimal settings text, and the exact child search.
#include "settings/settingstext.h"

#include "windows/filehelpers.h"

#include <climits>

namespace {
// Converts settings values between text and numbers or bytes, and finds XML elements by exact name
// and, when asked, an exact attribute value. Both decimal parsers share one scan that yields a
// saturated magnitude and a sign, and each then applies its own range rule. Both searches share
// one match test and one step function; they differ only in whether they descend. An element they
// return carries a reference that the caller must release.
bool IsSpace(WCHAR c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The magnitude (saturated above 2^32) and the sign of a decimal text.
ULONGLONG Magnitude(const WCHAR *text, bool *negative) {
  *negative = false;
  if (!text) return 0;
  while (IsSpace(*text)) ++text;
  // One sign at most is consumed, so "+-5" stops at the second sign and gives 0.
  if (*text == '+' || *text == '-') *negative = *text++ == '-';
  ULONGLONG m = 0;
  // Once m passes 0xFFFFFFFF, further digits are skipped but not added. The largest possible value
  // is 0xFFFFFFFF * 10 + 9, which fits 64 bits and still tells the callers that the number is out
  // of range.
  for (; *text >= '0' && *text <= '9'; ++text)
    if (m <= 0xFFFFFFFFull) m = m * 10 + static_cast<ULONGLONG>(*text - '0');
  return m;
}
}  // namespace

LONG ParseDecimal(const WCHAR *text) {
  bool negative = false;
  ULONGLONG m = Magnitude(text, &negative);
  // The negative side reaches one further: "-2147483648" has the magnitude 0x80000000 and converts
  // exactly, while "-2147483649" clamps to INT32_MIN.
  if (negative) return m > 0x80000000ull ? INT32_MIN : static_cast<LONG>(0 - m);
  return m > 0x7FFFFFFFull ? INT32_MAX : static_cast<LONG>(m);
}

ULONG ParseDecimalUnsigned(const WCHAR *text) {
  bool negative = false;
  ULONGLONG m = Magnitude(text, &negative);
  // The clamp comes before the sign: "-4294967296" gives 0xFFFFFFFF, not a wrapped 0. Within range
  // the sign wraps, so "-1" also gives 0xFFFFFFFF and "-2" gives 0xFFFFFFFE.
  if (m > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  ULONG v = static_cast<ULONG>(m);
  return negative ? 0u - v : v;
}

void HexEncode(const BYTE *data, ULONG n, String &text) {
  static const char kDigits[] = "0123456789ABCDEF";
  text.SetSize(2 * n + 1);
  WCHAR *p = text.Items();
  for (ULONG i = 0; i < n; ++i) {
    *p++ = static_cast<WCHAR>(kDigits[data[i] >> 4]);
    *p++ = static_cast<WCHAR>(kDigits[data[i] & 15]);
  }
  *p = 0;
}

void HexDecode(const WCHAR *text, ULONG length, tArr<BYTE> &bytes) {
  // Whole pairs only: an odd last digit is no byte of a stored value.
  int n = static_cast<int>(length / 2 < INT_MAX / 2 ? length / 2 : INT_MAX / 2);
  // A length of 5 gives n = 2, and four characters are read. The cap on n keeps 2 * n within int.
  bytes.SetSize(static_cast<UINT>(n));
  HexToBytes(text, 2 * n, bytes.Items(), n);
}

bool SameText(const WCHAR *a, const WCHAR *b) {
  // Null equals only null; it differs from an empty text.
  if (!a || !b) return a == b;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

namespace {
bool Matches(IQVXmlNode *x, const WCHAR *tag, const WCHAR *attribute, const WCHAR *value, IMalloc *heap) {
  WCHAR name[256];
  ULONG size = 256;
  if (x->GetName(name, &size) != S_OK || !SameText(name, tag)) return false;
  if (!value) return true;
  WCHAR *stored = nullptr;
  ULONG length = 0;
  if (x->GetAttribute(attribute, heap, &stored, &length) != S_OK || !stored) return false;
  bool same = SameText(stored, value);
  // The value came from this heap, so it must go back to the same one.
  heap->Free(stored);
  return same;
}

// Any result but S_OK, S_FALSE included, ends the sequence. A returned node carries a reference
// for the caller.
INode *NextOf(INode *node, bool child) {
  INode *next = nullptr;
  HRESULT hr = child ? node->GetFirstChild(&next) : node->GetNext(&next);
  return hr == S_OK ? next : nullptr;
}
}  // namespace

IQVXmlNode *FindChildElement(IQVXmlNode *node, IQVXmlNode *after, const WCHAR *tag, const WCHAR *attribute,
                             const WCHAR *value, IMalloc *heap) {
  if (!node || !tag) return nullptr;
  // Passing the last result as `after` continues the search behind it; the reference to `after`
  // stays with the caller.
  INode *child = after ? NextOf(after, false) : NextOf(node, true);
  while (child) {
    IQVXmlNode *x = nullptr;
    if (SUCCEEDED(child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x))) && x) {
      bool found = Matches(x, tag, attribute, value, heap);
      if (found) {
        child->Release();
        return x;
      }
      x->Release();
    }
    INode *next = NextOf(child, false);
    child->Release();
    child = next;
  }
  return nullptr;
}

IQVXmlNode *FindDescendantElement(IQVXmlNode *node, const WCHAR *tag, const WCHAR *attribute, const WCHAR *value,
                                  IMalloc *heap) {
  if (!node || !tag) return nullptr;
  // An explicit stack of the nodes whose following siblings are still to be seen, so
  // that a deeply nested document cannot exhaust the call stack.
  tArr<INode *> pending;
  INode *current = NextOf(node, true);
  IQVXmlNode *found = nullptr;
  while (current && !found) {
    IQVXmlNode *x = nullptr;
    if (SUCCEEDED(current->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x))) && x) {
      if (Matches(x, tag, attribute, value, heap)) found = x;
      else x->Release();
    }
    if (found) break;
    INode *child = NextOf(current, true);
    if (child) {
      // The parent keeps its reference on the stack while its children are visited, because its
      // next sibling is still needed.
      pending.Add(current);
      current = child;
      continue;
    }
    // Moves to the next sibling or climbs until an ancestor has one. A popped ancestor was matched
    // on the way down, so only its sibling is asked for before it is released.
    for (;;) {
      INode *next = NextOf(current, false);
      current->Release();
      if (next) {
        current = next;
        break;
      }
      if (pending.Count() == 0) {
        current = nullptr;
        break;
      }
      current = pending[pending.Count() - 1];
      pending.RemoveAt(pending.Count() - 1);
    }
  }
  // On a match the current node and its stacked ancestors are still held. `found` has a reference
  // of its own and outlives these releases.
  if (current) current->Release();
  for (UINT i = 0; i < pending.Count(); ++i) pending[i]->Release();
  return found;
}
