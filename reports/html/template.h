// The template language of the HTML report: the three keyword tables (directives, value
// columns, function fields) and the splitting of a template's bytes into items.
#pragma once
#include <cstdint>
#include <win32/com.h>
#include "objects/arr.h"

// One item of a split template: for fields and directives the range covers the name only.
struct SASF {
  uint32_t start;
  uint32_t length;
  uint32_t kind;  // SASF_*
};
enum : uint32_t { SASF_TEXT = 0, SASF_VALUE = 1, SASF_FUNCTION = 2, SASF_DIRECTIVE = 3 };

// Directive codes.
enum X_CODE : int {
  X_NONE = 0, X_WHILEERRORS = 1, X_WHILEWARNINGS = 2, X_WHILENOERRORS = 3, X_WHILESUMMARY = 4,
  X_WHILESUBSUMMARY = 5, X_IFERRORISACTIVE = 6, X_IFHASCOUNT = 7, X_LOOP = 8, X_IFISRESULTGOOD = 9,
  X_IFISRESULTACCEPT = 10, X_IFOPTSOURCE = 11, X_IFOPTTARGET = 12, X_IFOPTERRORNAME = 13, X_IFOPTERRORVALUE = 14,
  X_IFOPTCHANGES = 15, X_IFOPTGROUP = 16, X_IFOPTSTATE = 17, X_IFOPTCOMMENT = 18, X_IFHASKOERRORS = 19,
  X_IFSHOWERROR = 20, X_IFSHOWEVALUATION = 21, X_IFSHOWERRORREPORT = 22, X_ENDIF = 23, X_ELSEIF = 24,
  X_BEGINROWS = 25,
};

// Column codes of the value fields.
enum FI_COL : int {
  FI_NONE = -1, FI_SUMMARYVALUE = 0, FI_SUMMARYEID = 1, FI_SUMMARYCOUNT = 2, FI_SUMMARYPERCENT = 3,
  FI_IMPORTFILE = 4, FI_SEGMENTNUMBER = 5, FI_SOURCESEGMENT = 6, FI_TARGETSEGMENT = 7, FI_SOURCELANG = 8,
  FI_TARGETLANG = 9, FI_SOURCESTART = 10, FI_SOURCEEND = 11, FI_TARGETSTART = 12, FI_TARGETEND = 13,
  FI_ERRORTYPE = 14, FI_ERRORMESSAGE = 15, FI_ERRORVALUE = 16, FI_ERRORWEIGHT = 17, FI_ERRORSTATE = 18,
  FI_PLUGINNAME = 19, FI_SUMMARYWEIGHT = 21, FI_SUMMARYRATE = 22, FI_COMMENT = 23, FI_SEGMENTCHANGES = 26,
  FI_SUMMARYDISPLAYCOUNT = 27, FI_ERRORISACTIVE = 28,
};

// A keyword table: keywords in ascending byte order with their values. A name of n bytes
// (n > 0) matches the first keyword whose first n bytes equal it.
template <class Value>
class tKeywordMap {
 public:
  struct Entry {
    const char *keyword;
    Value value;
  };
  tKeywordMap(const Entry *entries, UINT count, Value notFound);
  Value Find(const char *name, UINT length) const;
  UINT Count() const { return sorted.Count(); }
  const Entry &At(UINT i) const { return sorted[i]; }

 private:
  tArr<Entry> sorted;
  Value notFound;
};

class CReportEnvironment;
struct GETVALUE_PARAM;
// A function keyword's getter: writes at most 255 bytes and a zero into the record's
// buffer; returns the length written (0: nothing).
typedef int (*PFN_GETVALUE)(GETVALUE_PARAM *param);

const tKeywordMap<X_CODE> &DirectiveKeywords();
const tKeywordMap<FI_COL> &ColumnKeywords();
const tKeywordMap<PFN_GETVALUE> &FunctionKeywords();

// Splits the template's bytes into items (none for an empty template).
void ParseTemplate(const BYTE *text, UINT length, tArr<SASF> &items);
