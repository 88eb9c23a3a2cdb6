// The office speller's object: identity, interfaces, the run through Word and the findings.
#include "plugin.h"

#include <new>
#include <string>
#include <win32/com.h>
#include <interfaces/frame.h>
#include "centerer.h"
#include "lang/multilang.h"
#include "objects/depmod.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "script.h"
#include "texts.h"

namespace {
// Has Word check the target text of each segment through COM automation and adds the misspellings
// to the run's error list. BeginRun takes that list, and PrepareWord starts Word, opens a scratch
// document and swaps the user's dictionaries for the plug-in's. CheckTarget puts the reduced text
// into the document, and targetMap turns Word's positions back into positions of the segment.
// EndRun restores the dictionaries and lets go of Word or quits it. SpellDialog uses the same
// application and document, so BeginRun or BeginFile must come before the first segment.
const ERRORID_ROW kErrorRows[] = {
    {u"1.12", IDS_GROUP},
    {u"1.12.1.1", IDS_TARGET_MISSPELLING},
    {u"1.12.2.1", IDS_SOURCE_MISSPELLING},
};

DependentModules &Modules() {
  static DependentModules modules;
  return modules;
}

// A Word object held for one sequence of calls.
template <class T>
struct Held {
  // One counted reference, given back on every way out of the scope, so the many early returns
  // need no cleanup. Copying is barred because two holders would release the same reference twice.
  T *p = nullptr;
  Held() = default;
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
  ~Held() { Reset(); }
  void Reset() {
    if (p) p->Release();
    p = nullptr;
  }
  // For use as an output argument. The old reference goes first, as the called method would
  // overwrite the pointer without releasing it.
  T **Out() {
    Reset();
    return &p;
  }
  T *operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// The automation form of an optional argument left out: an error value holding
// DISP_E_PARAMNOTFOUND.
VARIANT Missing() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

VARIANT Long(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// Takes over the string and frees it, so the caller must not use it afterwards. Null gives an
// empty text.
std::u16string TakeText(BSTR text) {
  std::u16string out = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  return out;
}

// Whether the word stands unchanged in the text as a word of its own (no letter or digit
// right before or after it; its first letter in either case, as a sentence's start or a
// German noun writes it).
bool StandsInText(const WCHAR *text, UINT length, const std::u16string &word) {
  const UINT n = static_cast<UINT>(word.size());
  if (!text || !n || n > length) return false;
  WCHAR first[2] = {word[0], word[0]};
  CharUpperBuffW(&first[0], 1);
  CharLowerBuffW(&first[1], 1);
  for (UINT i = 0; i + n <= length; ++i) {
    // Only the first letter may differ in case. "Haus" is found in "das haus" at index 4, where
    // "aus" matches exactly; in "Haustor" the following "t" makes the test below refuse it.
    if ((text[i] != first[0] && text[i] != first[1]) ||
        std::char_traits<char16_t>::compare(text + i + 1, word.data() + 1, n - 1) != 0)
      continue;
    const bool joinedBefore = i > 0 && IsCharAlphaNumericW(text[i - 1]);
    const bool joinedAfter = i + n < length && IsCharAlphaNumericW(text[i + n]);
    if (!joinedBefore && !joinedAfter) return true;
  }
  return false;
}

// The dictionary's full path: its folder and its name.
std::u16string DictionaryPath(Word::Dictionary *dictionary) {
  BSTR folder = nullptr, name = nullptr;
  if (FAILED(dictionary->get_Path(&folder))) folder = nullptr;
  if (FAILED(dictionary->get_Name(&name))) name = nullptr;
  std::u16string path = TakeText(folder), file = TakeText(name);
  if (path.empty()) return file;
  // Follows the folder's own style: "C:\Lists" and "a.dic" give "C:\Lists\a.dic", while a folder
  // without a backslash is joined with a slash.
  WCHAR separator = path.find(u'\\') != std::u16string::npos ? u'\\' : u'/';
  return path + separator + file;
}

// A new application object of "Word.Application": created, run and asked for _Application.
HRESULT CreateWord(Word::_Application **application) {
  *application = nullptr;
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(u"Word.Application", &clsid);
  if (FAILED(hr)) return hr;
  IUnknown *unknown = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&unknown));
  // Success without an object counts as a failure, so callers may rely on the pointer whenever the
  // result is a success.
  if (FAILED(hr) || !unknown) return FAILED(hr) ? hr : E_FAIL;
  // Brings the object into the running state before its automation interface is asked for.
  hr = OleRun(unknown);
  if (SUCCEEDED(hr)) hr = unknown->QueryInterface(IID__Application, reinterpret_cast<void **>(application));
  unknown->Release();
  if (FAILED(hr)) *application = nullptr;
  return hr;
}
}  // namespace

