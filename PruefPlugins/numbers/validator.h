// The validator interface of the numbers check (INumValidate), the records that cross
// it and the base every validator derives from (iNumValidate).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <win32/oleinplace.h>
#include <win32/proppage.h>
#include <interfaces/language.h>
#include <interfaces/xmldom.h>
#include "numflags.h"
#include "objects/unk.h"

QV_DEFINE_GUID(CLSID_QVNumbers, 0xD5E4203D, 0xB84F, 0x4FA7, 0x91, 0x0A, 0xF1, 0x70, 0xE5, 0x97, 0xA6, 0x80);
QV_DEFINE_GUID(IID_INumValidate, 0x022CBA06, 0x0A3F, 0x433B, 0x99, 0xE6, 0xB5, 0x81, 0x50, 0x80, 0x10, 0xC0);

struct INumValidate;
struct INumberResult;

// Validator kinds: the slot in the plug-in's tables and the bit of the enable word.
enum : int {
  NV_NUMBER = 0, NV_ROMAN, NV_NAMED, NV_DATETIME, NV_CURRENCY, NV_PHYSICAL, NV_IPADDRESS,
  NV_NUMERATION, NV_HEX, NV_PHONE, NV_EXCLUDE, NV_USERDEFINED, NV_DIGITSONLY, NV_LINE,
  NV_COUNT = 14,
};

// Extent and marks of one number: the characters the validator found (separators ...).
struct NUMBER_MATCH {
  int start = 0;
  int length = 0;
  WORD marks[8] = {};
  int End() const { return start + length; }
};

struct CLIP_NUMBER {
  const WCHAR *text = nullptr;
  const DWORD *classes = nullptr;  // from the language object's tokenising; may be null
  void *reserved = nullptr;
  int length = 0;
  int lowerBound = 0;  // nothing may be found before it
  int position = 0;    // where a number is tried
  INumValidate *partner = nullptr;
  iNumberFlags *numberFlags = nullptr;
  NUMBER_MATCH match;
};

struct NUMBER_SPAN {
  const WCHAR *text = nullptr;
  const DWORD *classes = nullptr;
  const DWORD *formats = nullptr;  // the import filter's formatting words, or null
  int length = 0;
  INumValidate *validator = nullptr;
  iNumberFlags *numberFlags = nullptr;
  NUMBER_MATCH match;
};

// Result kinds.
enum : int {
  NK_NONE = 0, NK_REAL = 1, NK_INTEGER = 2, NK_DATE = 3, NK_TIME = 4, NK_DATETIME = 5,
  NK_IP4 = 6, NK_IP6 = 7, NK_TEXT = 8, NK_PAIR = 9, NK_TEXTVALUE = 10, NK_TEXTVALUE2 = 11,
};

// Format flags common to every validator.
enum : DWORD { NFF_DECIMAL = 0x4, NFF_GROUP = 0x8, NFF_UNIT = 0x20, NFF_SIGN = 0x800 };

// ev of a valid value.
constexpr int kValidValue = 10;

struct TEXT_VALUE {
  int first;
  int second;
  const WCHAR *text;
  const WCHAR *text2;
  IUnknown *object;
};

struct NUMBER_VALUE {
  int kind = NK_NONE;
  union {
    double real;
    int integer;
    WORD date[8];  // year, month, day of week, day, hour, minute, second, millisecond
    BYTE ip4[4];
    WORD ip6[8];
    const WCHAR *text;
    TEXT_VALUE tv;
  };
  constexpr NUMBER_VALUE() : tv{} {}
};

struct _RESULT_NUMBER {
  INumberResult *owner = nullptr;
  NUMBER_VALUE value;
  double certainty = 0.0;
  const WCHAR *typeName = u"";
  DWORD formatFlags = 0;
  int ev = kValidValue;
  // Validator details.
  const WCHAR *detailText = u"";
  double factor = 1.0;
  int64_t detail64[2] = {};
  DWORD detail32[3] = {};  // plain numbers: integer, fraction and exponent digits
  const WCHAR *unitText = nullptr;
};

// A result as it is made, to copy from: a result built in place for every copy is written
// to the stack piece by piece and read back whole, which stalls the copy.
inline constexpr _RESULT_NUMBER kEmptyResult{};
// Resets the result as every validator's evaluation starts (the unit text stays).
void ResetResult(_RESULT_NUMBER *result);
// Validators whose real values compare exactly (they hold whole numbers up to 2^53).
constexpr int kExactRealType = 209;
// Orders two values of the given validators (either may be null).
int CompareResults(const NUMBER_VALUE &a, const NUMBER_VALUE &b, INumValidate *va, INumValidate *vb);
// Format flags of a stretch of text from the number flags.
DWORD FormatFlagsOf(const iNumberFlags *flags, const WCHAR *text, int length);
// Whether the character at i is a digit by its class word (ASCII digits without classes).
inline bool IsClassDigit(const WCHAR *text, const DWORD *classes, int i) {
  if (classes) return (classes[i] & 0x100) != 0;
  return text[i] >= u'0' && text[i] <= u'9';
}

