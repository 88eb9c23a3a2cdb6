// iNVexclude: a list of exclusions, pairs of a source and a target text (plain or regular
// expressions); text that matches an entry is a number item whose value names the entry,
// so that a source match pairs with a match of the same entry in the target.
// iNVexcludeCommon: the same under another name; the plug-in injects its entries into both
// exclusion validators for the time of a run.
#pragma once
#include <deque>
#include <string>
#include <vector>
#include "validator.h"

QV_DEFINE_GUID(IID_iNVexclude, 0x851FA1C4, 0x0E93, 0x4425, 0xAB, 0x15, 0x73, 0xCB, 0x6C, 0x1E, 0xCB, 0xD6);
QV_DEFINE_GUID(CLSID_iNVexclude, 0xB06A773D, 0xD806, 0x4E49, 0xB0, 0x2B, 0x06, 0x9F, 0x36, 0x40, 0x6D, 0xCF);
QV_DEFINE_GUID(CLSID_iNVexcludeCommon, 0xAD79A824, 0x130B, 0x4F87, 0xA6, 0xA1, 0x77, 0x58, 0x21, 0xA0, 0xCD, 0xB4);

class iNVexclude : public iNumValidate {
 public:
  UINT IconId() const override { return 2100; }
  static constexpr int kTypeId = 211;
  // Entry options.
  enum : int { kRegex = 0x01, kEscaped = 0x02, kContent = 0x04, kMismatchError = 0x08 };
  // Entry states.
  enum : int { kTemporary = 0x01, kActive = 0x02 };
  struct EXITEM {
    std::u16string source, target;
    int options = 0;
    IRegexCode *code[2] = {};  // source side, target side
    int state = kActive;
  };

  iNVexclude() = default;
  ~iNVexclude() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  int GetTypeId() override { return kTypeId; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT SetLanguage(IParseTable *language, BOOL sourceSide) override;
  HRESULT LoadSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT BeginScan() override;
  HRESULT FindNext(CLIP_NUMBER *clip) override;
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  // Refused at a character whose low byte begins no plain entry, once the start characters
  // are made.
  START_RULE StartRule() const override {
    START_RULE rule;
    if (startsValid) rule.atTable = starts;
    return rule;
  }
  HRESULT Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *item) override;
  HRESULT GetStartChars(IMalloc *allocator, WCHAR **chars, unsigned *count) override;
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override;
  HRESULT AddExclusions(IUnknown *list, BOOL enabled) override;
  HRESULT RemoveAddedExclusions() override;
  HRESULT ResetSegment() override;
  HRESULT GetClassID(CLSID *clsid) override;

  // ---- the settings page (dialog 2100) ----
  enum : int {
    kPage = 2100, kSourceEdit = 2101, kTargetEdit = 2102, kList = 2103, kModify = 2104, kAddButton = 2105,
    kRemove = 2106, kRemoveAll = 2107, kRegexBox = 2108, kContentBox = 2111, kMismatchBox = 2112, kLoad = 2114,
  };
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  // Reads a regular-expression check file into the page's fields (the list stays as it
  // is); S_OK when the file gave an expression.
  HRESULT LoadFields(const WCHAR *path);
  // The texts and options a regular-expression check file gives; false without an
  // expression.
  static bool ReadRegexFile(const WCHAR *path, std::u16string &source, std::u16string &target, int &options);
  // Texts written with expression escapes as plain texts.
  static std::u16string Unescaped(const std::u16string &text);
  int SelectedRow() const;

  // An entry added as the page would add it (active, not temporary).
  void Add(const std::u16string &source, const std::u16string &target, int options);
  const std::vector<EXITEM> &Entries() const { return entries; }

 private:
  const std::u16string &SideText(const EXITEM &e) const { return IsSourceSide() ? e.source : e.target; }
  IRegexCode *SideCode(const EXITEM &e) const { return e.code[IsSourceSide() ? 0 : 1]; }
  void ReleaseCodes(EXITEM &e, int side);  // side -1: both
  void Compile();
  // The length of entry index's match at p in the text (0: none).
  int MatchAt(size_t index, const WCHAR *text, const DWORD *classes, int length, int p);
  void BuildCache(const WCHAR *text, const DWORD *classes, int length);
  bool PageMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void FillList(int selected);
  void UpdateButtons();
  void ShowEntry(int index);
  EXITEM ReadFields() const;
  void EnableExpressionOptions(bool enabled);
  void ChooseFile();

  struct CACHED {
    int start, length;
    size_t entry;
  };
  // The active expressions of this side in order, each with the first of them that has the
  // same code (itself when none before has): made with the start characters.
  struct SEARCHED_ENTRY {
    size_t entry, same;
  };
  std::vector<SEARCHED_ENTRY> searchedEntries;
  void FindSearchedEntries();
  // Where each expression's matches stand in the cache while it is built.
  struct SEARCHED {
    size_t first, end;
  };
  std::vector<SEARCHED> searched;
  std::vector<EXITEM> entries;
  // The low bytes of the first characters of this side's plain entries, made by BeginScan
  // for the segment; every change of the list makes it invalid until the next BeginScan.
  bool starts[256] = {};
  bool startsValid = false;
  void SetStartsValid(bool valid) {
    if (valid != startsValid) RuleChanged();
    startsValid = valid;
  }
  DWORD scanState = 0;  // 0x01: an expression of this side is compiled
  bool cacheBuilt = false;
  const WCHAR *cacheText = nullptr;
  std::vector<CACHED> cache;
  IRegexParser *regex = nullptr;
  // The matched texts of the results handed out in the current segment.
  std::deque<std::u16string> matched;
};

class iNVexcludeCommon : public iNVexclude {
 public:
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT GetClassID(CLSID *clsid) override;
};
