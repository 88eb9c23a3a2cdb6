// CConnectURI: the connection text of a file-based term source: a main part (the file path),
// then "?" and name=value parts joined by "&", names and values percent-encoded.
#pragma once
#include <string>
#include <vector>
#include <win32/win32.h>

class vEx;

class CConnectURI {
 public:
  // `pairSeparator`: a character that ends a value besides "&" (0: only "&").
  explicit CConnectURI(WCHAR pairSeparator = 0) : pairSeparator(pairSeparator) {}
  CConnectURI(const CConnectURI &) = delete;
  CConnectURI &operator=(const CConnectURI &) = delete;
  virtual ~CConnectURI() = default;

  // Replaces everything by the parts of the text (length -1: up to its zero); change count 0.
  void Parse(const WCHAR *text, int length = -1);
  // The connection text; answers its length.
  size_t Format(std::u16string &out);
  std::u16string Format() {
    std::u16string out;
    Format(out);
    return out;
  }

  // The main part, or the empty text when there is none.
  const WCHAR *GetMainText() const { return hasMain ? main.c_str() : u""; }
  bool HasMainText() const { return hasMain; }
  // 1 (and one change more) when the main part changed, else 0.
  int SetMainText(const WCHAR *text);
  // The value of the first part of exactly that name; the empty text when there is none.
  const WCHAR *GetValue(const WCHAR *name) const;
  // An existing part takes the value (1 when it changed); a missing one is appended (1 unless
  // the value is empty). Length -1: up to the zero.
  int SetValue(const WCHAR *name, const WCHAR *text, int length = -1);
  // Takes over the main part, the parts and the change count of another connection.
  void Copy(CConnectURI &from);
  // Page data exchange: with CMDUI_WRITE the main part goes into the control, else the
  // control's text becomes the main part (SetMainText's answer).
  int ExchangeMainText(vEx *exchange);

  UINT ChangeCount() const { return changes; }
  size_t PartCount() const { return parts.size(); }
  const std::u16string &PartName(size_t index) const { return parts[index].first; }
  const std::u16string &PartValue(size_t index) const { return parts[index].second; }
  WCHAR PairSeparator() const { return pairSeparator; }

  // Percent-decoding: "%XX" (the hexadecimal digits counted leniently, others as 0) and
  // "%uXXXX" for code units above U+00FF; an escape that does not fit in the text is kept
  // as text. Percent-encoding: units above U+00FF as "%uXXXX"; control characters, space,
  // 0x80 to 0xFF, "%", "&", "=", "?" and the pair separator as "%XX".
  static std::u16string Decode(std::u16string_view text);
  std::u16string Encode(std::u16string_view text) const;

 protected:
  // Run after Parse and Copy, and before Format and before a Copy reads this connection.
  virtual void OnParsed() {}
  virtual void OnFormat() {}

 private:
  WCHAR pairSeparator;
  UINT changes = 0;
  bool hasMain = false;
  std::u16string main;
  std::vector<std::pair<std::u16string, std::u16string>> parts;
};