QV_DEFINE_GUID(IID_INumberResult, 0x6A1C3A57, 0x3B0E, 0x4F25, 0x8B, 0x61, 0x55, 0x2D, 0x0E, 0x7C, 0x9B, 0x14);
struct INumberResult : IUnknown {
  virtual HRESULT ReleaseResult(_RESULT_NUMBER *result) = 0;
  virtual HRESULT CopyResult(_RESULT_NUMBER *destination, const _RESULT_NUMBER *source) = 0;
};
// A copy that holds its own reference on the owner's data; released with ReleaseCopy.
void CopyResult(_RESULT_NUMBER *destination, const _RESULT_NUMBER &source);
void ReleaseResultCopy(_RESULT_NUMBER *result);

struct _NUMBER_ITEM;

// The positions where a validator's ParseAt refuses at its first test, changing nothing
// but the readings count: the extraction does not call it there. The class tests apply
// only to text with class words.
struct START_RULE {
  DWORD before = 0;            // classes of the character before that refuse the position
  bool beforeAboveBound = false;  // that character counts above the lower bound only (else above 0)
  DWORD at = 0;                // classes one of which the character at the position needs (0: none)
  bool spaceBefore = false;    // above the lower bound only after a space by the number flags
  bool partnerToo = false;     // ParseAt asks the partner then: it holds when the partner's rule is the same
  // Refused after an ASCII digit (of the digit class with class words) that is no space by
  // the number flags; it holds when the validator has the extraction's number flags.
  bool afterAsciiDigit = false;
  // Classes of the character before that refuse the position unless it is a sign by the
  // number flags; it holds when the validator has the extraction's number flags.
  DWORD beforeUnlessSign = 0;
  // With atChar: refused unless the character at the position is atChar or the one before
  // is beforeChar.
  WCHAR atChar = 0, beforeChar = 0;
  // With atTable: refused unless the entry of the low byte of the character at the position
  // is set (a table of 256 entries of the validator, unchanged while its rule is used).
  const bool *atTable = nullptr;
  bool Any() const { return before || at || spaceBefore || afterAsciiDigit || atChar || beforeUnlessSign || atTable; }
  bool operator==(const START_RULE &) const = default;
};

struct INumValidate : IUnknown {
  virtual int GetTypeId() = 0;
  virtual HRESULT GetName(WCHAR *buffer, int *length) = 0;
  virtual HRESULT SetLanguage(IParseTable *language, BOOL sourceSide) = 0;
  virtual HRESULT SetSourceLanguage(IParseTable *sourceLanguage, BOOL) = 0;
  virtual HRESULT LoadSettings(IQVXmlDocument *document, IQVXmlNode *node) = 0;
  virtual HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) = 0;
  virtual HRESULT BeginScan() = 0;
  virtual HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) = 0;
  virtual HRESULT FindNext(CLIP_NUMBER *clip) = 0;
  virtual HRESULT Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *item) = 0;
  virtual HRESULT GetStartChars(IMalloc *allocator, WCHAR **chars, unsigned *count) = 0;
  virtual HRESULT GetErrorText(unsigned code, WCHAR *buffer, int *length) = 0;
  virtual HRESULT SetNumberFlags(IUnknown *numberFlags) = 0;
  virtual HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) = 0;
  virtual int CompareValues(const void *a, const void *b, INumValidate *other) = 0;
  virtual BOOL IsSameFormat(const _RESULT_NUMBER *a, const _RESULT_NUMBER *b) = 0;
  virtual HRESULT CopySettingsTo(INumValidate *other) = 0;
  virtual HRESULT SetParameter(int id, const WCHAR *text) = 0;
  virtual HRESULT AddExclusions(IUnknown *list, BOOL enabled) = 0;
  virtual HRESULT RemoveAddedExclusions() = 0;
  virtual HRESULT ResetSegment() = 0;
};

