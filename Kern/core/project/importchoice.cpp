// ImportChoice: the import filter choice by score, document identification and the
// filter candidates of a file.
#include "project/importchoice.h"

#include <new>
#include <interfaces/language.h>
#include <interfaces/logfile.h>
#include <win32/dialog.h>
#include <win32/oleauto.h>
#include <win32/proppage.h>
#include <win32/wstring.h>
#include "coretexts.h"
#include "format/printparam.h"
#include "objects/alloc.h"
#include "objects/strings.h"
#include "objects/unk.h"
#include "project/heap.h"
#include "objects/ask.h"

namespace {
enum : UINT { IDS_IMPORT_ERROR_CAPTION = 1586, IDS_IMPORT_ERROR_TEXT = 1587, IDS_IMPORT_ERROR_LOG = 1606 };
enum : DWORD { kPrefetchDocument = 5, kPrefetchPartner = 6 };

// Accepts null and clears the pointer, so a second call does nothing.
template <class T>
void Free(T *&p) {
  if (p) p->Release();
  p = nullptr;
}

bool Answers(IUnknown *object, REFIID riid) {
  IUnknown *p = Ask<IUnknown>(object, riid);
  const bool answers = p != nullptr;
  Free(p);
  return answers;
}

// 0 and -1 both count as no language, so neither can replace a language when it comes from a file.
bool Named(LONG lcid) { return lcid != 0 && lcid != -1; }

// Takes over the BSTR and frees it; null becomes an empty text.
std::u16string TextOf(BSTR text) {
  std::u16string out = text ? text : u"";
  if (text) SysFreeString(text);
  return out;
}

// True as soon as the page gives its info, even without a title. The title then stays as it was,
// and GetFilterTitle does not go on to the plug-in.
bool PageTitle(IUnknown *object, std::u16string &title) {
  IPropertyPage *page = Ask<IPropertyPage>(object, IID_IPropertyPage);
  if (!page) return false;
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  bool found = SUCCEEDED(page->GetPageInfo(&info));
  if (found) {
    if (info.pszTitle) title = info.pszTitle;
    // GetPageInfo leaves its strings to the caller, so all three are freed although only the title
    // is used.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
  }
  page->Release();
  return found;
}
}  // namespace

// Null ends the callers' loops, whether the list is at its end or the call failed. Each filter
// returned carries a reference the caller has to release or pass on.
IImportFilter *NextImportFilter(IEnumShareData *filters) {
  void *item = nullptr;
  ULONG fetched = 0;
  if (FAILED(filters->Next(1, IID_IImportFilter, &item, &fetched)) || fetched == 0 || !item) return nullptr;
  return static_cast<IImportFilter *>(item);
}

// Any answer but S_OK counts as 0, even if CanOpen wrote a score.
LONG ImportScore(IImportFilter *filter, const WCHAR *path) {
  LONG score = 0;
  return filter->CanOpen(path, &score) == S_OK ? score : 0;
}

// classId is written only on success, so a caller's preset value survives a failure.
bool ImportClassId(IUnknown *filter, GUID &classId) {
  IPersist *persist = Ask<IPersist>(filter, IID_IPersist);
  if (!persist) return false;
  GUID id = GUID_NULL;
  bool ok = SUCCEEDED(persist->GetClassID(&id));
  persist->Release();
  if (ok) classId = id;
  return ok;
}

// The caller releases the enumerator.
IEnumShareData *ImportChoice::Filters() const {
  void *p = nullptr;
  if (!host || FAILED(host->QueryHostInterface(IID_IEnumShareData, &p))) return nullptr;
  return static_cast<IEnumShareData *>(p);
}

// Goes through the filters up to three times: for the wanted class, for the best score above 1,
// and for a score of exactly 1. The scores 1, 3, 3, 2 choose the second filter; 0, 1, 1 also
// choose the second, as the first weak claim. The filter returned carries a reference for the
// caller.
HRESULT ImportChoice::ChooseImportFilter(const WCHAR *path, IImportFilter **out, const GUID *wanted) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  IEnumShareData *filters = Filters();
  if (!filters) return E_NOINTERFACE;
  IImportFilter *taken = nullptr;
  // The wanted filter first, when it claims the file at all.
  if (wanted) {
    while (IImportFilter *f = NextImportFilter(filters)) {
      GUID id = GUID_NULL;
      // A weak score of 1 is enough for the wanted filter, even if another one scores higher.
      if (!taken && ImportScore(f, path) != 0 && ImportClassId(f, id) && IsEqualGuid(id, *wanted)) {
        taken = f;
        break;
      }
      f->Release();
    }
  }
  // The highest claim of 2 or more; the first of equals.
  if (!taken) {
    // An earlier pass may have left the enumerator at its end, so without the reset this one could
    // find nothing.
    filters->Reset();
    LONG best = 0;
    while (IImportFilter *f = NextImportFilter(filters)) {
      LONG score = ImportScore(f, path);
      if (score > 1 && score > best) {
        // The filter that led so far gives up its reference before the better one replaces it.
        Free(taken);
        taken = f;
        best = score;
      } else {
        f->Release();
      }
    }
  }
  // Else the first weak claim.
  if (!taken) {
    filters->Reset();
    while (IImportFilter *f = NextImportFilter(filters)) {
      if (ImportScore(f, path) == 1) {
        taken = f;
        break;
      }
      f->Release();
    }
  }
  filters->Release();
  *out = taken;
  return taken ? S_OK : E_NOINTERFACE;
}

