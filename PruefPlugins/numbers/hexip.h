// iNVhexnumber: hexadecimal numbers behind a prefix, compared by their exact value, with
// lower-case digits reported; iNVipaddress: IPv4 addresses compared by their four bytes.
#pragma once
#include <deque>
#include <string>
#include "validator.h"

QV_DEFINE_GUID(CLSID_iNVhexnumber, 0x88B12572, 0xF4DC, 0x40A0, 0xBA, 0x71, 0x0B, 0xC5, 0x5F, 0xF2, 0x53, 0xE0);
QV_DEFINE_GUID(CLSID_iNVipaddress, 0x4900A52C, 0x7F59, 0x4981, 0x9E, 0x3D, 0x84, 0x3A, 0x0C, 0xF4, 0xFC, 0xAA);

class iNVhexnumber : public iNumValidate {
 public:
  UINT IconId() const override { return 1900; }
  static constexpr int kTypeId = 209;
  static constexpr int kPrefixCapacity = 32;  // 31 characters and the end
  iNVhexnumber();
  int GetTypeId() override { return kTypeId; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT LoadSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  // Refused unless the prefix begins at the position or ends before it.
  START_RULE StartRule() const override {
    START_RULE rule;
    if (prefixLength > 0) {
      rule.atChar = prefix[0];
      rule.beforeChar = prefix[prefixLength - 1];
    }
    return rule;
  }
  HRESULT ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) override;
  HRESULT GetErrorText(unsigned code, WCHAR *buffer, int *length) override;
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override;
  int CompareValues(const void *a, const void *b, INumValidate *other) override;
  HRESULT ResetSegment() override;
  HRESULT GetClassID(CLSID *clsid) override;

  void SetPrefix(const WCHAR *text);
  void SetIgnoreCase(int flag) { ignoreCase = flag; }
  const WCHAR *Prefix() const { return prefix; }
  int IgnoreCase() const { return ignoreCase; }
  // ---- the settings page (dialog 1900) ----
  enum : int { kPage = 1900, kPrefixEdit = 1901, kCaseSensitive = 1902 };
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Apply() override;

 private:
  WCHAR prefix[kPrefixCapacity] = u"0x";
  int prefixLength = 2;
  int ignoreCase = 0;
  // The digit texts of the results handed out in the current segment.
  std::deque<std::u16string> digitTexts;
};

class iNVipaddress : public iNumValidate {
 public:
  UINT IconId() const override { return 1700; }
  static constexpr int kTypeId = 207;
  int GetTypeId() override { return kTypeId; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT LoadSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  // Refused after a digit or a word letter.
  START_RULE StartRule() const override {
    START_RULE rule;
    rule.before = 0x104;
    return rule;
  }
  HRESULT ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) override;
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override;
  HRESULT GetClassID(CLSID *clsid) override;

  void SetSeparator(const WCHAR *text);
  WCHAR Separator() const { return separator[0]; }
  DWORD Options() const { return options; }
  // ---- the settings page (dialog 1700) ----
  enum : int { kPage = 1700, kMergeZeros = 1701, kSeparatorEdit = 1702 };
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Apply() override;

 private:
  WCHAR separator[8] = u".";
  DWORD options = 0;  // 0x01 merge leading zeros: stored and shown only
};
