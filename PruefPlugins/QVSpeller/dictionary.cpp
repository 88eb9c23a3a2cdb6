// The dictionary object and the suggestion array.
#include "dictionary.h"

#include <cstring>
#include <new>
#include "automation/dispargs.h"
#include "encoding.h"
#include "objects/guarded.h"
#include "objects/unk.h"
#include <win32/nls.h>

namespace {
// The order of the names must match the enum below, because InvokeEx switches on a member's
// position in this list.
constexpr const WCHAR *kDictionaryMembers = u"Add,Spell,Suggest,AddWord,Encoding,Version";
enum : int { kAdd = 0, kSpell, kSuggest, kAddWord, kEncoding, kVersion };
// Item n of the array is member n + 23 (DISPID n + 26); "length" is member 0.
constexpr DISPID kItemOffset = 23;

// Tests the one bit, so a call that also carries the property-get flag still counts as a method
// call.
bool IsMethodCall(WORD flags) { return (flags & DISPATCH_METHOD) != 0; }

// Argument 0 as text: S_OK, DISP_E_PARAMNOTOPTIONAL when missing, DISP_E_BADCALLEE when it
// is no text.
HRESULT TextArgument(DISPPARAMS *params, String &text) {
  if (!params || params->cArgs == 0) return DISP_E_PARAMNOTOPTIONAL;
  return SUCCEEDED(GetDispArgText(0, params, text, nullptr)) ? S_OK : DISP_E_BADCALLEE;
}

// Counts up to the first null character; text after an embedded null is not seen.
int TextLength(const String &text) { return static_cast<int>(std::char_traits<WCHAR>::length(text.Text())); }
}  // namespace

// ---- iDispatchArray ----

iDispatchArray::iDispatchArray(const std::vector<std::string> &texts, UINT codePage) {
  offsets.SetSize(static_cast<UINT>(texts.size()) + 1);
  for (const std::string &text : texts) {
    // Positions are stored and not pointers, since the buffer may move as it grows. "ab" and "cde"
    // get the offsets 0 and 3, and next ends at 7: each text takes its length plus one for the
    // terminator.
    offsets.Items()[count++] = next;
    next = AppendWide(codePage, text.data(), static_cast<int>(text.size()), buffer, next) + 1;
  }
}

// The pointer leads into the array's own buffer, so it must not be used after the array is
// released.
const WCHAR *iDispatchArray::Item(UINT index) const {
  return index < count ? buffer.Items() + offsets.Items()[index] : nullptr;
}

HRESULT iDispatchArray::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  // Numbers are tried before the name list: "0" becomes member 23, the first item. Whether such an
  // item exists is decided in InvokeEx.
  if (DispIdFromNumber(name, kItemOffset, id)) return S_OK;
  return FindDispIDInList(name, grfdex | fdexNameCaseInsensitive, id, 0, u"length");
}

HRESULT iDispatchArray::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                 EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    int member = IndexFromDispId(id);
    if (member == 0) return VariantSetUInt(result, count);
    // The lower bound is tested first, because the subtraction would turn a smaller member into a
    // huge unsigned number. With 3 items the members 23 to 25 answer here and 26 goes to the base.
    if (member >= kItemOffset && static_cast<UINT>(member - kItemOffset) < count)
      return VariantSetString(result, Item(static_cast<UINT>(member - kItemOffset)));
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  });
}

HRESULT iDispatchArray::ValueOf(DISPPARAMS *params, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    String separator;
    // A missing or unconvertible separator falls back to ",". The texts "ab" and "cde" give
    // "ab,cde"; an empty array gives an empty string.
    if (!params || params->cArgs == 0 || FAILED(GetDispArgText(0, params, separator, u",")))
      SetStringText(separator, u",", 1);
    std::u16string joined;
    for (UINT i = 0; i < count; ++i) {
      if (i) joined += separator.Text();
      joined += Item(i);
    }
    return VariantSetStringLen(result, joined.c_str(), static_cast<UINT>(joined.size()));
  });
}

// ---- iDictionary ----

