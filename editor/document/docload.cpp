// Loading a document: its host, adding files with their filters, opening them, numbering
// their segments, languages and parsers, the host's file selection, the announcements.
#include <algorithm>
#include <cstring>
#include <string>
#include <interfaces/comments.h>
#include <interfaces/edithost.h>
#include <interfaces/editorsettings.h>
#include <interfaces/errorlist.h>
#include <interfaces/frame.h>
#include <interfaces/language.h>
#include <interfaces/logfile.h>
#include <interfaces/profile.h>
#include <win32/file.h>
#include <win32/module.h>
#include <win32/proppage.h>
#include <win32/user.h>
#include "automation/dispcall.h"
#include "dialogs/filedialog.h"
#include "document/document.h"
#include "helpers.h"
#include "objects/strings.h"
#include "texts.h"
#include "trace/trace.h"
#include "objects/ask.h"

namespace {
// Size in characters of the path buffers below. A path that doesn't fit is treated as a failed
// call, so PathKey and GetDocumentsFolder take their fallbacks.
constexpr ULONG kNameRoom = 1540;
constexpr ULONG kDetectSegments = 100;

// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing. Rebuild relies on this when it drops parsers that may never have been set.
template <class I>
void ReleaseOf(I *&p) {
  if (p) p->Release();
  p = nullptr;
}

// A folder of that name doesn't count as a file, and neither does an empty path or one whose
// attributes can't be read.
bool FileExists(const std::u16string &path) {
  if (path.empty()) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Only the first %s is replaced, by plain text substitution and not by printf, so percent signs
// inside a path reach the log unchanged. A null log is accepted, so callers needn't check whether
// the host has one.
void Write(ILogFile *log, DWORD level, const char16_t *format, const WCHAR *path) {
  if (!log) return;
  std::u16string line(format);
  size_t at = line.find(u"%s");
  if (at != std::u16string::npos) line.replace(at, 2, path ? path : u"");
  log->Write(level, line.data(), static_cast<LONG>(line.size()));
}

// Language votes of one side: each LCID of a detection counts once.
class CLanguageVotes {
 public:
  void Add(const LCID *lcids, ULONG n) {
    for (ULONG i = 0; i < n; ++i) votes.push_back({lcids[i], 1});
  }
  // The LCID with the most votes (the lowest among equal counts); 0 without votes.
  // *dominant: whether any language has votes.
  LCID Best(bool *dominant) {
    // Sorting brings equal LCIDs together, so one pass can merge them by looking at the last
    // merged entry alone. Votes 1033, 1031, 1033 become 1031 with 1 and 1033 with 2, and 1033
    // wins.
    std::sort(votes.begin(), votes.end(), [](const VOTE &a, const VOTE &b) { return a.lcid < b.lcid; });
    std::vector<VOTE> merged;
    for (const VOTE &v : votes) {
      if (!merged.empty() && merged.back().lcid == v.lcid)
        merged.back().count += v.count;
      else
        merged.push_back(v);
    }
    LCID best = 0;
    ULONG most = 0;
    // The comparison is strict and the entries ascend, so with equal counts the lower LCID, met
    // first, stays.
    for (const VOTE &v : merged)
      if (v.count > most) {
        most = v.count;
        best = v.lcid;
      }
    *dominant = most > 0;
    return best;
  }

 private:
  struct VOTE {
    LCID lcid;
    ULONG count;
  };
  std::vector<VOTE> votes;
};
}  // namespace

void iDocument::WriteLog(ILogFile *log, DWORD level, const char16_t *format, const WCHAR *path) {
  Write(log, level, format, path);
}

// ---- host ----

HRESULT iDocument::SetHost(IUnknown *fresh) {
  if (fresh == host) return S_OK;
  // The groups are withdrawn while host still names the old host, and offered again only once the
  // new one is in place. The new reference is taken before the old one is released. A null host
  // stops after the withdrawal.
  WithdrawGroups();
  if (fresh) fresh->AddRef();
  IUnknown *old = host;
  host = fresh;
  if (old) old->Release();
  if (!host) return S_OK;
  OfferGroups();
  // The module list is built by the first host that yields a binaries folder and then kept, so a
  // later host doesn't change it. While it is null, AddFile finds no filter and GetOpenFilter
  // offers just the general entry.
  if (!modules) {
    WCHAR folder[516] = {};
    IProfileW *profile = HostService<IProfileW>(IID_IProfileW);
    GetBinariesFolder(profile, folder, 516);
    ReleaseOf(profile);
    if (folder[0]) ScanFolder(folder, &modules);
  }
  if (IEditorSettings *settings = HostService<IEditorSettings>(IID_IEditorSettings)) {
    LONG value = 0;
    // Bit 1 of options follows the setting only when it could be read; otherwise it keeps its
    // previous value.
    if (settings->GetValueByNumber(5, &value) == S_OK) {
      if (value)
        options |= 1;
      else
        options &= ~1u;
    }
    settings->Release();
  }
  return S_OK;
}

// ---- adding and opening files ----

namespace {
// One spelling of a path: the full path name, with '/' for every separator.
std::u16string PathKey(const WCHAR *path) {
  std::u16string key;
  WCHAR buffer[kNameRoom];
  // The call returns 0 on failure and the needed size when the buffer is too small, so both cases
  // fall to the path as given. A relative path is completed from the current directory at this
  // moment. With a fitting buffer, C:\docs\a.rtf gives the key C:/docs/a.rtf.
  DWORD n = GetFullPathNameW(path, kNameRoom, buffer, nullptr);
  if (n > 0 && n < kNameRoom) {
    key.assign(buffer, n);
  } else {
    key = path;
  }
  for (char16_t &c : key)
    if (c == u'\\') c = u'/';
  return key;
}
}  // namespace

// Returns the index in files, or -1 for a null, empty or unknown path. Building the key allocates
// and may throw, which is why the callers that add files wrap this in a try block.
int iDocument::FindFile(const WCHAR *source) const {
  if (!source || !*source) return -1;
  const std::u16string key = PathKey(source);
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i].source == source || files[i].key == key) return static_cast<int>(i);
  return -1;
}