// Goes by class alone and asks no filter about a file, so the result may be unable to open a given
// document.
HRESULT ImportChoice::FindImportFilter(REFGUID classId, IImportFilter **out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  IEnumShareData *filters = Filters();
  if (!filters) return E_NOINTERFACE;
  while (IImportFilter *f = NextImportFilter(filters)) {
    GUID id = GUID_NULL;
    if (ImportClassId(f, id) && IsEqualGuid(id, classId)) {
      *out = f;
      break;
    }
    f->Release();
  }
  filters->Release();
  return *out ? S_OK : E_NOINTERFACE;
}

// Asks the filter's own page first and its plug-in only when that gives no info. If neither does,
// the title keeps what the caller put in.
void ImportChoice::GetFilterTitle(IUnknown *filter, std::u16string &title) {
  if (PageTitle(filter, title)) return;
  IUnknown *plugin = Ask<IUnknown>(filter, IID_IPlugIn);
  if (!plugin) return;
  PageTitle(plugin, title);
  plugin->Release();
}

bool ImportChoice::GetFilterTitleById(REFGUID classId, std::u16string &title) const {
  IImportFilter *filter = nullptr;
  if (FindImportFilter(classId, &filter) != S_OK) return false;
  GetFilterTitle(filter, title);
  filter->Release();
  return true;
}

// Also false when no filter of that class is found.
bool ImportChoice::IsPairFilter(REFGUID classId) const {
  IImportFilter *filter = nullptr;
  if (FindImportFilter(classId, &filter) != S_OK) return false;
  IUnknown *pair = Ask<IUnknown>(filter, IID_IImportFilterPair);
  filter->Release();
  const bool isPair = pair != nullptr;
  Free(pair);
  return isPair;
}

// Guesses a language from the document's segments: side 1 reads the first text of each segment,
// any other side the second. If the first segment gives 0x0409 and 0x0809, the next is asked; if
// that gives only 0x0809, this is the result. A segment without a guess ends the search and keeps
// the earlier result, or -1 if there was none.
LONG ImportChoice::DetectLanguage(int side, IImportFilter *filter, IUnknown *resolver, const WCHAR *path) {
  if (!filter || !resolver) return -1;
  ITextLanguage *guess = Ask<ITextLanguage>(resolver, IID_ITextLanguage);
  if (!guess) return -1;
  LONG result = -1;
  HeapMalloc holder;
  IMalloc *heap = holder.Get();
  if (heap && filter->Open(path, nullptr) == S_OK) {
    for (ULONG i = 0;; ++i) {
      WCHAR *texts[2] = {};
      DWORD *marks[2] = {};
      if (filter->GetSegment(i, heap, &texts[0], &marks[0], &texts[1], &marks[1]) != S_OK) break;
      // A segment may lack this side; the guess then gets an empty text, as wcslen needs a string.
      const WCHAR *text = side == 1 ? texts[0] : texts[1];
      if (!text) text = u"";
      LCID *lcids = nullptr;
      ULONG count = 0;
      // A failed guess counts as no language and ends the loop below, after this segment's memory
      // is freed.
      if (FAILED(guess->TextToLCID(text, static_cast<ULONG>(wcslen(text)), heap, &lcids, &count))) count = 0;
      if (count > 0 && lcids) result = static_cast<LONG>(lcids[0]);
      if (lcids) heap->Free(lcids);
      // Both sides were allocated for this segment, so both are freed whichever one was read.
      for (int k = 0; k < 2; ++k) {
        if (texts[k]) heap->Free(texts[k]);
        if (marks[k]) heap->Free(marks[k]);
      }
      // Only a segment that leaves several languages open asks the next one.
      if (count < 2) break;
    }
  }
  guess->Release();
  return result;
}

