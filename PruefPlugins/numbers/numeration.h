// iNVnumeration: numerations such as '1.2.3' or '4-1' (levels of numbers joined by a
// separator) at the start of a segment or next to a numeration word of the language. The
// value is the list of level numbers, so '1.2.' pairs with '1.2'. The separator a segment
// uses first is shared by the source-side and the target-side validator.
#pragma once
#include <atomic>
#include <deque>
#include <string>
#include <vector>
#include "validator.h"

QV_DEFINE_GUID(IID_iNVnumeration, 0xEFF7ACD8, 0xF937, 0x43BA, 0xAF, 0x25, 0xCB, 0x74, 0x4F, 0x60, 0xEB, 0x89);
QV_DEFINE_GUID(CLSID_iNVnumeration, 0x05013FBD, 0x15A5, 0x457A, 0x94, 0xCE, 0xFF, 0x78, 0x8E, 0x2C, 0x34, 0x4E);

class iNVnumeration : public iNumValidate {
 public:
  UINT IconId() const override { return 2200; }
  static constexpr int kTypeId = 212;
  static constexpr DWORD kWordTable = 65564;
  enum : DWORD { kSegmentBegin = 0x01, kNoLeadingZeros = 0x02, kTrailingSeparator = 0x04, kLowerCase = 0x08 };
  // The separator one segment uses, shared by both sides (0: not chosen yet).
  struct CSeparator {
    std::atomic<long> references{1};
    WCHAR character = 0;
    void AddRef() { ++references; }
    void Release() {
      if (--references == 0) delete this;
    }
  };

  iNVnumeration();
  ~iNVnumeration() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  int GetTypeId() override { return kTypeId; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT SetLanguage(IParseTable *language, BOOL sourceSide) override;
  HRESULT LoadSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  HRESULT Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *item) override;
  HRESULT ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) override;
  int CompareValues(const void *a, const void *b, INumValidate *other) override;
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override;
  HRESULT GetErrorText(unsigned code, WCHAR *buffer, int *length) override;
  HRESULT CopySettingsTo(INumValidate *other) override;
  HRESULT ResetSegment() override;
  HRESULT GetClassID(CLSID *clsid) override;

  // ---- the settings page (dialog 2200) ----
  enum : int {
    kPage = 2200, kSeparators = 2202, kMinLevel = 2204, kMinSpin = 2205, kMaxLevel = 2206, kMaxSpin = 2207,
    kLowGroup = 2209, kLowSpin = 2210, kHighGroup = 2211, kHighSpin = 2212, kBeginBox = 2213, kZerosBox = 2214,
    kTrailingBox = 2215,
  };
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Apply() override;

  void SetLimits(int minimum, int maximum, int low, int high);
  void SetOptions(DWORD next) { options = next; }
  void SetSeparators(const std::u16string &next) { separators = next; }
  DWORD Options() const { return options; }
  int MinLevel() const { return minLevel; }
  int MaxLevel() const { return maxLevel; }
  const std::u16string &Separators() const { return separators; }
  const std::vector<std::u16string> &Words() const { return words; }
  WCHAR CurrentSeparator() const { return current ? current->character : 0; }
  bool SharesSeparatorWith(const iNVnumeration &other) const { return current == other.current; }

 private:
  bool IsSeparator(WCHAR c);
  bool LevelValid(const WCHAR *level, int length) const;
  bool WordBefore(const WCHAR *text, int position) const;
  bool WordAfter(const WCHAR *text, int length, int end) const;
  bool Space(WCHAR c) const;
  void Lower(std::u16string &text) const;
  void Lower(WCHAR *text, int n) const;
  int LongestWord() const;
  // Whether a numeration word ends (atEnd) or begins the n characters of text.
  bool StretchHasWord(const WCHAR *text, int n, bool atEnd) const;
  void ReadWords();
  void Defaults();

  CSeparator *current = new CSeparator;
  std::u16string separators;
  int minLevel = 2, maxLevel = 10, lowGroup = 1, highGroup = 99;
  DWORD options = 10;
  std::vector<std::u16string> words;
  std::deque<std::u16string> texts;  // the canonical texts of the values handed out
};