LONG iDocument::EditCount() const {
  LONG total = 0;
  for (const DOCUMENT_FILE &file : files) total += file.edits;
  return total;
}

// S_OK doesn't tell whether a file was added, since a path already present also returns it. A
// caller that needs to know compares the file count before and after, as LoadFiles does.
HRESULT iDocument::AddFile(const WCHAR *source, const WCHAR *target, const GUID *requested) {
  // The file is there already (a project naming it twice, a script loading it again): a
  // second filter over it would save into its temporary file at the same time as the first.
  try {
    if (FindFile(source) >= 0) return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  IUnknown *filter = nullptr;
  if (source && *source && modules)
    ChooseImportFilter(modules, source, target, requested, IID_IUnknown, reinterpret_cast<void **>(&filter));
  if (!filter) {
    ILogFile *log = HostService<ILogFile>(IID_ILogFile);
    Write(log, kLogError, u"import filter not found (%s)", source);
    ReleaseOf(log);
    return E_FAIL;
  }
  // The table takes its own reference to the filter, so the one from ChooseImportFilter is
  // released here whether or not the add succeeded.
  HRESULT hr = AddFileWithFilter(source, target, requested, filter);
  filter->Release();
  return hr;
}

HRESULT iDocument::AddFileWithFilter(const WCHAR *source, const WCHAR *target, const GUID *requested,
                                     IUnknown *filter) {
  if (!source || !*source || !filter) return E_INVALIDARG;
  try {
    if (FindFile(source) >= 0) return S_OK;
    DOCUMENT_FILE record;
    record.source = source;
    record.key = PathKey(source);
    record.target = target ? target : u"";
    record.flags = DOCFILE_CHECKED;
    record.filter = filter;
    if (requested) record.requested = *requested;
    // The new file gets an empty segment range at the end of the last one. It has no segments of
    // its own until Rebuild has asked the filter for its count.
    UINT end = files.empty() ? 0 : files.back().end;
    record.first = record.end = end;
    lock.Lock();
    try {
      // Room grows by 32 records at a time, and both the growth and the append happen under the
      // lock because growing moves the existing records.
      if (files.size() == files.capacity()) files.reserve(files.size() + 32);
      files.push_back(std::move(record));
    } catch (...) {
      // The lock has to be given back by hand before the exception goes on to the outer handler,
      // which turns it into E_OUTOFMEMORY.
      lock.Unlock();
      throw;
    }
    lock.Unlock();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // Counted only after the record is in the table, so the early returns above leave the caller's
  // reference count as it was. The host is then passed on before anything opens the filter.
  filter->AddRef();
  if (IHostDepends *depends = Ask<IHostDepends>(filter, IID_IHostDepends)) {
    depends->SetHost(host);
    depends->Release();
  }
  return S_OK;
}

HRESULT iDocument::OpenImportFile(IUnknown *object, const WCHAR *source, const WCHAR *target, ILogFile *log) {
  IImportFilter *filter = nullptr;
  HRESULT hr = object ? object->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter)) : E_POINTER;
  if (FAILED(hr) || !filter) return FAILED(hr) ? hr : E_NOINTERFACE;
  // The target decides the way of opening: if it exists on disk, the filter gets both files
  // through its pair interface. A target that is named but not there leads to the source being
  // opened alone.
  if (target && *target && FileExists(target)) {
    IImportFilterPair *pair = nullptr;
    hr = filter->QueryInterface(IID_IImportFilterPair, reinterpret_cast<void **>(&pair));
    if (SUCCEEDED(hr) && pair) {
      hr = pair->OpenPair(source, target, nullptr);
      pair->Release();
      if (SUCCEEDED(hr)) {
        Write(log, kLogInfo, u"load-success-AS: %s", source);
        Write(log, kLogInfo, u"load-success-ZS: %s", target);
      }
    } else if (SUCCEEDED(hr)) {
      hr = E_NOINTERFACE;
    }
  } else {
    hr = filter->Open(source, nullptr);
    Write(log, SUCCEEDED(hr) ? kLogInfo : kLogError, SUCCEEDED(hr) ? u"load-success %s" : u"load-failed %s",
          source);
  }
  filter->Release();
  return hr;
}

