// The completeness check's work record of one segment: the prepared view (inline codes
// and angle-bracket tags removed when asked) with maps back to the received text, the
// counts the length checks compare, the words, and the result bits that let later
// checks of the same segment stand back.
#pragma once
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include "objects/arr.h"
#include "segprep.h"

// Result bits.
enum : DWORD {
  PP_STOP = 0x1,         // empty target reported or maximum target length exceeded
  PP_ALLMATCHED = 0x2,   // every source word has its equal target word, one to one
  PP_PARTIAL = 0x4,      // a partial translation was reported
  PP_TOOLONG = 0x40,     // the maximum target length was exceeded
};

// A compiled count expression of one language object, made once and kept.
class CCountExpression {
 public:
  CCountExpression() = default;
  CCountExpression(const CCountExpression &) = delete;
  CCountExpression &operator=(const CCountExpression &) = delete;
  ~CCountExpression() { Reset(); }
  // Compiles the expression for the language object (nothing to do when already done).
  void Prepare(IParseTable *language, const WCHAR *expression);
  void Reset();
  // The matches in the text: counted, and as marks when given.
  UINT Count(const WCHAR *text, const DWORD *classes, UINT length, tArr<ERROR_MARK> *marks) const;

 private:
  IParseTable *language = nullptr;  // not held: identifies what the code was made for
  IRegexParser *parser = nullptr;
  IRegexCode *code = nullptr;
};

class iQVCompletenessPlugin;

class vProcessSegment : public bRemoveUT, public bRemoveTags, public bSplitWords, public bCharPosition {
 public:
  vProcessSegment(IParseTable *source, IParseTable *target, const WCHAR *expression)
      : sourceLanguage(source), targetLanguage(target), expression(expression) {}
  virtual ~vProcessSegment() = default;

  // Counts and result bits back to a fresh segment's; the buffers keep their room.
  void Restart(IParseTable *source, IParseTable *target, const WCHAR *forExpression);

  // The view to count: the segment itself, or without inline codes and tags.
  const SEGMENT_DATA &Prepare(const SEGMENT_DATA &segment, bool ignoreTags);
  void CountCharacters(const SEGMENT_DATA &view, const WCHAR *set, UINT setSize);
  void CountWords(const SEGMENT_DATA &view);
  // The words of the view's texts into sourceSpans and targetSpans (as counted, when
  // CountWords saw the same view); their number.
  UINT SourceWords(const SEGMENT_DATA &view);
  UINT TargetWords(const SEGMENT_DATA &view);
  void CountExpressionMatches(const SEGMENT_DATA &view, const CCountExpression &source,
                              const CCountExpression &target);

  // Words that hold a digit removed from the array (kept in order); the new count.
  static UINT RemoveWordsWithDigits(const WCHAR *text, const DWORD *classes, UINT length, tArr<_SAS> &words,
                                    UINT count);

  IParseTable *sourceLanguage, *targetLanguage;
  const WCHAR *expression;
  int sourceWords = 0, targetWords = 0, sourceCharacters = 0, targetCharacters = 0;
  int sourceLength = 0, targetLength = 0, sourceMatches = 0, targetMatches = 0;
  DWORD result = 0;
  DWORD state = 1;  // bit 0: the source is above the minimum length

  // Room the checks reuse from segment to segment: the two texts as compared, a
  // normalised word, the words of both texts and their pairs.
  tArr<WCHAR> sourceScratch, targetScratch, wordScratch;
  tArr<_SAS> sourceSpans, targetSpans;
  tArr<UINT> sourcePairs, targetPairs;

 private:
  SEGMENT_DATA view{};
  const SEGMENT_DATA *wordsOf = nullptr;  // the view whose words the spans hold
  tArr<DWORD> mapScratch;
};

// The work record that routes the findings to the plug-in object.
class ProcessParam : public vProcessSegment {
 public:
  ProcessParam(iQVCompletenessPlugin *owner, IParseTable *source, IParseTable *target, const WCHAR *expression)
      : vProcessSegment(source, target, expression), owner(owner) {}

  // The record of the calling thread, made ready for one segment of the owner: the
  // buffers live as long as the thread, so a segment allocates only when it is longer
  // than every one before it.
  static ProcessParam &ForSegment(iQVCompletenessPlugin *owner, IParseTable *source, IParseTable *target,
                                  const WCHAR *expression);

  void ReportEmptyTarget(const SEGMENT_DATA &view);
  void ReportIncomplete(const SEGMENT_DATA &view, int percent, int sourceCount, int targetCount);
  void ReportTooLong(const SEGMENT_DATA &view, int percent, int sourceCount, int targetCount);
  void ReportTargetTooLong(const SEGMENT_DATA &view, int targetCount, int limit, int mode);
  void ReportTooShort(const SEGMENT_DATA &view, int targetCount, int limit, int mode);
  void ReportPartial(const SEGMENT_DATA &view, int percent, int untranslated, int targetCount);
  void ReportUntranslatableTranslated(const SEGMENT_DATA &view);

 private:
  iQVCompletenessPlugin *owner;
};
