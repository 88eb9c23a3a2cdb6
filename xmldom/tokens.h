// The reader's tokeniser: cuts the loaded text into token records, one construct at a
// time, and hands each construct's records to a sink. It writes zeros into the text
// only behind what it has scanned (the end of a CDATA section).
#pragma once
#include <vector>
#include <interfaces/progress.h>
#include <win32/types.h>

namespace qvxml {

// A token record: start index and length in the loaded text, and its kind.
struct SASF {
  UINT start;
  UINT length;
  UINT kind;
};
static_assert(sizeof(SASF) == 12);

enum : UINT {
  kText = 0,         // text between markup
  kTag = 1,          // start-tag name, "?name", or a whole "<!" construct
  kAttrName = 2,
  kAttrValue = 3,    // unquoted value
  kElementEnd = 4,   // end tag, "/>", "?>"
  kBangEnd = 5,      // end of a "<!" construct
  kCData = 6,        // CDATA content
  kQuotedValue = 7,  // value in double quotes or apostrophes (quotes not included)
  kTagRest = 8,      // last record of a start tag, declaration or end tag: its text behind
                     // the name, up to and including the '>'
};

// Takes the records of one construct at a time (a tag with its attributes, a text run).
class vTokenSink {
 public:
  virtual void Feed(const SASF *records, size_t count) = 0;
  virtual bool Stopped() const = 0;

 protected:
  ~vTokenSink() = default;
};

// Tokenises text[0..n) into the sink; progress (when given) is told (base + index,
// total) before each construct and asked whether to stop. True when the text ends inside
// a construct (no closing '>', "-->" or "]]>").
bool Tokenise(WCHAR *text, UINT n, vTokenSink &sink, IProgress *progress, DWORD base, DWORD total);

// Character tests of the reader.
bool IsXmlSpace(WCHAR c);

}  // namespace qvxml