int iDocument::OpenFiles() {
  ILogFile *log = HostService<ILogFile>(IID_ILogFile);
  int result = 0;
  for (DOCUMENT_FILE &file : files) {
    // A file opened by an earlier load keeps its filter's state: its unsaved edits stay.
    if (file.opened) continue;
    // Set before the attempt, so a file that fails to open is not tried again by a later load. One
    // failure makes the result 1, but the remaining files are still opened.
    file.opened = true;
    file.edits = 0;
    if (FAILED(OpenImportFile(file.filter, file.source.c_str(), file.target.c_str(), log))) result = 1;
  }
  ReleaseOf(log);
  return result;
}

void iDocument::OpenCommentFiles() {
  ICommentFiles *comments = HostService<ICommentFiles>(IID_ICommentFiles);
  if (!comments) return;
  // The side files are read afresh, unless comments typed since their last save would go
  // with them: the store is the program's one (the error list's and the reports' too), and
  // a file it holds already answers with its index.
  if (comments->IsModified() == S_FALSE) comments->CloseAll();
  for (DOCUMENT_FILE &file : files) {
    ULONG index = 0;
    file.hasCommentFile = SUCCEEDED(comments->OpenFile(file.source.c_str(), &index));
    file.commentFile = index;
  }
  comments->Release();
}