// Four digits are the least width, not the most: a language that was -1 before is logged as
// 0xFFFFFFFF.
void ImportChoice::LogLanguageChange(bool source, LONG before, LONG after) const {
  void *p = nullptr;
  if (!host || FAILED(host->QueryHostInterface(IID_ILogFile, &p)) || !p) return;
  ILogFile *log = static_cast<ILogFile *>(p);
  WCHAR line[96];
  int n = WcsFormat(line, 96,
                    source ? u"source language changed by import 0x%04X to 0x%04X"
                           : u"target language changed by import 0x%04X to 0x%04X",
                    static_cast<unsigned>(before), static_cast<unsigned>(after));
  if (n > 0) log->Write(kLogWarning, line, n);
  log->Release();
}

// Writes to the host's log when noUserInterface is set and shows a message box otherwise. A filter
// without IErrorInfo is passed over silently; IdentifyDocument asks for the same interface when it
// decides whether to drop the filter.
void ImportChoice::ReportPrefetchError(IImportFilter *filter) const {
  IErrorInfo *error = Ask<IErrorInfo>(filter, IID_IErrorInfo);
  if (!error) return;
  BSTR sourceText = nullptr, descriptionText = nullptr;
  if (FAILED(error->GetSource(&sourceText))) sourceText = nullptr;
  if (FAILED(error->GetDescription(&descriptionText))) descriptionText = nullptr;
  error->Release();
  // TextOf frees both strings, so the BSTR pointers must not be used after this.
  std::u16string source = TextOf(sourceText), description = TextOf(descriptionText);
  if (noUserInterface) {
    void *p = nullptr;
    if (!host || FAILED(host->QueryHostInterface(IID_ILogFile, &p)) || !p) return;
    CPrintParam parameters;
    parameters.AddString(source.c_str()).AddString(description.c_str());
    const WCHAR *formatted = CoreTexts().FormatString(IDS_IMPORT_ERROR_LOG, parameters);
    // Without the module's texts (a static link) the line keeps its form.
    std::u16string line = formatted && *formatted ? formatted : source + u" - " + description;
    static_cast<ILogFile *>(p)->Write(kLogError, line.c_str(), static_cast<LONG>(line.size()));
    static_cast<ILogFile *>(p)->Release();
    return;
  }
  WCHAR text[1024];
  // A negative result means the text could not be formatted into the buffer; the message then
  // shows the source alone.
  if (WcsFormat(text, 1024, CoreTexts().GetString(IDS_IMPORT_ERROR_TEXT, u"%s\r\n%s"), source.c_str(),
                description.c_str()) < 0)
    WcsFormat(text, 1024, u"%s", source.c_str());
  std::u16string caption = CoreTexts().GetString(IDS_IMPORT_ERROR_CAPTION, u"Import error");
  MessageBoxW(window, text, caption.c_str(), MB_ICONERROR);
}

// Hands the filter's options to the processing side. The host's plug-in collection is preferred as
// the receiver, and the host's own IProcessFilterOptions is used only when the collection does not
// offer that interface.
void ImportChoice::CopyFilterOptions(IImportFilter *filter) const {
  IImportFilterOptions *options = Ask<IImportFilterOptions>(filter, IID_IImportFilterOptions);
  if (!options || !host) {
    Free(options);
    return;
  }
  IProcessFilterOptions *target = nullptr;
  void *p = nullptr;
  if (SUCCEEDED(host->QueryHostInterface(IID_IPlugInCollection, &p)) && p) {
    target = Ask<IProcessFilterOptions>(static_cast<IUnknown *>(p), IID_IProcessFilterOptions);
    static_cast<IUnknown *>(p)->Release();
  }
  // The collection's pointer has been released, so it is cleared before the next query.
  p = nullptr;
  if (!target && SUCCEEDED(host->QueryHostInterface(IID_IProcessFilterOptions, &p)) && p)
    target = static_cast<IProcessFilterOptions *>(p);
  if (target) {
    for (DWORD n = SEGINFO_CATEGORYFIRST; n <= SEGINFO_CATEGORYLAST; ++n) {
      LONG value = 0;
      ULONG size = sizeof value;
      // An option the filter does not give is skipped, and the receiver keeps its own value.
      if (SUCCEEDED(options->GetOption(1, n, &value, &size))) target->SetOption(n, value, 0);
    }
    target->Release();
  }
  options->Release();
}

