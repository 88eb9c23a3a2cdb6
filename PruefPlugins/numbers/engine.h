// One segment of the numbers check: the items found on each side (extraction), their
// pairing, the reporting of pairs and unpaired items, and the emitter that writes the
// findings into the run's error list.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include "objects/filteredtext.h"
#include "validator.h"

struct _NUMBER_ITEM {
  const WCHAR *text = nullptr;
  const DWORD *classes = nullptr;  // of the text the item was found in
  int textLength = 0;
  DWORD typeBit = 0;
  INumValidate *validator = nullptr;
  NUMBER_MATCH match;
};

struct PAIRED {
  unsigned source, target;
  int code;
  unsigned priority, commonFormat, distance;
};

struct _NUMBER_PAIR {
  int flags = 0;
  _NUMBER_ITEM *source = nullptr;
  _NUMBER_ITEM *target = nullptr;
  _RESULT_NUMBER sourceResult, targetResult;
  const WCHAR *sourceType = u"";
  const WCHAR *targetType = u"";
};

enum : int { NP_EQUAL = 0x01, NP_PAIR = 0x02, NP_TARGETFORMAT = 0x08, NP_TARGETSEPARATORS = 0x10, NP_WRITTEN = 0x20 };

// Which validators take part: the slot and, with the master bit 0, the type's bit; without
// it only the line validator.
inline bool IsActive(DWORD executechecks, int type, INumValidate *const *validators) {
  if (!validators[type]) return false;
  if (executechecks & 1) return (executechecks >> type) & 1;
  return type == NV_LINE && (executechecks & (1u << NV_LINE));
}

// The start rules of the kinds as masks of kinds by the class group of a character
// (letters 0x04, 0x08 and 0x10, digits 0x100: four bits); a rule with other classes is
// left out.
struct START_MASKS {
  unsigned after[16] = {};       // refused after a character of the group
  unsigned afterAbove[16] = {};  // the same above the lower bound only
  unsigned atAllowed[16] = {};   // of atKinds, allowed at a character of the group
  unsigned afterUnlessSign[16] = {};  // refused after a character of the group but a sign
  unsigned atKinds = 0, spaceKinds = 0, asciiDigitKinds = 0, charKinds = 0;
  WCHAR atChar[NV_COUNT] = {}, beforeChar[NV_COUNT] = {};
  unsigned tableKinds = 0;
  const bool *atTable[NV_COUNT] = {};
  bool any = false;
};
void MakeStartMasks(const START_RULE *rules, START_MASKS &masks);

// The items of one side: scanning validators first, then position by position. masks:
// where the kinds' ParseAt refuses at once (null: none known), positions not asked.
void ExtractItems(const NUMBER_SPAN &context, iNumberFlags *flags, INumValidate *const *validators,
                  INumValidate *const *partners, DWORD executechecks, std::vector<_NUMBER_ITEM> &items,
                  const START_MASKS *masks = nullptr);

// The working lists of the pairing, kept from segment to segment by their owner.
struct PAIR_SCRATCH {
  std::vector<_RESULT_NUMBER> sourceResults, targetResults;
  std::vector<char> sourceTaken, targetTaken, sourceLate, targetLate;
  std::vector<PAIRED> candidates, rest;
  std::vector<unsigned> sourceOrder, targetOrder;
};

// Evaluates both sides and pairs them; the pair list holds pairs, then source-only and
// target-only entries. Each entry holds its own copies of the results. scratch: the
// working lists to use (null: lists of this call).
void PairItems(std::vector<_NUMBER_ITEM> &source, NUMBER_SPAN &sourceSpan, std::vector<_NUMBER_ITEM> &target,
               NUMBER_SPAN &targetSpan, std::vector<_NUMBER_PAIR> &pairs, PAIR_SCRATCH *scratch = nullptr);
void FreePairs(std::vector<_NUMBER_PAIR> &pairs);

// The words a language writes whole numbers with, by their small letters: its table of
// number words and the words it also reads as articles ("one", "ein", "un"), which the
// validator of written numbers leaves out.
using NUMBER_WORDS = std::unordered_map<std::u16string, double>;
NUMBER_WORDS ReadNumberWords(IParseTable *language);
// A number one side gives in digits that the other side writes as a word ("two points" /
// "2 Punkte", "line one" / "ligne 1") is no missing number: each such pair left alone is
// flagged NP_WRITTEN, each word of the other side standing outside its numbers serving once.
void PairWrittenNumbers(std::vector<_NUMBER_PAIR> &pairs, const NUMBER_SPAN *spans,
                        const std::vector<_NUMBER_ITEM> *const *items, const NUMBER_WORDS *words);