// The order matters: files are added, then opened, then their comment files, and Rebuild comes
// last because it asks the opened filters for segments and languages. The result is that of
// OpenFiles, 0 or 1; a source for which no filter was found is logged by AddFile but doesn't
// change it.
int iDocument::LoadFiles(const WCHAR *const *sources, UINT n, const WCHAR *const *targets, UINT m) {
  CStopwatch watch;
  watch.Start();
  IDispatch *project = nullptr;
  if (IUnknown *editHost = HostService<IUnknown>(IID_IQVEditHost)) {
    CDispProperty settings;
    settings.ConstructFromUnknown(editHost, u"DlgProjectSettings");
    if (settings.IsBound()) settings.QueryResult(IID_IDispatch, reinterpret_cast<void **>(&project));
    editHost->Release();
  }
  for (UINT i = 0; i < n; ++i) {
    // The target list may be shorter than the source list or missing. With three sources and one
    // target, the second and third file get an empty target.
    const WCHAR *target = i < m && targets && targets[i] ? targets[i] : u"";
    GUID requested{};
    if (project && sources[i]) {
      CDispCall call;
      call.ConstructFromUnknown(project, u"ImportPlugin");
      String name;
      // The project's answer counts only if it parses as a class id; otherwise the request is
      // reset, as if the project had named no plugin.
      if (call.IsValid() && SUCCEEDED(call.AddString(sources[i]).CallString(name)) &&
          FAILED(CLSIDFromString(name.Text(), &requested)))
        requested = GUID{};
    }
    // Taken before the add, because an unchanged count is the sign that the path was already
    // loaded. After a real add the new file is the last one, which is why its index below is the
    // size less one.
    const size_t before = files.size();
    // A path already loaded keeps its file (and the languages it has).
    if (FAILED(AddFile(sources[i], target, &requested)) || files.size() == before) continue;
    if (project && sources[i]) {
      // The target language is the project's entry of the target file (the source's for
      // a bilingual file).
      LCID languages[2] = {0, 0};
      const WCHAR *const names[2] = {u"SourceLCID", u"TargetLCID"};
      for (int side = 0; side < 2; ++side) {
        CDispCall call;
        call.ConstructFromUnknown(project, names[side]);
        UINT value = 0;
        if (call.IsValid() && SUCCEEDED(call.AddString(side == 1 && *target ? target : sources[i]).CallUInt(&value)))
          languages[side] = value;
      }
      SetProjectLanguages(static_cast<UINT>(files.size() - 1), languages[0], languages[1]);
    }
  }
  ReleaseOf(project);
  // Each file counts its edits from its own load: the files opened now start at 0, the
  // earlier ones keep theirs.
  int result = OpenFiles();
  OpenCommentFiles();
  Rebuild();
  if (IFrameStatus *status = HostService<IFrameStatus>(IID_IFrameStatus)) {
    std::u16string text = EditorText(270);
    if (text.empty()) text = u"{1} file(s) in {2} ms";
    std::u16string count, ms;
    for (char c : std::to_string(files.size())) count += static_cast<char16_t>(c);
    for (char c : std::to_string(static_cast<long long>(watch.ElapsedMs()))) ms += static_cast<char16_t>(c);
    // Each placeholder is replaced where it stands, so a translated text may order them freely or
    // leave one out. Three files in 120 ms give "3 file(s) in 120 ms" with the built-in text.
    size_t at = text.find(u"{1}");
    if (at != std::u16string::npos) text.replace(at, 3, count);
    at = text.find(u"{2}");
    if (at != std::u16string::npos) text.replace(at, 3, ms);
    const WCHAR *caption = EditorText(269);
    status->SetPaneText(caption && *caption ? caption : u"Load", text.c_str());
    status->Release();
  }
  return result;
}

// Only stores the two languages. They take effect at the next Rebuild, and there only if the
// file's filter names no language itself.
void iDocument::SetProjectLanguages(UINT file, LCID source, LCID target) {
  if (file >= files.size()) return;
  files[file].projectSource = source;
  files[file].projectTarget = target;
}

