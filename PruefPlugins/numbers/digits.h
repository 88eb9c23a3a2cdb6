// Validators that compare numbers by their digits: iNVdigitsonly (digit runs with their
// separators, each run also offered alone), iNVuserdefined (digit groups joined by single
// separators) and iNVline (numbered lines, owning the formatting of their digits).
#pragma once
#include <deque>
#include <string>
#include "validator.h"

// Finds digit stretches in a clip and makes text values of them. For each class ParseAt sets the
// match, and Evaluate, which reads that match, must come after it. Each validator keeps the
// evaluated texts itself and its results only point to them, so ResetSegment may run only when
// those results are no longer read. iNVline goes further and acts as the owner of its results,
// with their format words on the heap.
class iNVdigitsonly : public iNumValidate {
 public:
  static constexpr int kTypeId = 216;
  int GetTypeId() override { return kTypeId; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT SetLanguage(IParseTable *language, BOOL sourceSide) override;
  HRESULT SetSourceLanguage(IParseTable *language, BOOL sourceSide) override;
  HRESULT SaveSettings(IQVXmlDocument *, IQVXmlNode *) override { return S_OK; }
  HRESULT BeginScan() override { return 1; }
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  HRESULT Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *item) override;
  HRESULT ResetSegment() override;

 private:
  // A deque, because adding at the end leaves the existing strings in place. In a vector, growth
  // would move short strings and break the pointers held by earlier results.
  std::deque<std::u16string> texts;  // the digit texts of the current segment's results
};

class iNVuserdefined : public iNumValidate {
 public:
  static constexpr int kTypeId = 214;
  int GetTypeId() override { return kTypeId; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT SetLanguage(IParseTable *language, BOOL sourceSide) override;
  HRESULT SetSourceLanguage(IParseTable *language, BOOL sourceSide) override;
  // Reports success without writing anything to the document.
  HRESULT SaveSettings(IQVXmlDocument *, IQVXmlNode *) override { return S_OK; }
  HRESULT BeginScan() override { return 1; }
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  HRESULT Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *item) override;
  int CompareValues(const void *a, const void *b, INumValidate *other) override;
  HRESULT ResetSegment() override;

 private:
  std::deque<std::u16string> texts;
};

class iNVline : public iNumValidate, public INumberResult {
 public:
  // Also stored in each line value and tested by IsLineValue before text or words are used.
  static constexpr int kTypeId = 213;
  ~iNVline() override;
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return iNumValidate::QueryInterface(riid, ppv); }
  int GetTypeId() override { return kTypeId; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT SetParameter(int id, const WCHAR *text) override;
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  HRESULT Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *item) override;
  int CompareValues(const void *a, const void *b, INumValidate *other) override;
  // Formats are never reported as different here; superscript and subscript count in CompareValues
  // instead.
  BOOL IsSameFormat(const _RESULT_NUMBER *, const _RESULT_NUMBER *) override { return TRUE; }
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override;
  HRESULT ResetSegment() override;

  HRESULT ReleaseResult(_RESULT_NUMBER *result) override;
  // The destination gets its own words and must be released separately from the source.
  HRESULT CopyResult(_RESULT_NUMBER *destination, const _RESULT_NUMBER *source) override;

  // The attribute of a character for the comparison: 0x10 subscript, 0x20 superscript.
  static DWORD ScriptAttribute(WCHAR c);

 private:
  bool IsLineValue(const _RESULT_NUMBER *result) const;
  // Each character may stand singly between two digits of a line number.
  std::u16string separators;
  std::deque<std::u16string> texts;
};
