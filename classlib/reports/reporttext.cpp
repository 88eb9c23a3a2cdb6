// Placeholder replacement in template bytes and texts, and the difference walker.
#include "reports/reporttext.h"

#include <algorithm>
#include <cstring>
#include "objects/strings.h"
#include "reports/reportclient.h"

// Finds and replaces patterns in bytes and wide texts, and turns a list of differences into a run
// of equal, deleted and inserted pieces. Both replacing functions count the matches first, size
// the result from that count and then let CopyReplaced fill it, so counting and copying must step
// through the text alike. Walk reports its pieces through the Emit methods, and FindWordDelta
// fetches a delta interface from the list's language services. FindAllBytes works by itself and
// lists match positions without changing the text.
int FindAllBytes(const BYTE *text, int length, const BYTE *pattern, int patternLength, tArr<BYTE_MATCH> &found) {
  found.RemoveAll();
  if (!text || !pattern || patternLength <= 0 || patternLength > length) return 0;
  // Each start is tried, so matches may overlap: "aa" in "aaa" is found at 0 and 1, while the
  // replacing functions count it once.
  for (int i = 0; i + patternLength <= length; ++i)
    if (std::memcmp(text + i, pattern, static_cast<size_t>(patternLength)) == 0) found.Add(BYTE_MATCH{i, patternLength});
  return static_cast<int>(found.Count());
}

namespace {

// Occurrences left to right without overlap.
template <class C>
int CountNonOverlapping(const C *text, int length, const C *pattern, int patternLength) {
  int count = 0;
  for (int i = 0; i + patternLength <= length;) {
    if (std::memcmp(text + i, pattern, static_cast<size_t>(patternLength) * sizeof(C)) == 0) {
      ++count;
      // The pattern length must be above 0 here, or the loop would not move on.
      i += patternLength;
    } else {
      ++i;
    }
  }
  return count;
}

// The output needs room for the size worked out from CountNonOverlapping and must not overlap the
// text. Inserted text is not searched again, so a replacement that contains the pattern is not
// expanded further.
template <class C>
int CopyReplaced(const C *text, int length, const C *pattern, int patternLength, const C *replacement,
                 int replacementLength, C *out) {
  int o = 0;
  for (int i = 0; i < length;) {
    if (i + patternLength <= length &&
        std::memcmp(text + i, pattern, static_cast<size_t>(patternLength) * sizeof(C)) == 0) {
      if (replacementLength) std::memcpy(out + o, replacement, static_cast<size_t>(replacementLength) * sizeof(C));
      o += replacementLength;
      i += patternLength;
    } else {
      out[o++] = text[i++];
    }
  }
  return o;
}

}  // namespace

int ReplaceBytes(tArr<BYTE> &buffer, int length, const char *pattern, const char *replacement, int replacementLength,
                 int *newLength) {
  if (newLength) *newLength = length;
  if (!pattern || !replacement) return 0;
  length = std::clamp(length, 0, static_cast<int>(buffer.Count()));
  int patternLength = static_cast<int>(std::strlen(pattern));
  // A negative length means a zero-terminated replacement; a given length lets it contain zero
  // bytes.
  if (replacementLength < 0) replacementLength = static_cast<int>(std::strlen(replacement));
  if (patternLength == 0 || patternLength > length) return 0;
  const BYTE *bytes = buffer.Items();
  const BYTE *patternBytes = reinterpret_cast<const BYTE *>(pattern);
  int count = CountNonOverlapping(bytes, length, patternBytes, patternLength);
  if (count == 0) return 0;
  // Each match changes the length by the difference: 10 bytes with two matches of 3, replaced by
  // 5, give 10 + 2 * 2 = 14.
  int size = length + (replacementLength - patternLength) * count;
  tArr<BYTE> result;
  // Two bytes more than the content, so that the result ends in a zero whether read as bytes or as
  // 16-bit characters. They are not part of the new length.
  result.SetSize(static_cast<UINT>(size + 2));
  int written = CopyReplaced(bytes, length, patternBytes, patternLength, reinterpret_cast<const BYTE *>(replacement),
                             replacementLength, result.Items());
  result[static_cast<UINT>(written)] = 0;
  result[static_cast<UINT>(written) + 1] = 0;
  // The source bytes lie in the old buffer, so the exchange has to wait until the copy is done.
  buffer.Swap(result);
  if (newLength) *newLength = written;
  return count;
}