int iDocument::LoadFromHost() {
  IQVEditHost *editHost = HostService<IQVEditHost>(IID_IQVEditHost);
  if (!editHost) return 1;
  IQVEditHostFilePairs *pairs = Ask<IQVEditHostFilePairs>(editHost, IID_IQVEditHostFilePairs);
  std::vector<std::u16string> names, targets;
  WCHAR buffer[kNameRoom];
  // S_FALSE skips an index and any other result but S_OK ends the list. The upper bound stops the
  // loop for a host that never reports an end.
  for (LONG i = 0; i < 100000; ++i) {
    ULONG length = kNameRoom;
    buffer[0] = 0;
    HRESULT hr = editHost->GetImportFile(i, buffer, &length);
    if (hr == S_FALSE) continue;
    if (hr != S_OK) break;
    names.emplace_back(buffer, std::min<ULONG>(length, kNameRoom));
    std::u16string target;
    if (pairs) {
      length = kNameRoom;
      buffer[0] = 0;
      // The pair is asked for by the host's index i, not by the position in names, since skipped
      // indexes make the two differ. A target is pushed for every name, empty if there is none, so
      // both lists stay parallel.
      if (pairs->GetFilePair(i, buffer, &length) == S_OK) target.assign(buffer, std::min<ULONG>(length, kNameRoom));
    }
    targets.push_back(target);
  }
  ReleaseOf(pairs);
  editHost->Release();
  // Lengths may count a closing zero: paths end at their first zero.
  for (auto *list : {&names, &targets})
    for (std::u16string &s : *list) s.resize(std::char_traits<char16_t>::length(s.c_str()));
  if (names.empty()) return 1;
  // These are pointers into the strings of names and targets, so neither list may change until
  // LoadFiles has returned.
  std::vector<const WCHAR *> sources, pairsOut;
  for (size_t i = 0; i < names.size(); ++i) {
    sources.push_back(names[i].c_str());
    pairsOut.push_back(targets[i].c_str());
  }
  LoadFiles(sources.data(), static_cast<UINT>(sources.size()), pairsOut.data(), static_cast<UINT>(pairsOut.size()));
  return 0;
}

// The host's settings page comes first. If there is none, or its Activate returns something other
// than 0 or 1, the user picks the files in a dialog instead.
HRESULT iDocument::Open(HWND owner) {
  if (IUnknown *editHost = HostService<IUnknown>(IID_IQVEditHost)) {
    IEditHostSettings *settings = Ask<IEditHostSettings>(editHost, IID_IEditHostSettings);
    editHost->Release();
    IPropertyPage *page = nullptr;
    if (settings && FAILED(settings->GetSettingsObject(IID_IPropertyPage, reinterpret_cast<void **>(&page))))
      page = nullptr;
    ReleaseOf(settings);
    if (page) {
      RECT rect{};
      if (owner) GetWindowRect(owner, &rect);
      HRESULT hr = page->Activate(owner, &rect, TRUE);
      page->Release();
      // LoadFromHost returns 0 or 1, which as an HRESULT are S_OK and S_FALSE. Both pass
      // SUCCEEDED, so a caller must compare with S_OK to learn that the host named no files.
      if (hr == 0 || hr == 1) return LoadFromHost();
    }
  }
  try {
    CFileOpen dialog(static_cast<IUnknown *>(static_cast<IHostDepends *>(this)));
    dialog.SetOwner(owner);
    dialog.SetMultiSelect(true);
    std::u16string filter = GetOpenFilter();
    dialog.SetFilter(filter.c_str());
    std::u16string folder = GetDocumentsFolder();
    dialog.SetInitialFolder(folder.c_str());
    if (dialog.DoModal() != 1) return E_FAIL;
    std::vector<std::u16string> chosen;
    for (int i = 0; i < dialog.GetCount(); ++i) {
      std::u16string path = dialog.GetSelectedFile(i);
      if (path.empty()) break;
      chosen.push_back(std::move(path));
    }
    // Collected only once chosen is complete: a growing vector moves its strings, and pointers
    // taken earlier could dangle.
    std::vector<const WCHAR *> paths;
    for (const std::u16string &path : chosen) paths.push_back(path.c_str());
    return LoadFiles(paths.data(), static_cast<UINT>(paths.size()), nullptr, 0);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ---- numbering, languages and parsers ----

void iDocument::DetectLanguages(IImportFilter *filter, ULONG count, IUnknown *language, LCID *source,
                                LCID *target) {
  *source = *target = 0;
  ITextLanguage *detector = Ask<ITextLanguage>(language, IID_ITextLanguage);
  if (!detector) return;
  // The texts of each side are joined, with a line break after every segment so that the last word
  // of one doesn't run into the first of the next. The detector then judges each side as a whole.
  std::u16string texts[2];
  for (ULONG i = 0; i < std::min(count, kDetectSegments); ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sm = nullptr, *tm = nullptr;
    HRESULT hr = filter->GetSegment(i, allocator, &s, &sm, &t, &tm);
    if (hr == S_OK) {
      if (s) texts[0] += s;
      texts[0] += u"\r\n";
      if (t) texts[1] += t;
      texts[1] += u"\r\n";
    }
    // Freed whatever the call returned, since a filter may have filled some of the four blocks
    // before it failed. This has to come before the loop is left.
    for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sm),
                        static_cast<void *>(tm)})
      if (block) allocator->Free(block);
    if (hr != S_OK) break;
  }
  LCID *results[2] = {source, target};
  for (int side = 0; side < 2; ++side) {
    LCID *lcids = nullptr;
    ULONG n = 0;
    CLanguageVotes votes;
    if (SUCCEEDED(detector->TextToLCID(texts[side].data(), static_cast<ULONG>(texts[side].size()), allocator, &lcids,
                                       &n)) &&
        lcids)
      votes.Add(lcids, n);
    if (lcids) allocator->Free(lcids);
    bool dominant = false;
    LCID best = votes.Best(&dominant);
    *results[side] = dominant ? best : 0;
  }
  detector->Release();
}