// The default text of a value by its kind, with the module's formats (interface texts
// 101 to 106 and 110), for a result that its validator cannot write.
std::u16string DefaultValueText(const NUMBER_VALUE &value);

class vEmitError {
 public:
  virtual ~vEmitError() = default;
  virtual int SetPositionMaps(const CFilteredText *source, const CFilteredText *target) = 0;
  virtual int ReportMatch(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) = 0;
  virtual int ReportApproximate(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) = 0;
  virtual int ReportMismatch(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) = 0;
  virtual int ReportTargetFormat(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) = 0;
  virtual int ReportTargetFormatAlt(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) = 0;
  virtual int ReportSourceFormat(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) = 0;
  virtual int ReportTargetFormatNote(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) = 0;
  virtual int ReportSourceMissing(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) = 0;
  virtual int ReportTargetMissing(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) = 0;
  virtual int ReportExpectedFormat(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) = 0;
  virtual int ReportMismatchAndFormat(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) = 0;
  virtual int ItemsFound(const _NUMBER_ITEM *source, unsigned sourceCount, const _NUMBER_ITEM *target,
                         unsigned targetCount) = 0;
  virtual int SetTooMany(bool truncated, const _NUMBER_PAIR *pairs, unsigned count) = 0;
};

// Reports the pair list of one segment; allErrors: every finding, else the first only.
void ReportPairs(const SEGMENT_DATA &segment, const std::vector<_NUMBER_PAIR> &pairs, bool tooMany, DWORD options,
                 vEmitError &emitter);

// A row of the emitter's findings of one pair (engine.cpp).
struct PAIR_FINDING;

// The emitter of a check run.
class CEmitErrorProcess : public vEmitError {
 public:
  CEmitErrorProcess(IUnknown *plugIn, IUnknown *host, INumValidate *const *sourceValidators, unsigned sourceCount,
                    iNumberFlags *sourceFlags, INumValidate *const *targetValidators, unsigned targetCount,
                    iNumberFlags *targetFlags, bool corrections);
  ~CEmitErrorProcess() override;
  CEmitErrorProcess(const CEmitErrorProcess &) = delete;
  CEmitErrorProcess &operator=(const CEmitErrorProcess &) = delete;

  // One-message mode: the text replaces the interface texts of the messages (empty: none).
  void SetOneMessage(const WCHAR *text) { oneMessage = text ? text : u""; }

  int SetPositionMaps(const CFilteredText *source, const CFilteredText *target) override;
  int ReportMatch(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) override;
  int ReportApproximate(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) override;
  int ReportMismatch(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) override;
  int ReportTargetFormat(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) override;
  int ReportTargetFormatAlt(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) override {
    return ReportTargetFormat(index, segment, pair);
  }
  int ReportSourceFormat(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) override;
  int ReportTargetFormatNote(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) override;
  int ReportSourceMissing(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) override;
  int ReportTargetMissing(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) override;
  int ReportExpectedFormat(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) override;
  int ReportMismatchAndFormat(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) override;
  int ItemsFound(const _NUMBER_ITEM *, unsigned, const _NUMBER_ITEM *, unsigned) override { return 1; }
  int SetTooMany(bool truncated, const _NUMBER_PAIR *, unsigned) override {
    this->truncated = truncated;
    return 1;
  }

  // The value text of a result by its validator, else the default form by kind.
  std::u16string ValueText(INumValidate *validator, _RESULT_NUMBER result) const;

 private:
  struct FINDING {
    const WCHAR *errorId = nullptr;
    UINT message = 0;          // interface text, or 0 with messageText
    const WCHAR *messageText = nullptr;
    std::u16string value;
    std::u16string display;
    int link = 0;
    int weight = 0;
    bool information = false;
    bool sourceRange = false, targetRange = false;
  };
  void Emit(const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair, const FINDING &finding);
  // A match (exact) or a near value, each with the source validator's name as its message.
  int ReportComparison(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair, bool exact);
  // One of the findings that the row describes.
  int ReportPair(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair, const PAIR_FINDING &row);
  void Correct(const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair, int link, bool ownFormat);
  std::u16string PairValue(const _NUMBER_PAIR &pair, std::u16string *source) const;
  INumValidate *TargetValidatorOfType(int typeId) const;

