// The omission learner: the plug-in object, the selection file in effect for the
// completeness check, the error texts it hands over, and the page's settings.
#include "plugin.h"

#include <string>
#include <win32/file.h>
#include <interfaces/profile.h>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "tldata.h"
#include <interfaces/logfile.h>
#include "format/printparam.h"
#include "trace/logwrite.h"
#include "objects/decimaltext.h"

// The texts are built at the first call, so they can be used whatever the order in which static
// objects are set up. All callers share this one object and its language.
bMultiLangModule &OmissionLearnTexts() {
  static bMultiLangModule texts;
  return texts;
}

namespace {
// False for a null or empty path, for one whose attributes cannot be read and for a folder.
bool NamesFile(const WCHAR *path) {
  if (!path || !*path) return false;
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The global file in the user's own temporary folder (private to the user): the start
// value and the place when the profile names no word-list folder.
std::u16string TemporaryGlobalPath() {
  WCHAR folder[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  // GetTempPathW answers 0 on failure and the needed size when the buffer is too small. Both leave
  // the folder empty, and the result is the bare file name.
  std::u16string path(folder, n > 0 && n < MAX_PATH ? n : 0);
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  return path + iQVPlugIn::kGlobalName;
}
}  // namespace

// Reads a number as far as it goes: " -15x" gives -15, while null, an empty text or "x" gives 0.
int ParseDecimalText(const WCHAR *text) {
  if (!text) return 0;
  while (*text == u' ' || (*text >= u'\t' && *text <= u'\r')) ++text;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  long long value = 0;
  // The loop ends once the limit is reached, so the 64-bit value cannot overflow: "99999999999"
  // stops after ten digits at 9999999999 and is cut to 2147483647. The lowest result is
  // -2147483647.
  for (; *text >= u'0' && *text <= u'9' && value < 0x7FFFFFFF; ++text) value = value * 10 + (*text - u'0');
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return static_cast<int>(negative ? -value : value);
}

iQVPlugIn::iQVPlugIn() : biPropertyPage(u"qvomittedlearn") {
  LinkMessageMap(map_, entries_);
  // The global path has a usable start value even when OnLoadValues finds no profile to build
  // another from.
  SetGlobalPath(TemporaryGlobalPath().c_str());
}

// The lists are reached through static calls and are not members, so they do not go away with the
// object by themselves.
iQVPlugIn::~iQVPlugIn() { CTLData::Destroy(); }

HRESULT iQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  // Each interface has its own part of the object, so the cast must come before the pointer is
  // stored as void. IID_IUnknown is answered with the same part every time, as COM requires for
  // comparing identities.
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    part = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_ILearnPlugins))
    part = static_cast<ILearnPlugins *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    part = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IOmittedTranslationLearning))
    part = static_cast<IOmittedTranslationLearning *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    part = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IWindow))
    part = static_cast<IWindow *>(this);
  else if (IsEqualGuid(riid, IID_IOleWindow))
    part = static_cast<IOleWindow *>(this);
  if (!part) return E_NOINTERFACE;
  *ppv = part;
  AddRef();
  return S_OK;
}

// ---- IPlugIn ----

HRESULT iQVPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    biPropertyPage::SetHost(newHost);
    // The base has to take the host first, because Host() is asked here. Without a host, a profile
    // or a readable value the language stays as it was, and the answer is still S_OK.
    if (Host()) {
      IProfileW *profile = nullptr;
      if (SUCCEEDED(Host()->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile) {
        DWORD language = 0;
        if (SUCCEEDED(profile->GetValue(4, &language, sizeof language))) SetLanguage(LANGID(language));
        profile->Release();
      }
    }
    return S_OK;
  });
}