// The base of the validators: language, side, number flags, the settings helpers and the
// page part (a validator with a page makes it in Activate from its dialog template).
class iNumValidate : public bUnk,
                     public INumValidate,
                     public IPersist,
                     public IPropertyPage,
                     public IOleWindow,
                     public IExtractIconW,
                     public IHostDepends {
 public:
  iNumValidate();
  ~iNumValidate() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  int GetTypeId() override { return 0; }
  HRESULT SetLanguage(IParseTable *language, BOOL sourceSide) override;
  HRESULT SetSourceLanguage(IParseTable *, BOOL) override { return S_OK; }
  HRESULT LoadSettings(IQVXmlDocument *, IQVXmlNode *) override { return S_OK; }
  HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT BeginScan() override { return E_FAIL; }
  HRESULT FindNext(CLIP_NUMBER *) override { return E_FAIL; }
  HRESULT Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *item) override;
  HRESULT GetStartChars(IMalloc *, WCHAR **, unsigned *count) override;
  HRESULT GetErrorText(unsigned, WCHAR *, int *) override { return E_FAIL; }
  HRESULT SetNumberFlags(IUnknown *numberFlags) override;
  HRESULT FormatValue(_RESULT_NUMBER *, WCHAR *, int *) override { return E_NOTIMPL; }
  int CompareValues(const void *, const void *, INumValidate *) override { return -1; }
  BOOL IsSameFormat(const _RESULT_NUMBER *a, const _RESULT_NUMBER *b) override {
    return a && b && a->formatFlags == b->formatFlags;
  }
  HRESULT CopySettingsTo(INumValidate *) override { return E_NOTIMPL; }
  HRESULT SetParameter(int, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT AddExclusions(IUnknown *, BOOL) override { return E_NOTIMPL; }
  HRESULT RemoveAddedExclusions() override { return E_NOTIMPL; }
  HRESULT ResetSegment() override { return S_OK; }
  HRESULT GetClassID(CLSID *) override { return E_NOTIMPL; }

  // ---- IPropertyPage: no page unless the validator makes one in Activate ----
  HRESULT SetPageSite(IPropertyPageSite *site) override;
  HRESULT Activate(HWND, LPCRECT, BOOL modal) override { return modal ? E_FAIL : E_NOTIMPL; }
  HRESULT Deactivate() override;
  HRESULT GetPageInfo(PROPPAGEINFO *info) override;
  HRESULT SetObjects(ULONG count, IUnknown **objects) override;
  HRESULT Show(UINT command) override;
  HRESULT Move(LPCRECT rect) override;
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *msg) override;
  // ---- IOleWindow ----
  HRESULT GetWindow(HWND *window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // ---- IExtractIconW: the validator's icon resource (none: E_NOTIMPL) ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT sizes) override {
    return IconId() ? ExtractIcon(IconId(), large, small, sizes) : E_NOTIMPL;
  }
  virtual UINT IconId() const { return 0; }
  // The icon resource in two sizes, each only when asked for: the large one with the high
  // 16 bits of sizes, the small one with the low 16 bits. S_OK when the small one loaded,
  // else when the large one did; E_FAIL otherwise.
  HRESULT ExtractIcon(UINT resource, HICON *large, HICON *small, UINT sizes);
  // ---- IHostDepends ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  HWND PageWindow() const { return page; }

  virtual HRESULT ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result);
  // Where ParseAt refuses at once with the current settings (none by default).
  virtual START_RULE StartRule() const { return {}; }
  // Counts the changes that may change StartRule: while it stays the same, so does the rule
  // (for the same number flags).
  unsigned RuleVersion() const { return ruleVersion; }

  IParseTable *Language() const { return language; }
  bool IsSourceSide() const { return state & 1; }
  iNumberFlags *NumberFlags() const { return numberFlags; }

 protected:
  // Settings helpers: a child element's text (cut to capacity - 1 and always ended) and
  // writing one (created when missing).
  HRESULT ReadValue(IQVXmlNode *node, const WCHAR *key, WCHAR *buffer, int capacity);
  HRESULT WriteValue(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, const WCHAR *text);
  HRESULT WriteDecimal(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, long long value);
  // A child element's decimal value, or the fallback when it is missing.
  long long ReadDecimal(IQVXmlNode *node, const WCHAR *key, long long fallback);
  static IQVXmlNode *FindChild(IQVXmlNode *node, const WCHAR *key);
  // The first seven marks of the clip's match.
  static void SetMatch(CLIP_NUMBER *clip, int start, int length, const WORD *marks);
  // Copies an interface text into a caller buffer; its length or E_POINTER.
  static HRESULT CopyName(const WCHAR *text, WCHAR *buffer, int *length);

  // The page from the module's dialog template as a child of parent (made once); null
  // when it cannot be made.
  HWND CreatePage(UINT dialog, HWND parent);
  // A command, notification or size message of the page; true when handled.
  virtual bool PageMessage(UINT, WPARAM, LPARAM) { return false; }
  static INT_PTR CALLBACK ValidatorPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // An edit's text, and its decimal value (fallback when it holds none).
  static std::u16string ItemText(HWND page, int id);
  static long long ItemNumber(HWND page, int id, long long fallback);

  // Every change of what StartRule reads calls it.
  void RuleChanged() { ++ruleVersion; }

  IParseTable *language = nullptr;
  unsigned ruleVersion = 0;
  DWORD state = 0;
  iNumberFlags *numberFlags = nullptr;
  IMalloc *heap = nullptr;
  IPropertyPageSite *pageSite = nullptr;
  std::vector<IUnknown *> pageObjects;
  IUnknown *host = nullptr;
  HWND page = nullptr;
};