  IErrorList *list = nullptr;
  IUnknown *plugIn = nullptr;
  INumValidate *sourceValidators[NV_COUNT] = {};
  INumValidate *targetValidators[NV_COUNT] = {};
  iNumberFlags *sourceFlags = nullptr, *targetFlags = nullptr;
  bool corrections = false;
  bool truncated = false;
  std::u16string oneMessage;
  const CFilteredText *sourceMap = nullptr, *targetMap = nullptr;
};

// The finder of a single-segment check: reports nothing, and remembers the pair that gives
// the finding whose link code the looked-for record carries.
class CEmitErrorProcessSegment : public vEmitError {
 public:
  explicit CEmitErrorProcessSegment(ERROR_INFO *lookedFor);
  ~CEmitErrorProcessSegment() override;
  CEmitErrorProcessSegment(const CEmitErrorProcessSegment &) = delete;
  CEmitErrorProcessSegment &operator=(const CEmitErrorProcessSegment &) = delete;

  int SetPositionMaps(const CFilteredText *source, const CFilteredText *target) override;
  int ReportMatch(int index, const SEGMENT_DATA &, const _NUMBER_PAIR &pair) override { return Look(index, 1, pair); }
  int ReportApproximate(int index, const SEGMENT_DATA &, const _NUMBER_PAIR &pair) override {
    return Look(index, 2, pair);
  }
  int ReportMismatch(int index, const SEGMENT_DATA &, const _NUMBER_PAIR &pair) override { return Look(index, 3, pair); }
  int ReportTargetFormat(int index, const SEGMENT_DATA &, const _NUMBER_PAIR &pair) override {
    return Look(index, 3, pair);
  }
  int ReportTargetFormatAlt(int index, const SEGMENT_DATA &, const _NUMBER_PAIR &pair) override {
    return Look(index, 3, pair);
  }
  int ReportSourceFormat(int index, const SEGMENT_DATA &, const _NUMBER_PAIR &pair) override {
    return Look(index, 4, pair);
  }
  int ReportTargetFormatNote(int index, const SEGMENT_DATA &, const _NUMBER_PAIR &pair) override {
    return Look(index, 5, pair);
  }
  int ReportSourceMissing(int index, const SEGMENT_DATA &, const _NUMBER_PAIR &pair) override {
    return Look(index, 6, pair);
  }
  int ReportTargetMissing(int index, const SEGMENT_DATA &, const _NUMBER_PAIR &pair) override {
    return Look(index, 7, pair);
  }
  int ReportExpectedFormat(int index, const SEGMENT_DATA &, const _NUMBER_PAIR &pair) override {
    return Look(index, 9, pair);
  }
  int ReportMismatchAndFormat(int index, const SEGMENT_DATA &, const _NUMBER_PAIR &pair) override {
    return Look(index, 10, pair);
  }
  int ItemsFound(const _NUMBER_ITEM *source, unsigned sourceCount, const _NUMBER_ITEM *target,
                 unsigned targetCount) override;
  int SetTooMany(bool, const _NUMBER_PAIR *, unsigned) override { return 1; }

  int WantedLink() const { return wanted; }
  int FoundKind() const { return found; }
  // The copies of the recognised finding (side 0 source, 1 target); a side without one
  // has value kind 0 and no validator.
  // The values and results are copies that hold their own reference on the validator's
  // data, valid after the segment's pair list is gone.
  const NUMBER_VALUE &Value(int side) const { return results[side].value; }
  const _RESULT_NUMBER &Result(int side) const { return results[side]; }
  const _NUMBER_ITEM &Item(int side) const { return items[side]; }
  const std::u16string &ItemText(int side) const { return texts[side]; }

 private:
  int Look(int index, int kind, const _NUMBER_PAIR &pair);
  void Keep(int side, const _NUMBER_ITEM *item, const _RESULT_NUMBER *result);
  void ReleaseItem(int side);

  ERROR_INFO *record = nullptr;
  ERROR_MARK *writtenMarks[2] = {};
  int wanted = -1;
  int found = 0;
  _RESULT_NUMBER results[2];
  _NUMBER_ITEM items[2];
  std::u16string texts[2];
  std::vector<DWORD> classes[2];
  const CFilteredText *sourceMap = nullptr, *targetMap = nullptr;
};