// Gets the list view or the frame drawing from the module that implements it, asking its entry
// point with the null class identifier. Other interfaces, and a module that yields no entry point,
// give E_NOINTERFACE.
HRESULT GetOfficeSpellerService(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const WCHAR *module = nullptr;
  if (IsEqualGuid(riid, IID_ITreeListView)) module = u"QVWidgets.dll";
  if (IsEqualGuid(riid, IID_IDrawFrame)) module = u"QVLook.dll";
  if (!module) return E_NOINTERFACE;
  PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(module);
  return get ? get(GUID_NULL, riid, ppv) : E_NOINTERFACE;
}

iQVOfficeSpeller::iQVOfficeSpeller() : biPropertyPage(u"MSOspell"), errorIds(kErrorRows) {
  LinkMessageMap(map_, entries_);
}

iQVOfficeSpeller::~iQVOfficeSpeller() {
  ReleaseWord();
  if (optionsPage) {
    // Someone else may still hold the page. Binding it to null takes away its pointer to this
    // object before the object goes.
    optionsPage->Bind(nullptr, nullptr, nullptr, 0, 0);
    optionsPage->Release();
  }
  if (scriptErrors) scriptErrors->Release();
  if (errorList) errorList->Release();
  if (listView) listView->Release();
}

HRESULT iQVOfficeSpeller::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each interface is a base at its own address, so the cast to the exact type must come before
  // the conversion to void. A new interface needs its own branch here.
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IProcessSegments))
    part = static_cast<IProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_IPluginInfo))
    part = static_cast<IPluginInfo *>(this);
  else if (IsEqualGuid(riid, IID_ITreeListData))
    part = static_cast<ITreeListDataW *>(this);
  else if (IsEqualGuid(riid, IID_ITreeListEvents))
    part = static_cast<ITreeListEvents *>(&events);
  else if (IsEqualGuid(riid, IID_IDispatchEx) || IsEqualGuid(riid, IID_IDispatch))
    part = static_cast<IDispatchEx *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    part = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    part = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IWindow))
    part = static_cast<IWindow *>(this);
  else if (IsEqualGuid(riid, IID_IDrawFrame))
    return QueryHostInterface(riid, ppv);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

// Answers IUnknown with itself, so the events part has an identity apart from the plug-in's; other
// interfaces come from the owner.
HRESULT iQVOfficeSpeller::CListEvents::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITreeListEvents) || IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<ITreeListEvents *>(this);
    AddRef();
    return S_OK;
  }
  return owner->QueryInterface(riid, ppv);
}

HRESULT iQVOfficeSpeller::CListEvents::Pass() {
  // Flag 0 reads the check boxes, yet ExchangeControl enables or disables the buttons in both
  // directions, so Remove follows the selection.
  if (owner->hwnd) owner->UpdateCmdUI(owner->hwnd, 0);
  return E_NOTIMPL;
}

// ---- IPlugIn ----

HRESULT iQVOfficeSpeller::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    // Compared before the base class gets the new host. The language is asked for only when the
    // host really changes and is not null.
    bool same = newHost == host;
    HRESULT hr = biPropertyPage::SetHost(newHost);
    if (newHost && !same)
      if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    return hr;
  });
}

