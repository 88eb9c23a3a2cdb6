// The interface texts of QVSheetReport: the language's, else the built-in ones.
#include "sheettexts.h"

#include "lang/multilang.h"

// Gives the report code its interface texts by resource number. One module object, built on the
// first call and shared by later callers, is asked for the language's text, and a built-in table
// supplies the text passed along for when it has none. SheetText joins the two, while SheetTexts
// is also used directly where locale names are needed.
bMultiLangModule &SheetTexts() {
  static bMultiLangModule texts;
  return texts;
}

// Looks the number up in the built-in table first, then hands both to the module, so the fallback
// is at hand before the language is asked. A number that the table lacks falls back to an empty
// text, not to null.
const WCHAR *SheetText(UINT number) {
  struct Text {
    UINT number;
    const WCHAR *text;
  };
  // The {1} in the IDS_XLS_FOUND text is a placeholder that CheckCounts replaces with the row
  // count; a changed wording must keep it.
  static const Text fallbacks[] = {
      {IDS_XLS_REPORT, u"Excel report"},
      {IDS_XLS_PROJECTINFO, u"Project information"},
      {IDS_XLS_REVISER, u"Reviser:"},
      {IDS_XLS_DATE, u"Date:"},
      {IDS_XLS_SOURCELANG, u"Source language:"},
      {IDS_XLS_TARGETLANG, u"Target language:"},
      {IDS_XLS_FONT, u"Arial"},
      {IDS_XLS_FOUND, u"Quorvix has found {1} errors in the following categories:"},
      {IDS_XLS_FOOTER, u"Quorvix-QVSheetReport generated report."},
      {IDS_XLS_ERRORLIST, u"Error:"},
      {IDS_XLS_ERRORSHEET, u"Error report"},
      {IDS_XLS_EVALSHEET, u"Evaluation report"},
      {IDS_XLS_RESULTS, u"Results:"},
      {IDS_XLS_QUALITY, u"Quality"},
      {IDS_XLS_SUMMARY, u"Summary"},
      {IDS_XLS_TRANSLATOR, u"Translator:"},
      {IDS_XLS_CLIENT, u"Client:"},
      {IDS_XLS_CHANGESSHEET, u"Changes report"},
      {IDS_XLS_CHANGED, u"Changed"},
      {IDS_XLS_FILENAME, u"File name"},
      {IDS_XLS_TYPE, u"Typ"},
      {IDS_XLS_DESCRIPTION, u"Description"},
      {IDS_XLS_SOURCE, u"Source segment"},
      {IDS_XLS_TARGET, u"Target segment"},
      {IDS_XLS_COMMENT, u"Comment"},
      {IDS_XLS_STATUS, u"Status"},
      {IDS_XLS_UNDEFINED, u"Undefined"},
      {IDS_XLS_ERROR, u"Error"},
      {IDS_XLS_NOERROR, u"No error"},
      {IDS_XLS_KOERROR, u"KO error"},
      {IDS_XLS_CHECK, u"Check"},
      {IDS_XLS_CHECKCOUNT, u"Error count"},
      {IDS_XLS_ERRORTYPE, u"Error type"},
      {IDS_XLS_ERRORCOUNT, u"Error count"},
      {IDS_XLS_ERRORWEIGHT, u"Error weight"},
      {IDS_XLS_ERRORPOINTS, u"Error points"},
      {IDS_XLS_SEGMENTS, u"Segment count:"},
      {IDS_XLS_WORDS, u"Word count:"},
      {IDS_XLS_ERRORS, u"Error count:"},
      {IDS_XLS_LEVELGOOD, u"Level good:"},
      {IDS_XLS_LEVELACCEPT, u"Level acceptable:"},
      {IDS_XLS_WEIGHTEDSUM, u"Weighted error sum:"},
      {IDS_XLS_RELATION, u"Relation (weighted points/words):"},
      {IDS_XLS_KOERRORS, u"KO error:"},
      {IDS_XLS_RESULT, u"Result:"},
      {IDS_XLS_REJECTED, u"Rejected"},
      {IDS_XLS_ACCEPTED, u"Accepted"},
      {IDS_XLS_GOOD, u"Good"},
      {IDS_XLS_KOREJECTED, u"KO error - rejected"},
      {IDS_XLS_SEGMENTNO, u"Segment No"},
      {IDS_XLS_MESSAGE, u"Message"},
      {IDS_XLS_CATEGORY, u"Error category"},
      {IDS_XLS_POTENTIALLY, u"Potentially"},
  };
  const WCHAR *fallback = u"";
  // The scan runs to the end without a break, so if a number were entered twice the later text
  // would win.
  for (const Text &t : fallbacks) {
    if (t.number == number) fallback = t.text;
  }
  return SheetTexts().GetString(number, fallback);
}
