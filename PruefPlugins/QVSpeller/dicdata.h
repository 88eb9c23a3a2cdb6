// iDictionaryData: one hunspell dictionary (word-list file .dic and affix file .aff) as the
// dictionary editor holds it: the words with their flags, the affix heads with their items,
// the option entries, the alias lists, the flag formats and the code page. It reads and
// writes both files, takes words added by the editor's undo steps and shows its words to the
// word list as tree-list data.
//
// Saving keeps what the model does not interpret: every affix line the reader does not turn
// into a head, an item or an option (SET, FLAG, AF, AM, TRY, REP, compounding options,
// comments, ...) is written back unchanged in its place, and each word line keeps the text
// behind its flags. Heads, items and options are written in the writer's own form.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <interfaces/treelist.h>
#include <win32/com.h>
#include "objects/unk.h"

// The flags of one word as the word-list writer writes them.
struct CFlagList {
  int format = 0;
  std::vector<uint32_t> values;
  // Appending a list of another format takes that list's format.
  void Append(int listFormat, const std::vector<uint32_t> &more);
};

class iDictionaryData : public bUnk, public ITreeListDataW {
 public:
  enum HeadKind : int { kPrefix = 1, kSuffix = 2, kNoSuggest = 3, kNeedAffix = 4, kForbiddenWord = 5, kKeepCase = 6 };

  struct Word {
    std::string text;               // in the dictionary's code page
    std::vector<uint32_t> flags;    // values of the word flag format
    std::string tail;               // the rest of the line behind the flags, as read
  };
  struct Item {
    std::string strip, affix, condition, morph, comment;
  };
  struct Head {
    int kind = 0;
    std::string flag;  // the flag text as written (one value of the affix flag format)
    char cross = 0;
    std::vector<Item> items;
  };

  iDictionaryData();
  ~iDictionaryData() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  void Clear();
  void SetPaths(const std::u16string &wordListPath);
  HRESULT Load(const std::u16string &wordListPath);
  HRESULT Create(const std::u16string &wordListPath);
  // Null or empty: under the paths held. S_OK only when both files were written.
  HRESULT Save(const std::u16string *wordListPath = nullptr);

  // The undo steps' changes: appends the word (its index out), counting a change; removes
  // the word at the index (its text out), counting a change too (undone and redone steps
  // are changes the file does not hold yet).
  HRESULT AddWord(const std::u16string &word, int *index);
  HRESULT RemoveWord(int index, std::u16string *word);

  CFlagList GetWordFlags(size_t word) const;

  // The readers and writers of the two file texts.
  void ParseAffix(const char *text, size_t length);
  void ParseWords(const char *text, size_t length);
  std::string WriteAffix() const;
  std::string WriteWords() const;

  // Word list face.
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned, unsigned, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned, unsigned *) override { return E_NOTIMPL; }
  HRESULT GetTextColor(unsigned column, unsigned item, COLORREF *color) override;
  HRESULT GetExtent(unsigned column, unsigned item, int size[2]) override;
  HRESULT DrawCell(HDC, unsigned, unsigned, const RECT *) override { return E_NOTIMPL; }

  void SetTextColor(COLORREF color) { textColor = color; }
  int ChangeCount() const { return changes; }
  UINT CodePage() const { return codePage; }
  int AffixFlagFormat() const { return affixFormat; }
  int WordFlagFormat() const { return wordFormat; }
  const std::vector<Word> &Words() const { return words; }
  const std::vector<Head> &Heads() const { return heads; }
  size_t AliasCount() const { return aliases.size(); }
  const std::u16string &WordListPath() const { return wordPath; }
  const std::u16string &AffixPath() const { return affixPath; }

 private:
  // One affix line in file order: a line kept as read, or a head (index >= 0).
  struct Entry {
    std::string raw;
    int head = -1;
  };

  std::string HeadFlag(const char *token, size_t length) const;
  std::vector<uint32_t> FlagList(int format, const char *text, size_t length) const;
  std::string FlagText(int format, const std::vector<uint32_t> &values) const;

  std::vector<Word> words;
  std::vector<Head> heads;
  std::vector<Entry> entries;
  std::vector<std::vector<uint32_t>> aliases;
  size_t aliasRoom = 0;
  int affixFormat = 0, wordFormat = 0;
  bool utf8Flags = false;
  bool affixRead = false;  // false: the writer writes its own SET and FLAG lines
  UINT codePage = 65001;
  int changes = 0;
  COLORREF textColor = static_cast<COLORREF>(-1);
  std::u16string wordPath, affixPath;
  std::u16string textBuffer;
};