HRESULT iQVOfficeSpeller::SetLanguage(LANGID language) {
  return Guarded([&] {
    OfficeSpellTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVOfficeSpeller::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

HRESULT iQVOfficeSpeller::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  HRESULT hr = biPropertyPage::QueryHostInterface(riid, ppv);
  // The host's own answer comes first; only for IDrawFrame is there a replacement from a module.
  if (SUCCEEDED(hr) || !IsEqualGuid(riid, IID_IDrawFrame)) return hr;
  return GetOfficeSpellerService(riid, ppv);
}

HRESULT iQVOfficeSpeller::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVOfficeSpeller;
  return S_OK;
}

// ---- IProcessSegments ----

HRESULT iQVOfficeSpeller::SetLanguages(IParseTable *source, IParseTable *target) {
  return Guarded([&] {
    // Zero means unknown. A missing table or a failed query leaves it so, instead of keeping the
    // language of an earlier call.
    sourceLcid = targetLcid = 0;
    DWORD value = 0;
    if (source && source->GetLocaleInt(1, &value) == S_OK) sourceLcid = static_cast<LCID>(value);
    value = 0;
    if (target && target->GetLocaleInt(1, &value) == S_OK) targetLcid = static_cast<LCID>(value);
    return S_OK;
  });
}

HRESULT iQVOfficeSpeller::ProcessSegment(SEGMENT_DATA *data) {
  if (!data) return E_POINTER;
  // A smaller structure is refused because fields beyond its end would be read.
  if (data->size < sizeof(SEGMENT_DATA)) return E_INVALIDARG;
  return Guarded([&] { return CheckTarget(*data); });
}

// Checks the segment as ProcessSegment does and also hands out a page bound to it. The page is
// returned with its own reference even if the check failed; the result is then the check's error.
HRESULT iQVOfficeSpeller::CheckSegment(SEGMENT_DATA *data, IUnknown *, IUnknown **result) {
  if (result) *result = nullptr;
  if (!data) return E_POINTER;
  if (data->size < sizeof(SEGMENT_DATA)) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    HRESULT hr = CheckTarget(*data);
    if (!result) return hr;
    if (optionsPage && optionsPage->RefCount() == 1) {
      // Only the plug-in holds it: the page shows the new segment.
    } else {
      // A page still held elsewhere is cut off from this object and left to its holder, and a new
      // one takes its place.
      if (optionsPage) {
        optionsPage->Bind(nullptr, nullptr, nullptr, 0, 0);
        optionsPage->Release();
        optionsPage = nullptr;
      }
      optionsPage = new (std::nothrow) iOptionsPage();
      if (!optionsPage) return E_OUTOFMEMORY;
    }
    // A length of UINT32_MAX means the text ends at its NUL; the page is given -1 for that.
    optionsPage->Bind(this, host, data->target, data->targetLength == UINT32_MAX ? -1 : int(data->targetLength),
                      data->targetLcid);
    *result = static_cast<IPropertyPage *>(optionsPage);
    (*result)->AddRef();
    return hr;
  });
}

HRESULT iQVOfficeSpeller::BeginFile(IErrorList *, IProgress *) {
  // Each file starts with a new scratch document and with the plug-in's dictionaries set again.
  return Guarded([&] { return PrepareWord(); });
}

HRESULT iQVOfficeSpeller::EndFile(IProgress *) { return S_OK; }

HRESULT iQVOfficeSpeller::BeginRun(IErrorList *list, IProgress *) {
  return Guarded([&] {
    if (errorList) errorList->Release();
    errorList = nullptr;
    // Without a usable list the check still runs, but ReportTargetError returns at once.
    if (list && FAILED(list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList))))
      errorList = nullptr;
    checkState = MaskCheckState(checkState, userMode);
    // The class bit of the filter's inline codes, the same value as the tag check's
    // kTagMarkupClass.
    sourceMap.SetMask(0x20000);
    targetMap.SetMask(0x20000);
    // Kept as members because each finding points to them. A language change during a run shows
    // from the next BeginRun.
    typeText = OfficeSpellText(IDS_TITLE);
    messageText = OfficeSpellText(IDS_TARGET_MISSPELLING);
    return PrepareWord();
  });
}

