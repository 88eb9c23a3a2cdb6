// Small Trados-tagged documents for the reader tests, and a reader over them.
#pragma once
#include <string>
#include <vector>
#include "objects/alloc.h"
#include "reader.h"
#include "support.h"

namespace rtftest {

// A marker-style run holding text (braces escaped).
inline std::string Mark(const std::string &text) {
  // Only the marker text is escaped, so "{0>" comes out as {\cs15\v \{0>}. The space after \v ends
  // that control word and is not part of the text.
  std::string out = "{\\cs15\\v ";
  for (char c : text) {
    if (c == '{' || c == '}' || c == '\\') out += '\\';
    out += c;
  }
  return out + "}";
}

// Only the three markers go through Mark; source and target enter as raw RTF. That lets a caller
// pass "{\\b B}" for formatting or "\\'82" for a code page byte, but a literal brace has to arrive
// already escaped.
inline std::string Segment(const std::string &source, const std::string &target, int match = 0) {
  return Mark("{0>") + source + Mark("<}" + std::to_string(match) + "{>") + target + Mark("<0}");
}

// The style numbers are what the rest relies on: \cs15 must stay tw4winMark because Mark writes
// it, and tests apply \cs20 and \cs21 in their bodies.
inline std::string Doc(const std::string &body) {
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
         "{\\f1\\fnil\\fcharset128 MS Mincho;}{\\f2\\fswiss\\fcharset0 Arial;}}"
         "{\\stylesheet{\\ql Normal;}{\\*\\cs15 \\additive \\v\\f2 tw4winMark;}"
         "{\\*\\cs20 \\additive \\f2 tw4winInternal;}{\\*\\cs21 \\additive Emphasis;}}"
         "\\pard\\plain " +
         body + "\\par}";
}

struct SIDES {
  HRESULT hr;
  std::u16string source, target;
  std::vector<DWORD> sourceAttributes, targetAttributes;
};

class CFindingLog final : public rtfreader::vTradosFindings {
 public:
  std::vector<rtfreader::TRADOS_FINDING> findings;
  std::vector<std::u16string> values;
  void AddFinding(const rtfreader::TRADOS_FINDING &f) override {
    findings.push_back(f);
    // A null value is stored as an empty string, so values[i] goes on belonging to findings[i].
    values.push_back(f.value ? f.value : u"");
  }
};

inline SIDES Sides(rtfreader::CTradosReader &reader, UINT index) {
  iMallocHeap heap;
  SIDES out{};
  WCHAR *source = nullptr, *target = nullptr;
  DWORD *sa = nullptr, *ta = nullptr;
  out.hr = reader.GetSegment(index, &heap, &source, &sa, &target, &ta);
  if (out.hr == S_OK) {
    out.source = source;
    out.target = target;
    // The attribute arrays carry no length of their own. They hold one DWORD per UTF-16 unit, so
    // the text just copied gives the count.
    out.sourceAttributes.assign(sa, sa + out.source.size());
    out.targetAttributes.assign(ta, ta + out.target.size());
  }
  heap.Free(source);
  heap.Free(target);
  heap.Free(sa);
  heap.Free(ta);
  return out;
}

inline HRESULT Parse(rtfreader::CTradosReader &reader, const std::string &rtf) {
  // The stream ends with this call, while callers go on to read segments and write the document.
  // The reader therefore cannot depend on the stream after parsing.
  CTestStream stream(rtf);
  return reader.ParseDocument(&stream, nullptr);
}

}  // namespace rtftest
