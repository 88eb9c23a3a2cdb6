// iDictionary: one hunspell speller (the platform's) with the code page of its encoding,
// scriptable ("Add,Spell,Suggest,AddWord,Encoding,Version"); iDispatchArray: the
// read-only array of suggestions a dictionary hands to scripts ("length", items by
// number, joined by "," or the given separator as its value).
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <speller/hunspell.h>
#include "automation/dispatch.h"
#include "objects/arr.h"

// The dictionary object's own interface identifier (answered only by iDictionary).
QV_DEFINE_GUID(IID_iDictionary, 0x6E7D1EF1, 0xFA16, 0x4F65, 0x85, 0xB3, 0x14, 0x71, 0x0F, 0x00, 0x79, 0x29);

class iDispatchArray : public bDispatch {
 public:
  // The texts converted from the code page.
  iDispatchArray(const std::vector<std::string> &texts, UINT codePage);
  UINT Count() const { return count; }
  // The text of the index (null beyond the count).
  const WCHAR *Item(UINT index) const;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT ValueOf(DISPPARAMS *params, VARIANT *result) override;
  HRESULT ToString(DISPPARAMS *params, VARIANT *result) override { return ValueOf(params, result); }

 private:
  UINT count = 0;
  tArr<UINT> offsets;
  tArr<WCHAR> buffer;
  UINT next = 0;
};

class iDictionary : public bDispatch {
 public:
  iDictionary() = default;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;

  // Opens the word-list file into the dictionary: the first one with the affix file
  // beside it, later ones added. A file that does not exist fails. 1 or 0.
  int Open(const std::u16string &path);
  // hunspell's answer for the word (0 when nothing is open or the word is wrong).
  int Spell(const WCHAR *word, int length);
  // The suggestions as a new array (an empty one when there are none); E_POINTER without
  // an out pointer, E_FAIL when nothing is open.
  HRESULT Suggest(const WCHAR *word, int length, iDispatchArray **out);
  // The suggestions as texts; empty when nothing is open.
  std::vector<std::u16string> SuggestTexts(const WCHAR *word, int length);
  // hunspell's add result; 0 when nothing is open.
  int AddWord(const WCHAR *word, int length);
  std::string ToDictionaryText(const WCHAR *text, int length) const;
  std::u16string GetEncoding();
  std::u16string GetVersion();
  // Whether the main dictionary counts a hyphen into words (its affix file's word
  // characters): then words joined by hyphens are one word to it ("AK-Beh\u00E4lter"),
  // else each is a word of its own.
  bool HyphenInWords();
  bool IsOpen() const { return made.load() != nullptr; }
  UINT CodePage() const { return codePage; }
  bool EncodingKnown() const { return encodingKnown != 0; }
  // The paths opened into the dictionary, the main one first.
  std::vector<std::u16string> OpenedPaths() const;
  // The speller itself (null when nothing is open), for the run and the benchmark.
  qvspell::Hunspell *Speller() const { return made.load(); }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

 private:
  HRESULT InvokeAdd(WORD flags, DISPPARAMS *params, VARIANT *result);
  HRESULT InvokeSpell(WORD flags, DISPPARAMS *params, VARIANT *result);
  HRESULT InvokeSuggest(WORD flags, DISPPARAMS *params, VARIANT *result);
  HRESULT InvokeAddWord(WORD flags, DISPPARAMS *params, VARIANT *result);

  // The speller to change: made from the opened files at the first further file or added
  // word (the shared one takes none). Under the lock.
  qvspell::Hunspell *Own();

  // Open and add come from the script's thread while the run reads on the worker.
  mutable std::mutex lock;
  // The first file's speller as the platform shares it (another speller of the process may
  // ask the same one), until a file or word is added; then the object's own one.
  std::shared_ptr<qvspell::Hunspell> shared;
  std::unique_ptr<qvspell::Hunspell> speller;
  // The speller in use (both live as long as the object), read without the lock.
  std::atomic<qvspell::Hunspell *> made{nullptr};
  std::atomic<UINT> codePage{0};
  int encodingKnown = 0;
  std::vector<std::u16string> opened;
};