HRESULT iQVOfficeSpeller::EndRun(IProgress *) {
  return Guarded([&] {
    if (errorList) errorList->Release();
    errorList = nullptr;
    ReleaseWord();
    return S_OK;
  });
}

// ---- IPluginInfo ----

HRESULT iQVOfficeSpeller::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  if (!id || !buffer || !size) return E_POINTER;
  UINT number = 0;
  if (ErrorIdTable::CompareIds(id, u"1.12.1.1") == 0)
    number = IDS_TARGET_MISSPELLING;
  else if (ErrorIdTable::CompareIds(id, u"1.12.2.1") == 0)
    number = IDS_SOURCE_MISSPELLING;
  if (!number) return E_FAIL;
  if (!*size) return S_FALSE;
  const WCHAR *text = OfficeSpellText(number);
  ULONG room = *size;
  CopyStringLimited(text, buffer, size);
  buffer[*size] = 0;
  // S_FALSE reports a text cut short: with room for 5 and 4 characters copied, 4 + 1 >= 5 holds,
  // and a text that goes on at index 4 was cut.
  return *size + 1 >= room && text[*size] ? S_FALSE : S_OK;
}

HRESULT iQVOfficeSpeller::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  static const WCHAR *const kIds[] = {u"1.12.1.1", u"1.12.2.1"};
  // Lists the same two ids that GetErrorText knows; both places must change together.
  if (index >= 2) return E_INVALIDARG;
  if (!*size) return S_FALSE;
  const WCHAR *text = kIds[index];
  ULONG room = *size;
  CopyStringLimited(text, buffer, size);
  buffer[*size] = 0;
  return *size + 1 >= room && text[*size] ? S_FALSE : S_OK;
}

// ---- Word ----

HRESULT iQVOfficeSpeller::StartWord() {
  // An application already held is kept, so PrepareWord can call this for every file.
  if (application) return S_OK;
  if (CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK) ++comInitialisations;
  HRESULT hr = CreateWord(&application);
  // ExchangeControl reads this bit and disables the three dictionary buttons while Word is
  // missing.
  if (hr != S_OK) status |= kWordUnavailable;
  else
    status &= ~DWORD(kWordUnavailable);
  return hr;
}

void iQVOfficeSpeller::CloseScratchDocument() {
  if (!document) return;
  // The scratch document is never saved and never left behind in the user's Word.
  VARIANT discard = Long(Word::wdDoNotSaveChanges);
  VARIANT format = Missing(), route = Missing();
  document->Close(&discard, &format, &route);
  document->Release();
  document = nullptr;
}

HRESULT iQVOfficeSpeller::PrepareWord() {
  HRESULT r = StartWord();
  if (r != S_OK) return r;
  // Up to three tries, because the application held from earlier may have ended since. A failed
  // try drops it and creates another. After the third the result is E_FAIL and document is null,
  // which makes CheckTarget refuse segments.
  for (int attempt = 0; attempt < 3; ++attempt) {
    CloseScratchDocument();
    Held<Word::Documents> documents;
    VARIANT a = Missing(), b = Missing();
    if (SUCCEEDED(application->get_Documents(documents.Out())) && documents &&
        SUCCEEDED(documents->Add(&a, &b, &document)) && document &&
        SUCCEEDED(application->put_Visible((checkState & kShowWord) ? VARIANT_TRUE : VARIANT_FALSE)))
      break;
    if (document) document->Release();
    document = nullptr;
    // The user's list recorded from the old instance stays what is put back: Word keeps
    // its list across instances, so the new one holds what the run gave the old one.
    application->Release();
    application = nullptr;
    HRESULT hr = CreateWord(&application);
    if (FAILED(hr)) {
      status |= kWordUnavailable;
      return hr;
    }
    if (attempt == 2) return E_FAIL;
  }
  // The run's dictionaries replace Word's own list; the user's list is recorded first.
  Held<Word::Dictionaries> custom;
  // From here on failures return the result of StartWord: Word and the document are ready, so the
  // check can go on even if the dictionaries could not be set.
  if (FAILED(application->get_CustomDictionaries(custom.Out())) || !custom) return r;
  // Done once per Word session. A second PrepareWord would otherwise record the plug-in's
  // dictionaries as the user's and later restore the wrong list.
  if (!recorded) RecordUserDictionaries();
  if (FAILED(custom->ClearAll())) return r;
  for (size_t i = 0; i < dictionaries.size(); ++i) {
    BSTR path = SysAllocString(dictionaries[i].c_str());
    Held<Word::Dictionary> added;
    HRESULT hr = custom->Add(path, added.Out());
    SysFreeString(path);
    if (FAILED(hr) || !added) break;
    // The first dictionary becomes the active one, the one Word adds new words to.
    if (i == 0 && FAILED(custom->put_ActiveCustomDictionary(added.p))) break;
  }
  return r;
}

