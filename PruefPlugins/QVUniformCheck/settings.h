// The consistency check's settings: the record that the main object shares with its
// engines and its listing, the option bits, and their load, store and validation.
#pragma once
#include <string>
#include <win32/types.h>

class CXmlProps;
class CmdUI;
struct IQVXmlDocument;
struct IQVXmlNode;

enum : DWORD {
  UNIOPT_CASE = 0x1,           // words compared as written
  UNIOPT_PARTIAL = 0x2,        // also group similar sources
  UNIOPT_NOGROUPS = 0x4,       // without 0x2: no groups; with it: identical sources only
  UNIOPT_WHOLE_RUN = 0x8,      // collect over the run, evaluate at its end
  UNIOPT_SHOW_MATCHES = 0x10,  // report consistent groups as matches (user mode 4)
  UNIOPT_CORRECT = 0x20,       // propose the majority translation
  UNIOPT_RESERVED = 0x40,
  UNIOPT_APPROVE_FILTER = 0x80,  // leave the segments the segment filter withholds alone
};

// both_options bits.
enum : DWORD { UNIBOTH_TARGET = 1, UNIBOTH_SOURCE = 2 };

// The user mode in which matches may be shown.
constexpr DWORD kUniShowMatchesMode = 4;

struct CONSISTENCY_SETTINGS {
  DWORD options = 73;
  DWORD bothOptions = 1;
  int fuzzyPercent = 100;
  int fuzzyFactor = 1;
  int minDiffWords = 1;
  int minCountWords = 4;
  std::u16string validChars = u"!\"',.:;?";  // sorted ascending by code unit

  UINT ValidCount() const { return static_cast<UINT>(validChars.size()); }
  // Linear search of the sorted list.
  bool IsValidChar(WCHAR c) const {
    for (WCHAR v : validChars) {
      if (v == c) return true;
      if (v > c) return false;
    }
    return false;
  }
};

// min_count_words at least 2, then min_diff_words within 1 .. (min_count_words + 1) / 2.
// Whether a value changed.
bool ValidateConsistencySettings(CONSISTENCY_SETTINGS &s);

// Reads the keys of the node into the record after resetting it to the defaults given;
// withBoth also reads "both_options". Option 0x10 is cleared unless the user mode is 4.
void LoadConsistencySettings(CXmlProps &store, IQVXmlDocument *document, IQVXmlNode *node, bool withBoth,
                             DWORD userMode, const CONSISTENCY_SETTINGS &defaults, CONSISTENCY_SETTINGS &s);
// Validates and writes the keys; withBoth also writes "both_options".
void SaveConsistencySettings(CXmlProps &store, IQVXmlDocument *document, IQVXmlNode *node, bool withBoth,
                             CONSISTENCY_SETTINGS &s);

// The controls of the settings page (template 103 and 110).
enum : UINT {
  kUniCase = 101, kUniPartial = 102, kUniFuzzy = 103, kUniFuzzySpin = 104, kUniDiff = 105, kUniDiffSpin = 106,
  kUniCount = 107, kUniCountSpin = 108, kUniWholeRun = 109, kUniShowMatches = 110, kUniCorrect = 111,
  kUniSeparator = 112, kUniValidChars = 113, kUniApprove = 114, kUniTarget = 201, kUniSource = 202,
  kUniContainer = 100,
};
// One control of the page and the record; withBoth handles 201 and 202 as well. False for
// a control the page does not bind.
bool ExchangeConsistencyControl(CmdUI *ui, CONSISTENCY_SETTINGS &s, DWORD userMode, bool withBoth);