void iDocument::Rebuild() {
  IUnknown *language = HostService<IUnknown>(IID_IResolveLanguage);
  // What the filters report is gathered first; the file table and the rows then change
  // in one step under the document lock, so a layout worker never sees them half-built.
  struct SETTLED {
    UINT first, end;
    LCID source, target;
    bool known;
  };
  std::vector<SETTLED> settled(files.size());
  // One parser for each language, shared by the files that use it. Entries are first made with a
  // null parser and filled after all files have been asked, so ten files in one language create it
  // once.
  std::vector<std::pair<LCID, IParseTable *>> parsers;  // sorted by LCID
  auto enter = [&parsers](LCID lcid) {
    auto it = std::lower_bound(parsers.begin(), parsers.end(), lcid,
                               [](const std::pair<LCID, IParseTable *> &p, LCID l) { return p.first < l; });
    if (it == parsers.end() || it->first != lcid) parsers.insert(it, {lcid, nullptr});
  };
  UINT total = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    SETTLED &s = settled[i];
    s = SETTLED{total, total, 0, 0, false};
    IImportFilter *filter = Ask<IImportFilter>(files[i].filter, IID_IImportFilter);
    if (!filter) continue;
    ULONG count = 0;
    if (FAILED(filter->GetSegmentCount(&count))) count = 0;
    // Segment numbers run on through all files, with end exclusive. Files of 10, 0 and 5 segments
    // get the ranges 0 to 10, 10 to 10 and 10 to 15.
    total += count;
    s.end = total;
    filter->SetLanguages(0, 0);
    LCID source = 0, target = 0;
    // One named side is enough to take the filter's answer, and the other then stays 0. Only when
    // both are 0 do the project's languages and then the detection get their turn.
    if (SUCCEEDED(filter->GetLanguages(language, &source, &target)) && (source || target)) {
      s.known = true;
    } else if (files[i].projectSource || files[i].projectTarget) {
      // A format that names no languages (RTF, plain text): the project's, before a guess.
      source = files[i].projectSource;
      target = files[i].projectTarget;
      s.known = true;
    } else {
      source = target = 0;
      DetectLanguages(filter, count, language, &source, &target);
      s.known = source || target;
    }
    s.source = source;
    s.target = target;
    if (s.known) {
      enter(source);
      enter(target);
    }
    filter->Release();
  }
  if (IInitParser *init = Ask<IInitParser>(language, IID_IInitParser)) {
    for (auto &entry : parsers) {
      IParseTable *parser = nullptr;
      if (SUCCEEDED(init->CreateParser(entry.first, nullptr, &parser)) && parser) {
        ReleaseOf(entry.second);
        entry.second = parser;
      }
    }
    init->Release();
  }
  // Hands out a new reference for each file, or null if the language has no entry or its parser
  // couldn't be created. The list's own references are released after the table is filled.
  auto parserOf = [&parsers](LCID lcid) -> IParseTable * {
    auto it = std::lower_bound(parsers.begin(), parsers.end(), lcid,
                               [](const std::pair<LCID, IParseTable *> &p, LCID l) { return p.first < l; });
    IParseTable *parser = it != parsers.end() && it->first == lcid ? it->second : nullptr;
    if (parser) parser->AddRef();
    return parser;
  };

  lock.Lock();
  for (size_t i = 0; i < files.size(); ++i) {
    DOCUMENT_FILE &file = files[i];
    // The parsers of the previous Rebuild are released first, so repeated calls don't pile up
    // references.
    ReleaseOf(file.sourceParser);
    ReleaseOf(file.targetParser);
    file.first = settled[i].first;
    file.end = settled[i].end;
    file.sourceLanguage = settled[i].source;
    file.targetLanguage = settled[i].target;
    if (settled[i].known) {
      file.sourceParser = parserOf(file.sourceLanguage);
      file.targetParser = parserOf(file.targetLanguage);
    }
  }
  // An exception must not pass the Unlock below. If the rows can't be built, the document is left
  // with none, while the file table already has its new ranges.
  try {
    ResetRows();
  } catch (...) {
    rows.clear();
  }
  lock.Unlock();
  for (auto &entry : parsers) ReleaseOf(entry.second);
  ReleaseOf(language);

  MarkHitRows();
  // The groups again: the filter counts the Files group's items when it is added.
  WithdrawGroups();
  OfferGroups();
  // Bit 1 is set by AnnounceFiles, so loads before that call stay silent and later ones broadcast
  // the file list themselves.
  if (announce & 1) BroadcastFiles();
  ApplyFileSelection();
}