void iQVOfficeSpeller::RecordUserDictionaries() {
  userDictionaries.clear();
  userActive.clear();
  Held<Word::Dictionaries> custom;
  if (!application || FAILED(application->get_CustomDictionaries(custom.Out())) || !custom) return;
  long count = 0;
  if (FAILED(custom->get_Count(&count))) return;
  // Word's collections count from 1.
  for (long i = 1; i <= count; ++i) {
    VARIANT index = Long(static_cast<LONG>(i));
    Held<Word::Dictionary> dictionary;
    if (FAILED(custom->Item(&index, dictionary.Out())) || !dictionary) return;
    userDictionaries.push_back(DictionaryPath(dictionary.p));
  }
  Held<Word::Dictionary> active;
  if (SUCCEEDED(custom->get_ActiveCustomDictionary(active.Out())) && active) userActive = DictionaryPath(active.p);
  // Set last, after the whole list has been read. An early return leaves it false, and
  // RestoreUserDictionaries then does nothing.
  recorded = true;
}

void iQVOfficeSpeller::RestoreUserDictionaries() {
  if (!recorded || !application) return;
  // Cleared before the work, so the list is put back at most once for each recording.
  recorded = false;
  Held<Word::Dictionaries> custom;
  if (FAILED(application->get_CustomDictionaries(custom.Out())) || !custom) return;
  if (FAILED(custom->ClearAll())) return;
  for (const std::u16string &path : userDictionaries) {
    BSTR name = SysAllocString(path.c_str());
    Held<Word::Dictionary> added;
    HRESULT hr = custom->Add(name, added.Out());
    SysFreeString(name);
    // A dictionary that cannot be added is passed over, so the rest of the user's list still comes
    // back.
    if (FAILED(hr) || !added) continue;
    // Both strings were built by DictionaryPath, so plain equality finds the active one.
    if (path == userActive) custom->put_ActiveCustomDictionary(added.p);
  }
}

// Needs a successful PrepareWord. S_OK says that the segment was handed to CheckText, not that it
// has no misspelling.
HRESULT iQVOfficeSpeller::CheckTarget(const SEGMENT_DATA &segment) {
  if (!application || !document) return E_FAIL;
  // The segment's own language wins; the one from SetLanguages serves when the segment names none.
  LCID language = segment.targetLcid ? segment.targetLcid : targetLcid;
  const WCHAR *reduced = nullptr;
  const DWORD *classes = nullptr;
  UINT length = targetMap.Build(segment.target ? segment.target : u"", segment.target ? segment.targetClasses : nullptr,
                                segment.target ? segment.targetLength : 0, &reduced, &classes);
  // Borrowed from the segment for StandsInText and valid only during this call, hence reset to
  // null below.
  checkedSource = segment.source;
  checkedSourceLength = segment.source ? segment.sourceLength : 0;
  if (checkedSource && checkedSourceLength == UINT32_MAX)
    checkedSourceLength = static_cast<UINT>(std::char_traits<char16_t>::length(checkedSource));
  CheckText(reduced ? reduced : u"", length, language, static_cast<int>(segment.index));
  checkedSource = nullptr;
  checkedSourceLength = 0;
  return S_OK;
}