int ReplaceAllText(const WCHAR *text, const WCHAR *pattern, const WCHAR *replacement, String &out) {
  int length = static_cast<int>(WcsLen(text));
  int patternLength = static_cast<int>(WcsLen(pattern));
  int replacementLength = static_cast<int>(WcsLen(replacement));
  int count = patternLength ? CountNonOverlapping(text, length, pattern, patternLength) : 0;
  if (count == 0) {
    out.WriteText(0, text ? text : u"", length);
    return 0;
  }
  int size = length + (replacementLength - patternLength) * count;
  // The output is emptied before the inputs are read, so none of them may point into it.
  out.RemoveAll();
  out.Reserve(0, size + 1);
  int written = CopyReplaced(text, length, pattern, patternLength, replacement, replacementLength, out.Items());
  out[static_cast<UINT>(written)] = 0;
  return count;
}

void vEmitDelta::Walk(const DELTA_ITEM *items, ULONG count, const WCHAR *oldText, int oldLength,
                      const WCHAR *newText) {
  if (!oldText) oldLength = 0;
  oldLength = std::max(oldLength, 0);
  int newLength = static_cast<int>(WcsLen(newText));
  // Inserted items count positions in the new text, other items in the old one. With old "a c",
  // new "a b c" and an insert at 2 of length 2, "a " comes out as equal, "b " as inserted and the
  // remaining "c" as equal.
  int oldPos = 0, newPos = 0;
  // The equal text from the old position, n characters (cut to the old text).
  auto equal = [&](int n) {
    n = std::clamp(n, 0, oldLength - oldPos);
    if (n > 0) EmitEqual(oldText + oldPos, n);
    oldPos += n;
    newPos += n;
  };
  for (ULONG k = 0; items && k < count; ++k) {
    const DELTA_ITEM &item = items[k];
    // Capping keeps a large DWORD from turning negative as an int.
    int start = static_cast<int>(std::min<DWORD>(item.start, 0x7FFFFFFF));
    int length = static_cast<int>(std::min<DWORD>(item.length, 0x7FFFFFFF));
    if (item.kind == QVDELTA_INSERTED) {
      equal(start - newPos);
      // Cuts the insert to the new text: with 10 characters, start 8 and length 5 give 2, and a
      // start past the end gives 0.
      int n = std::clamp(length, 0, std::max(newLength - std::clamp(start, 0, newLength), 0));
      if (n > 0) EmitInserted(newText + start, n);
      newPos = start + n;
    } else {
      equal(start - oldPos);
      // Beyond the old text the upper limit of the next clamp would be negative, which std::clamp
      // does not allow.
      if (start > oldLength) continue;
      int n = std::clamp(length, 0, oldLength - start);
      if (item.kind == QVDELTA_DELETED) {
        if (n > 0) EmitDeleted(oldText + start, n);
        // A deletion moves just the old position, an insertion just the new one, and equal text
        // moves both.
        oldPos = start + n;
      } else {
        equal(n);
      }
    }
  }
  // Emits what follows the last item; without items this is the whole old text, as equal.
  equal(oldLength - oldPos);
}

HRESULT FindWordDelta(IUnknown *list, IParserDelta **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IResolveLanguage *languages = nullptr;
  if (FAILED(QueryInterfaceOrHost(list, IID_IResolveLanguage, reinterpret_cast<void **>(&languages))) || !languages)
    return E_NOINTERFACE;
  IInitParser *init = nullptr;
  IParseTable *parser = nullptr;
  // Each call needs the pointer from the one before, and a failure skips the rest. The releases
  // below then test each pointer, and the caller owns just the reference in out.
  if (SUCCEEDED(languages->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init))) && init &&
      SUCCEEDED(init->CreateParser(0, nullptr, &parser)) && parser &&
      FAILED(parser->QueryInterface(IID_IParserDelta, reinterpret_cast<void **>(out))))
    *out = nullptr;
  if (parser) parser->Release();
  if (init) init->Release();
  languages->Release();
  return *out ? S_OK : E_NOINTERFACE;
}