HRESULT iQVPlugIn::SetLanguage(LANGID language) {
  return Guarded([&] {
    OmissionLearnTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

HRESULT iQVPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVOmissionLearn;
  return S_OK;
}

// ---- INode ----

HRESULT iQVPlugIn::GetRoot(INode **node) {
  if (!node) return E_POINTER;
  *node = static_cast<INode *>(this);
  // The object is the root of its own tree. The caller gets a reference and has to release it.
  AddRef();
  return S_OK;
}

namespace {
// For a tree of one node: there is no parent or sibling, and the caller's pointer is cleared.
HRESULT NoRelative(INode **node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  return E_NOINTERFACE;
}
}  // namespace

HRESULT iQVPlugIn::GetParent(INode **node) { return NoRelative(node); }
HRESULT iQVPlugIn::GetNext(INode **node) { return NoRelative(node); }
HRESULT iQVPlugIn::GetPrevious(INode **node) { return NoRelative(node); }
HRESULT iQVPlugIn::GetFirstChild(INode **node) { return node ? E_NOTIMPL : E_POINTER; }
HRESULT iQVPlugIn::RemoveNext(INode **node) { return node ? E_NOTIMPL : E_POINTER; }
HRESULT iQVPlugIn::RemoveChildren(INode **node) { return node ? E_NOTIMPL : E_POINTER; }
HRESULT iQVPlugIn::AddChild(INode *node) { return node ? E_NOTIMPL : E_POINTER; }
HRESULT iQVPlugIn::AddNext(INode *node) { return node ? E_NOTIMPL : E_POINTER; }

HRESULT iQVPlugIn::Walk(INodeWalk *walker) {
  if (!walker) return E_POINTER;
  // Leave is called only when Enter answered S_OK; any other answer just ends the walk and is not
  // passed on.
  if (walker->Enter(static_cast<INode *>(this)) == S_OK) walker->Leave(static_cast<INode *>(this));
  return S_OK;
}

// ---- IOmittedTranslationLearning ----

HRESULT iQVPlugIn::GetSelectionFile(const WCHAR **path) {
  // The caller gets a pointer into the object, not a copy. It must not be freed, and the text
  // behind it changes when that path is set again.
  if (!path) return E_POINTER;
  *path = IsGlobal() ? globalPath : projectPath;
  return S_OK;
}

HRESULT iQVPlugIn::SetErrorTexts(const QV_STRING_ARRAY *texts) {
  if (!texts) return E_POINTER;
  // A null array is accepted when the count is 0; this clears the texts.
  if (texts->count && !texts->strings) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The copy is completed before it replaces the stored texts, so running out of memory on the
    // way leaves those untouched. A null string counts as an empty one.
    std::vector<std::u16string> copy;
    copy.reserve(texts->count);
    for (uint32_t i = 0; i < texts->count; ++i) copy.emplace_back(texts->strings[i] ? texts->strings[i] : u"");
    CTLData::SetErrorTexts(std::move(copy));
    return S_OK;
  });
}

// ---- the halves and their files ----

void iQVPlugIn::SetGlobalPath(const WCHAR *path) {
  // Null empties the path, and one too long for the buffer is cut; the last unit is always the
  // terminator.
  WcsCopyLimit(globalPath, path ? path : u"", kPathRoom);
  globalPath[kPathRoom - 1] = 0;
}

void iQVPlugIn::SetProjectPath(const WCHAR *path) {
  WcsCopyLimit(projectPath, path ? path : u"", kPathRoom);
  projectPath[kPathRoom - 1] = 0;
}

void iQVPlugIn::LoadSelection(bool global) {
  const WCHAR *path = global ? globalPath : projectPath;
  unread[global] = edited[global] = false;
  // A path that names no file is no problem: nothing is read, both flags stay false, and a later
  // save may create the file. The callers empty the half beforehand.
  if (!NamesFile(path) || CTLData::ReadFile(path)) return;
  unread[global] = true;
  ReportFileProblem(3, u"The selection file {1} could not be read whole; it is not written until its lists are changed.",
                    path);
}