HRESULT iQVOfficeSpeller::PutText(const WCHAR *text, UINT length, LCID language) {
  auto whole = [&](Held<Word::Range> &range) -> HRESULT {
    Held<Word::Characters> characters;
    long n = 0;
    HRESULT hr = document->get_Characters(characters.Out());
    if (SUCCEEDED(hr) && characters) hr = characters->get_Count(&n);
    if (FAILED(hr)) return hr;
    // The count includes the document's final paragraph mark, which must stay. An empty document
    // has n = 1 and gives 0 to 0; one holding "Haus" has n = 5 and gives 0 to 4, so the old text
    // is replaced.
    VARIANT start = Long(0), end = Long(static_cast<LONG>(n - 1));
    return document->Range(&start, &end, range.Out());
  };
  Held<Word::Range> range;
  HRESULT hr = whole(range);
  if (FAILED(hr) || !range) return FAILED(hr) ? hr : E_FAIL;
  // Allocated by length, so the text needs no NUL at its end.
  BSTR value = SysAllocStringLen(text, length);
  hr = range->put_Text(value);
  SysFreeString(value);
  if (FAILED(hr)) return hr;
  // The range now spans the text put in: the whole text again.
  return range->put_LanguageID(static_cast<long>(language));
}

HRESULT iQVOfficeSpeller::CheckText(const WCHAR *text, UINT length, LCID language, int segment) {
  HRESULT hr = PutText(text, length, language);
  if (FAILED(hr)) return hr;
  Held<Word::ProofreadingErrors> errors;
  long count = 0;
  if (FAILED(hr = document->get_SpellingErrors(errors.Out())) || !errors) return FAILED(hr) ? hr : E_FAIL;
  if (FAILED(hr = errors->get_Count(&count)) || count < 1) return hr;
  for (long i = 1;; ++i) {
    // The count is read again before each item because Word's collection is live and may change
    // while it is walked.
    if (FAILED(hr = errors->get_Count(&count)) || i > count) return hr;
    Held<Word::Range> word;
    if (FAILED(hr = errors->Item(i, word.Out())) || !word) return FAILED(hr) ? hr : E_FAIL;
    ReportTargetError(segment, word.p);
  }
}

void iQVOfficeSpeller::ReportTargetError(int segment, Word::Range *word) {
  if (!errorList) return;
  BSTR text = nullptr;
  long start = 0, end = 0;
  if (FAILED(word->get_Text(&text))) text = nullptr;
  word->get_Start(&start);
  word->get_End(&end);
  std::u16string value = TakeText(text);
  // A word kept unchanged from the source (a name, a code, a term) is no spelling fault of
  // the translation.
  if (StandsInText(checkedSource, checkedSourceLength, value)) return;
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_SEGMENT | ERRINFO_TARGETRANGE | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE |
               ERRINFO_PLUGIN | ERRINFO_ERRORID;
  info.segment = segment;
  // The finding concerns the target alone, so the source range is marked as absent.
  info.sourceStart = info.sourceEnd = -1;
  // The text starts at position 0 of the document, so Word's positions are indices in the reduced
  // text. The map turns them into positions in the full target, inline codes included.
  info.targetStart = static_cast<int32_t>(targetMap.ToSourceStart(static_cast<UINT>(start)));
  info.targetEnd = static_cast<int32_t>(targetMap.ToSourceEnd(static_cast<UINT>(end)));
  if (typeText.empty()) typeText = OfficeSpellText(IDS_TITLE);
  if (messageText.empty()) messageText = OfficeSpellText(IDS_TARGET_MISSPELLING);
  info.errorType = typeText.c_str();
  info.message = messageText.c_str();
  // Points into a local string that lives only until this method returns.
  info.value = value.c_str();
  info.param = -1;
  info.plugIn = static_cast<IPlugIn *>(this);
  info.errorId = u"1.12.1.1";
  errorList->AddError(&info);
}