void iDocument::ApplyFileSelection() {
  IQVEditHost *editHost = HostService<IQVEditHost>(IID_IQVEditHost);
  if (!editHost) return;
  IFileFilter *selection = nullptr;
  if (IHostDepends *chain = Ask<IHostDepends>(editHost, IID_IHostDepends)) {
    chain->QueryHostInterface(IID_IFileFilter, reinterpret_cast<void **>(&selection));
    chain->Release();
  }
  editHost->Release();
  if (!selection) return;
  ULONG count = 0;
  if (FAILED(selection->GetFileCount(&count))) count = 0;
  // Marks the files the host's selection mentions. Those it leaves out are treated differently
  // below, depending on whether the host unchecked anything.
  std::vector<char> named(files.size(), 0);
  bool anyUnchecked = false, anySet = false;
  for (ULONG k = 0; k < count && k < 100000; ++k) {
    WCHAR *path = nullptr;
    ULONG length = 0;
    if (selection->GetFileName(k, allocator, &path, &length) != S_OK || !path) continue;
    ULONG state = 0;
    bool read = selection->GetFileChecked(k, 0, &state) == S_OK;
    for (size_t i = 0; read && i < files.size(); ++i) {
      if (files[i].source != path) continue;
      named[i] = 1;
      CheckFile(static_cast<UINT>(i), state != 0);
      anySet = true;
      if (!state) anyUnchecked = true;
    }
    allocator->Free(path);
  }
  selection->Release();
  // An unchecked file makes the selection a complete one. With files A, B and C, the host naming A
  // as checked and B as unchecked also unchecks C; if A and B are both checked, C keeps its state.
  if (anyUnchecked)
    for (size_t i = 0; i < files.size(); ++i)
      if (!named[i]) CheckFile(static_cast<UINT>(i), false);
  if (anySet) {
    // The rows follow the host's current segment filter with the files as now checked.
    // (Without one there is nothing to apply: a reset would check every file again.)
    if (ISegmentFilter *filter = HostService<ISegmentFilter>(IID_ISegmentFilter)) {
      SetFilter(filter);
      filter->Release();
    }
    DWORD keepCaret = 0;
    Broadcast(EDITEVENT_ROWSCHANGED, &keepCaret);
  }
}

// ---- announcements ----

void iDocument::BroadcastFiles() {
  try {
    // The path pointers belong to the file table and the array to this function, so the event's
    // data is valid only during the broadcast.
    std::vector<const WCHAR *> paths;
    for (const DOCUMENT_FILE &file : files) paths.push_back(file.source.c_str());
    EDITEVENT_FILES data{Site(), paths.size(), paths.data()};
    Broadcast(EDITEVENT_FILESLOADED, &data);
  } catch (...) {
  }
}