bool iQVPlugIn::SaveSelection(bool global) {
  const WCHAR *path = global ? globalPath : projectPath;
  // Without a path nothing is written, yet the answer is true, so a missing project file does not
  // block the change of halves.
  if (!*path) return true;
  // The lists of a file not read whole hold less than the file: only the user's own change
  // of them is written over it.
  if (unread[global] && !edited[global]) return true;
  if (!CTLData::SaveFile(path, global)) {
    ReportFileProblem(4, u"The selection file {1} could not be written; the lists are kept.", path);
    return false;
  }
  // The file now holds what the lists hold, so later saves are no longer held back. After a
  // failure both flags keep their values.
  unread[global] = edited[global] = false;
  return true;
}

void iQVPlugIn::ReportFileProblem(UINT text, const WCHAR *fallback, const WCHAR *path) {
  const WCHAR *format = OmissionLearnTexts().GetString(text, fallback);
  lastProblem = format;
  const size_t at = lastProblem.find(u"{1}");
  // Only the first {1} is replaced, 3 being its length. The log below gets the format unfilled,
  // with the path as a parameter.
  if (at != std::u16string::npos) lastProblem.replace(at, 3, path);
  void *found = nullptr;
  if (QueryHostInterface(IID_ILogFile, &found) == S_OK && found) {
    auto *log = static_cast<ILogFile *>(found);
    LogWriteError(log, OmissionLearnTexts().GetString(5, u"Missing translations - error: "), format,
                  CPrintParam().AddString(path));
    log->Release();
  }
  // Without a window the message waits for FillControls. Just one is kept: a second problem before
  // that replaces the first on the page, though each goes to the log.
  problemPending = true;
  if (hwnd) ShowPendingProblem();
}

void iQVPlugIn::ShowPendingProblem() {
  if (!problemPending || !hwnd) return;
  // The flag is cleared before the box opens, because the box handles messages while it is open
  // and a call in that time would show the same problem again.
  problemPending = false;
  MessageBoxW(hwnd, lastProblem.c_str(), OmissionLearnTexts().GetString(1, u"Missing translations"),
              MB_OK | MB_ICONWARNING);
}

// ---- settings ----

void iQVPlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  IProfileW *profile = nullptr;
  // Without a profile the global path stays as the constructor set it.
  if (SUCCEEDED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile) {
    WCHAR folder[260] = {};
    ULONG size = 260;
    if (SUCCEEDED(profile->GetPath(u"WordLists", folder, &size)) && folder[0]) {
      folder[259] = 0;
      builtGlobalPath = std::u16string(folder) + u"\\" + kGlobalName;
    } else {
      builtGlobalPath = TemporaryGlobalPath();
    }
    SetGlobalPath(builtGlobalPath.c_str());
    profile->Release();
  }
  WCHAR path[kPathRoom] = {};
  if (ReadString(element, u"omitted_translation_learning_project_file", path, kPathRoom) == S_OK) {
    path[kPathRoom - 1] = 0;
    SetProjectPath(path);
  }
  // A file that has since been deleted is forgotten, and the project half then starts without a
  // path.
  if (!NamesFile(projectPath)) SetProjectPath(u"");
  WCHAR number[32] = {};
  // A missing or non-numeric value gives 0, the project half; 1 gives the global one.
  mode = ReadString(element, u"omitted_translation_learning_global_project", number, 32) == S_OK
             ? ParseDecimalText(number)
             : 0;
  // Path and mode must both be settled by now, since they decide which half is emptied and which
  // file is read. The other half is loaded when the user switches to it.
  CTLData::ClearHalf(IsGlobal());
  LoadSelection(IsGlobal());
}

// Only the project path and the mode go into the settings; the learned lists are kept in their own
// files.
void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WriteString(document, element, u"omitted_translation_learning_project_file", projectPath);
  WriteString(document, element, u"omitted_translation_learning_global_project", DecimalText(mode).c_str());
}