HRESULT iDictionary::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // The pointer handed out is the IDispatchEx one, so a caller must convert from that type to
  // reach iDictionary.
  if (IsEqualGuid(riid, IID_iDictionary)) {
    *ppv = static_cast<IDispatchEx *>(this);
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

int iDictionary::Open(const std::u16string &path) {
  if (path.empty()) return 0;
  // Open, AddWord and OpenedPaths take this lock; Spell and Suggest do not, and rely on the atomic
  // pointer alone.
  std::lock_guard<std::mutex> hold(lock);
  if (!made.load()) {
    std::u16string affix = MakeAffixPath(path);
    std::shared_ptr<qvspell::Hunspell> first = qvspell::Hunspell::OpenShared(affix.c_str(), path.c_str());
    if (!first) return 0;
    // The code page is set before the speller is published through made. A reader without the lock
    // that sees the speller therefore also sees the code page to convert its words with.
    codePage = CodePageFromEncoding(first->Encoding().c_str(), &encodingKnown);
    shared = std::move(first);
    made.store(shared.get());
  } else {
    // A further file needs a speller that can be changed, so this leaves the shared one for good,
    // even when adding the file then fails.
    qvspell::Hunspell *own = Own();
    if (!own || own->AddDictionary(path.c_str()) != 0) return 0;
  }
  // Recorded only after success, since Own relies on the first entry being a file that opened.
  opened.push_back(path);
  return 1;
}

// Call with the lock held. Reading only opened[0] is enough: while there is no own speller, no
// second file or word can have been added.
qvspell::Hunspell *iDictionary::Own() {
  if (speller) return speller.get();
  if (opened.empty()) return nullptr;
  std::u16string affix = MakeAffixPath(opened[0]);
  speller = qvspell::Hunspell::Open(affix.c_str(), opened[0].c_str());
  if (!speller) return nullptr;
  // From here new calls use the own speller. The shared one is not released, so a Spell or Suggest
  // that fetched its pointer just before can finish with it.
  made.store(speller.get());
  return speller.get();
}

std::vector<std::u16string> iDictionary::OpenedPaths() const {
  // A copy is returned under the lock, because Open may be extending the list on another thread.
  std::lock_guard<std::mutex> hold(lock);
  return opened;
}

std::string iDictionary::ToDictionaryText(const WCHAR *text, int length) const {
  return WideToMultiByte(codePage, text, length);
}

int iDictionary::Spell(const WCHAR *word, int length) {
  qvspell::Hunspell *open = made.load();
  if (!open || !word || length < 0) return 0;
  // One conversion into a buffer of this thread (at most 4 bytes a code unit in any code
  // page), kept between words.
  thread_local std::string bytes;
  // A word of 5 code units gets 24 bytes. The spare 4 keep the buffer from being empty for a word
  // of length 0.
  bytes.resize(static_cast<size_t>(length) * 4 + 4);
  // WideCharToMultiByte treats a length of 0 as an error, so an empty word skips the call. A
  // failed conversion also ends as an empty text, which is then what the speller is asked about.
  int n = length ? WideCharToMultiByte(codePage, 0, word, length, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                       nullptr)
                 : 0;
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return open->Spell(bytes) ? 1 : 0;
}

std::vector<std::u16string> iDictionary::SuggestTexts(const WCHAR *word, int length) {
  std::vector<std::u16string> out;
  iDispatchArray *array = nullptr;
  // Goes through the same array that scripts get, copies its texts and releases it. The result is
  // empty both when nothing is open and when there are no suggestions.
  if (Suggest(word, length, &array) != S_OK) return out;
  for (UINT i = 0; i < array->Count(); ++i) out.emplace_back(array->Item(i));
  array->Release();
  return out;
}

// The caller owns the new array and must release it. The out pointer is cleared before anything
// can fail, and a null word is asked as an empty text.
HRESULT iDictionary::Suggest(const WCHAR *word, int length, iDispatchArray **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  qvspell::Hunspell *open = made.load();
  if (!open) return E_FAIL;
  std::vector<std::string> found = open->Suggest(ToDictionaryText(word, word ? length : 0));
  *out = new (std::nothrow) iDispatchArray(found, codePage);
  return *out ? S_OK : E_OUTOFMEMORY;
}

int iDictionary::AddWord(const WCHAR *word, int length) {
  // Only a quick way out when nothing is open; the speller to change is fetched under the lock.
  if (!made.load() || !word) return 0;
  std::lock_guard<std::mutex> hold(lock);
  // The first added word loads a speller of the object's own from the opened file, so it costs far
  // more than later ones. It also keeps the word from other users of the shared speller.
  qvspell::Hunspell *own = Own();
  if (!own) return 0;
  return own->Add(ToDictionaryText(word, length));
}

std::u16string iDictionary::GetEncoding() {
  qvspell::Hunspell *open = made.load();
  if (!open) return {};
  std::string name = open->Encoding();
  // The encoding's name is converted with the fixed code page 20127, whereas GetVersion uses the
  // dictionary's own.
  return MultiByteToWide(20127, name.data(), static_cast<int>(name.size()));
}

std::u16string iDictionary::GetVersion() {
  qvspell::Hunspell *open = made.load();
  if (!open) return {};
  std::string version = open->Version();
  return MultiByteToWide(codePage, version.data(), static_cast<int>(version.size()));
}

bool iDictionary::HyphenInWords() {
  qvspell::Hunspell *open = made.load();
  return open && open->WordCharacters().find('-') != std::string::npos;
}

HRESULT iDictionary::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  return FindDispIDInList(name, grfdex | fdexNameCaseInsensitive, id, 0, kDictionaryMembers);
}