void iDocument::AnnounceFiles() {
  // Set even if the host has no broadcaster yet, so a later Rebuild will announce its files.
  announce |= 1;
  IEditorBroadcast *broadcast = HostService<IEditorBroadcast>(IID_IEditorBroadcast);
  if (!broadcast) return;
  broadcast->Release();
  BroadcastFiles();
  WCHAR *name = nullptr, *title = nullptr;
  if (IEditProjectInfo *info = HostService<IEditProjectInfo>(IID_IEditProjectInfo)) {
    if (FAILED(info->GetProjectInfo(allocator, &name, &title))) name = title = nullptr;
    info->Release();
  }
  try {
    // A project with a name is announced by that name and its title, otherwise the source paths
    // stand in with an empty title. The strings from the host are freed only after the broadcast,
    // because the event's data points to them.
    if (name && *name) {
      const WCHAR *names[1] = {name};
      EDITEVENT_PROJECT data{Site(), title ? title : u"", 1, names};
      Broadcast(EDITEVENT_PROJECTINFO, &data);
    } else {
      std::vector<const WCHAR *> paths;
      for (const DOCUMENT_FILE &file : files) paths.push_back(file.source.c_str());
      EDITEVENT_PROJECT data{Site(), u"", paths.size(), paths.data()};
      Broadcast(EDITEVENT_PROJECTINFO, &data);
    }
  } catch (...) {
  }
  if (name) allocator->Free(name);
  if (title) allocator->Free(title);
}

std::u16string iDocument::GetOpenFilter() {
  if (!modules) return u"*|*.*||";
  std::u16string text;
  for (UINT i = 0; i < modules->Count(); ++i) {
    IImportFilter *filter = nullptr;
    if (FAILED(CreateInstance(modules, i, IID_IImportFilter, reinterpret_cast<void **>(&filter))) || !filter) continue;
    WCHAR *part = nullptr;
    ULONG length = 0;
    LONG unused = 0;
    if (SUCCEEDED(filter->GetFileFilter(allocator, &part, &length, &unused)) && part) {
      // A length of -1 means the text ends at its first zero. Otherwise the text may hold zeros as
      // separators, and each becomes the bar the dialog's filter uses.
      if (length == static_cast<ULONG>(-1)) length = static_cast<ULONG>(StrLenW(part));
      for (ULONG k = 0; k < length; ++k) text += part[k] ? part[k] : u'|';
      // A double bar ends the whole filter list, so one bar is removed here to let the next
      // module's entries follow. The closing pair is added once at the end.
      if (text.size() >= 2 && text.compare(text.size() - 2, 2, u"||") == 0) text.pop_back();
    }
    if (part) allocator->Free(part);
    filter->Release();
  }
  return text + u"||";
}

std::u16string iDocument::GetDocumentsFolder() {
  WCHAR buffer[kNameRoom] = {};
  if (IProfileW *profile = HostService<IProfileW>(IID_IProfileW)) {
    ULONG size = kNameRoom;
    HRESULT hr = profile->GetPath(u"Documents", buffer, &size);
    profile->Release();
    if (SUCCEEDED(hr) && buffer[0]) return std::u16string(buffer, std::char_traits<char16_t>::length(buffer));
  }
  DWORD n = GetModuleFileNameW(nullptr, buffer, kNameRoom);
  // A return value equal to the buffer size means the program's path was cut off, and no folder is
  // better than a wrong one. Otherwise the part before the last separator is used: C:\app\edit.exe
  // gives C:\app.
  if (n == 0 || n >= kNameRoom) return u"";
  std::u16string path(buffer, n);
  size_t cut = path.find_last_of(u"/\\");
  return cut == std::u16string::npos ? u"" : path.substr(0, cut);
}

// The copy shares the module list and the host but gets filters of its own, chosen again from each
// path and requested plugin. Its files are not opened here and their segment ranges are empty, and
// unsaved edits don't come along. A file that can't be added is left out, and the result is still
// S_OK.
HRESULT iDocument::Clone(iDocument **out) {
  HRESULT hr = CreateDocument(out, modules);
  if (FAILED(hr)) return hr;
  (*out)->SetHost(host);
  for (const DOCUMENT_FILE &file : files) {
    if (SUCCEEDED((*out)->AddFile(file.source.c_str(), file.target.c_str(), &file.requested)))
      (*out)->SetProjectLanguages((*out)->FileCount() - 1, file.projectSource, file.projectTarget);
  }
  return S_OK;
}
