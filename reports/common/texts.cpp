// The interface texts of QVReportCommon: the language's, else the built-in ones.
#include "texts.h"

#include "lang/multilang.h"

// Resolves interface texts by number through one language module, constructed at the first
// ReportTexts call and shared by later callers, with a table of built-in texts supplying the
// fallback for each lookup.
bMultiLangModule &ReportTexts() {
  static bMultiLangModule texts;
  return texts;
}

namespace {
struct BuiltIn {
  UINT number;
  const WCHAR *text;
};
constexpr BuiltIn kBuiltIn[] = {
    {1001, u"Common report settings"},
    {1002, u"Advanced weighting"},
    {1003, u"EID"},
    {1004, u"Plugin"},
    {1005, u"Message"},
    {1006, u"Weight"},
    {1007, u"Segment based checks"},
    {1008, u"File based checks"},
    {1009, u"Unknown checks"},
    {1010, u"Typ"},
    {1011, u"Warning"},
    {1012, u"Error"},
    {1515, u"Modul"},
    {1516, u"Weighting"},
    {2001, u"Display source segment"},
    {2002, u"Display target segment"},
    {2003, u"Display name of error"},
    {2004, u"Display message of error"},
    {2005, u"Display value of error"},
    {2006, u"Display comments"},
    {2007, u"Display error status"},
    {2008, u"Set status of undefined errors to 'errors'"},
    {2009, u"Group similar errors"},
    {2010, u"Display changes"},
    {2011, u"Display 'Undefined'"},
    {2012, u"Display 'No error'"},
    {2013, u"Display 'Is error'"},
    {2014, u"Display 'KO error'"},
    {2015, u"Display error category"},
    {2016, u"Display 'Possibility'"},
};
}  // namespace

// The built-in text is looked up first because GetString takes it as its second argument. A number
// without a row passes the empty string and not a null pointer: 1003 passes "EID", 1500 passes "".
// The loop doesn't leave at a hit, so of two rows with one number the later would count.
const WCHAR *ReportText(UINT number) {
  const WCHAR *fallback = u"";
  for (const BuiltIn &entry : kBuiltIn)
    if (entry.number == number) fallback = entry.text;
  return ReportTexts().GetString(number, fallback);
}