void ImportChoice::IdentifyDocument(const WCHAR *path, bool isPartner, Identity &identity, bool wantFilter,
                                    const GUID *wanted) const {
  IImportFilter *filter = nullptr;
  if (ChooseImportFilter(path, &filter, wanted) != S_OK) return;
  GetFilterTitle(filter, identity.title);
  if (IPersist *persist = Ask<IPersist>(filter, IID_IPersist)) {
    if (FAILED(persist->GetClassID(&identity.classId))) identity.classId = GUID_NULL;
    persist->Release();
  }
  filter->SetLanguages(static_cast<LCID>(identity.source), static_cast<LCID>(identity.target));
  void *p = nullptr;
  IUnknown *resolver = host && SUCCEEDED(host->QueryHostInterface(IID_IResolveLanguage, &p)) ? static_cast<IUnknown *>(p) : nullptr;
  IImportFilterPrefetch *prefetch = Ask<IImportFilterPrefetch>(filter, IID_IImportFilterPrefetch);
  bool stop = false;
  if (prefetch) {
    const LONG source = identity.source, target = identity.target;
    if (prefetch->Prefetch(isPartner ? kPrefetchPartner : kPrefetchDocument, path) == S_OK) {
      // Starts with the given languages, so a value GetLanguages leaves alone comes back
      // unchanged.
      LCID named[2] = {static_cast<LCID>(source), static_cast<LCID>(target)};
      const bool known = SUCCEEDED(filter->GetLanguages(resolver, &named[0], &named[1]));
      // If the filter names no languages and both were given, there is nothing to change or guess.
      if (known || source == -1 || target == -1) {
        const LONG fromFile[2] = {static_cast<LONG>(named[0]), static_cast<LONG>(named[1])};
        if (isPartner) {
          // A partner is the target-side file, so it can change only the target language; the
          // source stays as given, and nothing is guessed for it.
          if (Named(fromFile[1])) identity.target = fromFile[1];
        } else {
          if (Named(fromFile[0])) identity.source = fromFile[0];
          if (Named(fromFile[1])) identity.target = fromFile[1];
          // Guessing comes after the file's own languages and only fills what is still -1. A given
          // 0 is not guessed.
          if (identity.source == -1) identity.source = DetectLanguage(1, filter, resolver, path);
          if (identity.target == -1) identity.target = DetectLanguage(0, filter, resolver, path);
        }
      }
      // Compared with the values saved before the prefetch, so a guess that replaces -1 is logged
      // as well.
      if (identity.source != source) LogLanguageChange(true, source, identity.source);
      if (identity.target != target) LogLanguageChange(false, target, identity.target);
    } else {
      ReportPrefetchError(filter);
      // Shown to the user: the document goes on without its filter.
      stop = !noUserInterface && Answers(filter, IID_IErrorInfo);
    }
    prefetch->Release();
  } else if (resolver) {
    if (identity.source == -1) identity.source = DetectLanguage(1, filter, resolver, path);
    if (identity.target == -1) identity.target = DetectLanguage(0, filter, resolver, path);
  }
  Free(resolver);
  // After an error shown to the user the options are not copied either, but the title and class
  // found above stay in identity.
  if (!stop) CopyFilterOptions(filter);
  if (wantFilter && !stop) {
    // The reference from ChooseImportFilter passes to identity here; otherwise it is released
    // below.
    identity.filter = filter;
  } else {
    filter->Release();
  }
}

// Collects every filter that claims the file, weak claims of 1 included, in the enumerator's order
// and not by score. The list owns one reference to each filter, which ReleaseCandidates gives
// back.
UINT ImportChoice::CollectFilterCandidates(const WCHAR *path, std::vector<Candidate> &list) const {
  // A list used before still owns its filters, so they are released before it is filled again.
  ReleaseCandidates(list);
  if (!path || !*path) return 0;
  IEnumShareData *filters = Filters();
  if (!filters) return 0;
  while (IImportFilter *f = NextImportFilter(filters)) {
    Candidate c{f, GUID_NULL};
    if (ImportScore(f, path) == 0 || !Answers(f, IID_IPersist)) {
      f->Release();
      continue;
    }
    // If the filter cannot name its class, the entry stays in the list with GUID_NULL.
    ImportClassId(f, c.classId);
    try {
      list.push_back(c);
    } catch (const std::bad_alloc &) {
      // Only the filter that did not fit is released; those already listed stay and are counted.
      f->Release();
      break;
    }
  }
  filters->Release();
  return static_cast<UINT>(list.size());
}

// Emptying the list along with the releases makes a second call harmless.
void ImportChoice::ReleaseCandidates(std::vector<Candidate> &list) {
  for (Candidate &c : list) c.filter->Release();
  list.clear();
}