// With kKeepWord set, Word keeps running: the user's dictionaries are put back and only the
// reference is dropped. Otherwise CloseWord quits it. The scratch document is closed in both
// cases.
void iQVOfficeSpeller::ReleaseWord() {
  CloseScratchDocument();
  if (!application) return;
  if (checkState & kKeepWord) {
    RestoreUserDictionaries();
    application->Release();
    application = nullptr;
    if (comInitialisations > 0) {
      // COM is left only after the application has been released, since no interface may be used
      // afterwards.
      CoUninitialize();
      --comInitialisations;
    }
    return;
  }
  CloseWord();
}

void iQVOfficeSpeller::CloseWord() {
  CloseScratchDocument();
  if (application) {
    // Must come before Quit, as the dictionaries can be changed only while this instance runs.
    RestoreUserDictionaries();
    VARIANT empty[3];
    for (VARIANT &v : empty) VariantInit(&v);
    application->Quit(&empty[0], &empty[1], &empty[2]);
    application->Release();
    application = nullptr;
  }
  // Also reset when no application was held, so that the next PrepareWord records the user's list
  // afresh.
  recorded = false;
  if (comInitialisations > 0) {
    CoUninitialize();
    --comInitialisations;
  }
}

// ---- the interactive dialog ----

HWND iQVOfficeSpeller::OwnerWindow() {
  if (!host) return nullptr;
  HWND window = nullptr;
  IWindow *ownerWindow = nullptr;
  if (SUCCEEDED(host->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&ownerWindow))) && ownerWindow) {
    ownerWindow->GetWindow(&window);
    ownerWindow->Release();
    return window;
  }
  IFrameHost *frame = nullptr;
  if (SUCCEEDED(host->QueryInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) && frame) {
    if (SUCCEEDED(frame->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&ownerWindow))) && ownerWindow) {
      ownerWindow->GetWindow(&window);
      ownerWindow->Release();
    }
    frame->Release();
  }
  return window;
}

void iQVOfficeSpeller::SpellDialog(const WCHAR *text, UINT length, LCID language) {
  Guarded([&] {
    CDialogCenterer centerer;
    HWND owner = OwnerWindow();
    // Started before Word, so the wait cursor covers Word's start and the dialog counts as a new
    // window. CDialogCenterer's destructor stops the thread too if this block is left early.
    if (owner && IsWindow(owner)) centerer.Start(owner);
    if (PrepareWord() == S_OK) {
      // An inner function, so that a failing step can return and still reach centerer.Stop below.
      [&] {
        VARIANT_BOOL visible = VARIANT_FALSE;
        if (FAILED(application->get_Visible(&visible))) return;
        if (FAILED(PutText(text ? text : u"", text ? length : 0, language))) return;
        // Marks the text as unchecked, so that Word goes through it again.
        if (FAILED(document->put_SpellingChecked(VARIANT_FALSE)) ||
            FAILED(document->put_GrammarChecked(VARIANT_FALSE)) || FAILED(application->put_WindowState(2)) ||
            FAILED(application->put_Visible(visible)))
          return;
        Held<Word::Dialogs> dialogs;
        Held<Word::Dialog> dialog;
        if (FAILED(application->get_Dialogs(dialogs.Out())) || !dialogs ||
            FAILED(dialogs->Item(Word::wdDialogToolsSpellingAndGrammar, dialog.Out())) || !dialog)
          return;
        VARIANT timeOut = Missing();
        long button = 0;
        if (FAILED(dialog->Show(&timeOut, &button))) return;
        if (FAILED(application->put_Visible(visible))) return;
        // Once the dialog has closed, Word is quit whatever kKeepWord says; the early returns
        // above leave it running for a later ReleaseWord.
        CloseWord();
      }();
    }
    centerer.Stop();
    return S_OK;
  });
}