HRESULT iDictionary::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    switch (IndexFromDispId(id)) {
      case kAdd: return InvokeAdd(flags, params, result);
      case kSpell: return InvokeSpell(flags, params, result);
      case kSuggest: return InvokeSuggest(flags, params, result);
      case kAddWord: return InvokeAddWord(flags, params, result);
      // Encoding and Version do not look at the flags, so they answer a property read and a method
      // call alike. The other four members insist on a method call.
      case kEncoding: {
        std::u16string text = GetEncoding();
        return VariantSetStringLen(result, text.c_str(), static_cast<UINT>(text.size()));
      }
      case kVersion: {
        std::u16string text = GetVersion();
        return VariantSetStringLen(result, text.c_str(), static_cast<UINT>(text.size()));
      }
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}

HRESULT iDictionary::InvokeAdd(WORD flags, DISPPARAMS *params, VARIANT *result) {
  if (!IsMethodCall(flags)) return DISP_E_BADCALLEE;
  String path;
  if (HRESULT hr = TextArgument(params, path); hr != S_OK) return hr;
  // A file that cannot be opened is no script error: the call succeeds with the value 0.
  return VariantSetInt(result, Open(path.Text()));
}

HRESULT iDictionary::InvokeSpell(WORD flags, DISPPARAMS *params, VARIANT *result) {
  String word;
  if (!IsMethodCall(flags) || TextArgument(params, word) != S_OK) return DISP_E_BADCALLEE;
  // Without this test a script could not tell a missing dictionary from a wrong word, as Spell
  // returns 0 for both.
  if (!IsOpen()) return E_FAIL;
  return VariantSetInt(result, Spell(word.Text(), TextLength(word)));
}

HRESULT iDictionary::InvokeSuggest(WORD flags, DISPPARAMS *params, VARIANT *result) {
  String word;
  // The result is required here because the array has nowhere else to go.
  if (!IsMethodCall(flags) || !result || TextArgument(params, word) != S_OK) return DISP_E_BADCALLEE;
  iDispatchArray *array = nullptr;
  HRESULT hr = Suggest(word.Text(), TextLength(word), &array);
  if (hr != S_OK) return hr;
  hr = VariantSetDispatch(result, array->AsDispatch());
  // Gives up this method's own reference whether or not the variant took the array; on success the
  // variant keeps it alive.
  array->Release();
  return hr;
}

HRESULT iDictionary::InvokeAddWord(WORD flags, DISPPARAMS *params, VARIANT *result) {
  if (!IsMethodCall(flags)) return DISP_E_BADCALLEE;
  String word;
  if (HRESULT hr = TextArgument(params, word); hr != S_OK) return hr;
  // Unlike Spell, adding a word with nothing open succeeds with 0.
  return VariantSetInt(result, AddWord(word.Text(), TextLength(word)));
}

// Makes a new, empty dictionary and ignores the arguments, so a script must call Add before Spell
// or Suggest can answer. The local made hides the member of that name.
HRESULT iDictionary::Construct(DISPPARAMS *, VARIANT *result) {
  auto *made = new (std::nothrow) iDictionary();
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
  made->Release();
  return hr;
}
