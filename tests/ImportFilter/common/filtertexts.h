// Helpers shared by the tests of the XML-based import filters: UTF-8 and wide texts with the
// three tag marks spelled [ ] and *, files read whole, the plain and coded texts a filter
// hands out, coded text from a spelling, and a filter's document saved to bytes.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <interfaces/importfilter.h>
#include "objects/alloc.h"
#include "streams/streammem.h"

namespace filtertest {

// The marks of inline tags in coded text (one per tag: opening, closing, standalone) and
// the attribute word of a tag character.
inline constexpr WCHAR kSpellOpen = 0x25BA;
inline constexpr WCHAR kSpellClose = 0x25C4;
inline constexpr WCHAR kSpellAlone = 0x2666;
inline constexpr DWORD kSpellTagAttribute = 0x000A0000;

inline std::u16string Wide(const std::string &text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t code = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) code = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
    i += 1 + extra;
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

// UTF-8, with the three tag marks as '[', ']' and '*'.
inline std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c == kSpellOpen) out += '[';
    else if (c == kSpellClose) out += ']';
    else if (c == kSpellAlone) out += '*';
    else if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
    else
      out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

inline std::u16string PathText(const std::filesystem::path &p) { return Wide(p.string()); }

inline std::string ReadBytes(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Plain {
  std::u16string source, target;
  std::vector<DWORD> sourceWords, targetWords;
};

inline Plain GetPlain(IImportFilter *filter, ULONG index) {
  iMallocHeap heap;
  WCHAR *s = nullptr, *t = nullptr;
  DWORD *sw = nullptr, *tw = nullptr;
  Plain out;
  if (filter->GetSegment(index, &heap, &s, &sw, &t, &tw) != S_OK) return out;
  out.source = s;
  out.target = t;
  out.sourceWords.assign(sw, sw + out.source.size() + 4);
  out.targetWords.assign(tw, tw + out.target.size() + 4);
  heap.Free(s);
  heap.Free(t);
  heap.Free(sw);
  heap.Free(tw);
  return out;
}

struct Coded {
  std::u16string source, target;
  std::vector<DWORD> sourceAttributes, targetAttributes, sourceTags, targetTags;
};

inline Coded GetCoded(IImportFilterEdit *edit, ULONG index, HRESULT *result = nullptr) {
  iMallocHeap heap;
  CODED_SEGMENT segment{};
  Coded out;
  HRESULT hr = edit->GetCodedTarget(index, &heap, &segment);
  if (result) *result = hr;
  if (hr != S_OK) return out;
  out.source.assign(segment.sourceText, segment.sourceLength);
  out.target.assign(segment.targetText, segment.targetLength);
  out.sourceAttributes.assign(segment.sourceMarks, segment.sourceMarks + segment.sourceLength + 4);
  out.targetAttributes.assign(segment.targetMarks, segment.targetMarks + segment.targetLength + 4);
  out.sourceTags.assign(segment.sourceStyles, segment.sourceStyles + segment.sourceLength + 2);
  out.targetTags.assign(segment.targetStyles, segment.targetStyles + segment.targetLength + 2);
  for (void *block : {static_cast<void *>(segment.sourceText), static_cast<void *>(segment.sourceMarks),
                      static_cast<void *>(segment.sourceStyles), static_cast<void *>(segment.targetText),
                      static_cast<void *>(segment.targetMarks), static_cast<void *>(segment.targetStyles)})
    heap.Free(block);
  return out;
}

// Every segment as "source|target", joined by ";".
inline std::string AllSegments(IImportFilter *filter) {
  ULONG count = 0;
  filter->GetSegmentCount(&count);
  std::string out;
  for (ULONG i = 0; i < count; ++i) {
    Plain p = GetPlain(filter, i);
    if (i) out += ';';
    out += Narrow(p.source) + "|" + Narrow(p.target);
  }
  return out;
}

// The coded target written back as it came, as the editor does for an unchanged segment.
template <class Filter>
HRESULT RewriteTarget(Filter *filter, ULONG index, const std::u16string &text,
                             const std::vector<DWORD> &attributes) {
  return static_cast<IImportFilterEdit *>(filter)->SetTarget(index, text.c_str(), attributes.data(),
                                                             static_cast<ULONG>(text.size()));
}

// Coded text from a spelling with [ ] * as marks (carrying the tag attribute).
inline void Spell(const std::string &spelled, std::u16string &text, std::vector<DWORD> &attributes) {
  std::u16string wide = Wide(spelled);
  text.clear();
  attributes.clear();
  for (char16_t c : wide) {
    WCHAR mark = c == '[' ? kSpellOpen : c == ']' ? kSpellClose : c == '*' ? kSpellAlone : 0;
    text += mark ? mark : c;
    attributes.push_back(mark ? kSpellTagAttribute : 0);
  }
}

// The saved document as bytes.
template <class Filter>
std::string Saved(Filter *filter) {
  iMallocHeap heap;
  auto *stream = new iStreamMem(&heap, nullptr);
  HRESULT hr = static_cast<IImportSave *>(filter)->SaveTo(stream, 0, 0);
  ULONG size = 0;
  BYTE *bytes = stream->GetBuffer(&size);
  std::string out = hr == S_OK ? std::string(reinterpret_cast<const char *>(bytes), size) : "<save failed>";
  stream->Release();
  return out;
}

}  // namespace filtertest
