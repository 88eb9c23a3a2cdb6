// The dictionary side of the spell check: the list of additional dictionaries
// (CDictList), the per-side record that finds and keeps a language's dictionary
// (CDictLanguage), and the cutting of a segment text into words (CutWords).
#pragma once
#include <string>
#include <vector>
#include <interfaces/language.h>
#include <interfaces/xmldom.h>
#include "dictionary.h"
#include "objects/arr.h"

class CXmlProps;
class CmdUI;

// Supplies the dictionary folder (the plug-in's "dictionary_path").
class vLanguageSettingsContext {
 public:
  virtual std::u16string DictionaryFolder() = 0;
  // Whether a language without a dictionary in that folder is also looked up in the
  // system's dictionary folders (the folder is the profile's, not one the settings name).
  virtual bool SearchesSystemFolders() { return false; }

 protected:
  ~vLanguageSettingsContext() = default;
};

// Ordered entries of a key (a language identifier, or 0) and a path.
class CDictList {
 public:
  void Clear();
  UINT GetCount() const { return static_cast<UINT>(keys.size()); }
  // 0 beyond the count.
  int GetAt(UINT index, DWORD *key, std::u16string *text) const;
  void Append(DWORD key, const std::u16string &text);
  // Replaces the text of the first entry with the key, else appends.
  void SetForKey(DWORD key, const std::u16string &text);
  // 0 beyond the count.
  int RemoveAt(UINT index);
  // The index of the first entry with the key; the count when there is none.
  UINT FindKey(DWORD key) const;
  // One "dict" child per entry ("lang" as "%04X", the path as text), old children removed.
  HRESULT Save(IQVXmlDocument *document, IQVXmlNode *node) const;

 private:
  std::vector<DWORD> keys;
  std::vector<std::u16string> texts;
};

// Every element at and below the node: "dict" with a non-zero hexadecimal "lang" sets the
// key's text, any other element with text is appended with key 0.
void LoadDictList(CDictList &list, IQVXmlNode *node);

// The label of an additional dictionary in the page's list: "folder : name".
std::u16string FormatDictionaryLabel(const std::u16string &path);

class CDictLanguage {
 public:
  enum : DWORD { kFromLanguage = 0, kAutomatic = 1, kUserDefined = 2 };

  CDictLanguage() = default;
  ~CDictLanguage();
  CDictLanguage(const CDictLanguage &) = delete;
  CDictLanguage &operator=(const CDictLanguage &) = delete;

  void SetContext(vLanguageSettingsContext *context) { this->context = context; }
  // 0 when a language object is kept now, 1 when not (side off or none given).
  int SetParser(IParseTable *language);
  bool IsReady() const { return (active & 1) && dictionary && dictionary->IsOpen() && language; }
  void CloseDictionary();
  void Reset();

  // The dictionary file of the language by the usage; empty when none can be found.
  std::u16string GetDictionaryPath(LCID lcid) const;
  // 1 when the language's dictionary is open (also when it already was), else 0.
  int OpenForLanguage(LCID lcid);

  void Load(CXmlProps &props, IQVXmlDocument *document, IQVXmlNode *node);
  void Save(CXmlProps &props, IQVXmlDocument *document, IQVXmlNode *node);

  // The settings page's operations.
  bool AddAdditional(HWND owner, IUnknown *host);
  int RemoveAdditional(UINT index) { return additionals.RemoveAt(index); }
  bool BrowseUserDictionary(HWND owner, IUnknown *host);
  void FillAdditionals(HWND list) const;
  void UpdatePathField(CmdUI *ui) const;

  // The side's dictionary with a new reference (null when none), and a replacement of it
  // (a script's); the language identifier stays.
  iDictionary *Dictionary() const;
  void SetDictionary(iDictionary *replacement);
  IParseTable *Language() const { return language; }

  DWORD active = 0;
  DWORD usage = 0;
  LCID lcid = static_cast<LCID>(-1);
  std::u16string userDictionary;
  CDictList additionals;

 private:
  bool ChooseFile(HWND owner, IUnknown *host, std::u16string &chosen) const;

  iDictionary *dictionary = nullptr;
  IParseTable *language = nullptr;
  vLanguageSettingsContext *context = nullptr;
};

// One word of a segment text.
struct LENSTR {
  const WCHAR *text;
  UINT length;
  UINT start;
  UINT end;
  const DWORD *classes;
};

enum : DWORD {
  WORD_CHARACTER = 0x4,
  WORD_DIGIT = 0x100,
  WORD_NOT_A_WORD = 0x20000,
  WORD_BEGINS_NEW = 0x40000,
};

// The words of the text by the character classes; their number. The array is grown when
// full and never shrunk, so it is kept between segments: only the first entries count.
UINT CutWords(const WCHAR *text, const DWORD *classes, UINT length, tArr<LENSTR> &words);
