// iNVnamed: numbers written as words, valued from the number-word table of the side's
// language.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>
#include <interfaces/tabledata.h>
#include "validator.h"

QV_DEFINE_GUID(CLSID_iNVnamed, 0xC5004F2D, 0x31A2, 0x45E9, 0x93, 0xFF, 0x50, 0x8A, 0x53, 0x83, 0x8A, 0x01);

class iNVnamed : public iNumValidate {
 public:
  UINT IconId() const override { return 1300; }
  static constexpr int kTypeId = 203;
  static constexpr DWORD kNumberWords = 65545;
  static constexpr DWORD kLetters = 0x1C;  // the classes of a word's letters
  ~iNVnamed() override;
  int GetTypeId() override { return kTypeId; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT SetLanguage(IParseTable *language, BOOL sourceSide) override;
  HRESULT LoadSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT GetStartChars(IMalloc *allocator, WCHAR **chars, unsigned *count) override;
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  // Only at a letter that begins a word.
  START_RULE StartRule() const override {
    START_RULE rule;
    rule.before = kLetters;
    rule.at = kLetters;
    return rule;
  }
  HRESULT ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) override;
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override;
  HRESULT GetClassID(CLSID *clsid) override;

  size_t WordCount() const { return rows.size(); }

 private:
  struct ROW {
    std::u16string word, value;
  };
  // The row of a word compared without regard to case, -1 when none.
  int Lookup(const WCHAR *text, int length) const;

  DWORD options = 0;
  ITableDataW *table = nullptr;
  // The table's rows as the language gave them, and the first row of each lower-cased
  // word: read once per language, so that the check thread does not walk the table.
  std::vector<ROW> rows;
  std::unordered_map<std::u16string, int> index;
  size_t shortest = 0, longest = 0;  // of the indexed words
  // Of the indexed words by their first character (ASCII only): the lengths they have (bit
  // 63 for 63 and longer) and the ASCII second characters they have.
  std::array<uint64_t, 128> lengthsByFirst{};
  std::array<std::bitset<128>, 128> secondsByFirst{};
  // The lower case of each ASCII character as the words were lowered for the index: the
  // words asked are lowered the same way without a call for each of their ASCII characters.
  std::array<WCHAR, 128> lowerAscii{};
  WCHAR LowerAsIndexed(WCHAR c) const;
};
