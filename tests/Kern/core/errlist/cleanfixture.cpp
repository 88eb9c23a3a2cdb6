// The document filter and the host of the clean-up tests.
#include "cleanfixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <interfaces/errorlist.h>
#include <win32/wstring.h>
#include "project/projsettings.h"

namespace errtest {

// Supplies the in-memory objects that tests of writing corrections into documents work with, and a
// holder that wires them to an error list. The filter keeps a document as source and target pairs:
// Open fills them from disk, SetTarget changes them and SaveTo turns them back into lines for a
// stream. The host makes filters on request, hands out the project's document list and records
// comments under the numbers OpenFile gives, so OpenFile must come before Insert. Counters and
// failure switches are plain members that a test reads and sets directly. CLEAN_LIST builds the
// set and gives up its references in its destructor.
const CLSID CDiskFilter::kClassId = {0x3C0D51A7, 0x6E42, 0x4B19, {0x8D, 0x20, 0x51, 0x7A, 0xC4, 0x0E, 0x93, 0x6B}};

namespace {
// An opening bracket sets the state before its own character is marked and a closing one clears it
// afterwards, so both brackets carry the mark. "a<b>c" gives 0, three times 0x20000, 0, then 0x1
// at index 5 and three zeros. Either closing character ends either kind of run.
std::vector<DWORD> TargetMarks(const std::u16string &target) {
  std::vector<DWORD> marks(target.size() + 4, 0);
  DWORD inside = 0;
  for (size_t i = 0; i < target.size(); ++i) {
    if (target[i] == u'<') inside = 0x20000;
    if (target[i] == u'[') inside = 0x80000;
    marks[i] = inside;
    if (target[i] == u'>' || target[i] == u']') inside = 0;
  }
  marks[target.size()] = 0x1;
  return marks;
}

// The copy includes the terminating null and comes from the caller's allocator, so whoever
// receives it must free it through that same allocator.
WCHAR *CopyText(IMalloc *allocator, const std::u16string &text) {
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

DWORD *CopyMarks(IMalloc *allocator, const std::vector<DWORD> &marks) {
  auto *copy = static_cast<DWORD *>(allocator->Alloc(marks.size() * sizeof(DWORD)));
  std::memcpy(copy, marks.data(), marks.size() * sizeof(DWORD));
  return copy;
}
}  // namespace

// Each cast picks the matching base, because the interfaces lie at different addresses in the
// object. An id not listed returns through bUnk and so skips the AddRef below.
HRESULT CDiskFilter::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    *ppv = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilter))
    *ppv = static_cast<IImportFilter *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterEdit))
    *ppv = static_cast<IImportFilterEdit *>(this);
  else if (IsEqualGuid(riid, IID_IImportSave))
    *ppv = static_cast<IImportSave *>(this);
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT CDiskFilter::GetClassID(CLSID *clsid) {
  *clsid = kClassId;
  return S_OK;
}

HRESULT CDiskFilter::Open(const WCHAR *file, IProgress *) {
  ++opens;
  // Dropping the old document first means that a failed open leaves neither a path nor segments
  // behind.
  Close();
  std::ifstream in(qv::ToUtf8(file ? file : u""), std::ios::binary);
  if (!in) return E_FAIL;
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    // A line without a tab is skipped and takes no segment number, so the lines after it move up
    // by one.
    if (tab == std::string::npos) continue;
    segments.emplace_back(qv::FromUtf8(line.substr(0, tab)), qv::FromUtf8(line.substr(tab + 1)));
  }
  path = file;
  return S_OK;
}

HRESULT CDiskFilter::Close() {
  path.clear();
  segments.clear();
  return S_OK;
}

HRESULT CDiskFilter::GetSegmentCount(ULONG *count) {
  *count = static_cast<ULONG>(segments.size());
  return S_OK;
}

HRESULT CDiskFilter::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                                DWORD **targetMarks) {
  // Past the end the answer is S_FALSE, where GetCodedTarget and SetTarget return an error. Each
  // of the four out pointers may be null, and that part is then not copied.
  if (index >= segments.size()) return S_FALSE;
  const auto &[sourceText, targetText] = segments[index];
  if (source) *source = CopyText(allocator, sourceText);
  if (sourceMarks) {
    // The source gets no bracket marks: one zero per character and the end mark behind the last,
    // so an empty source still yields one mark.
    std::vector<DWORD> plain(sourceText.size() + 1, 0);
    plain.back() = 0x1;
    *sourceMarks = CopyMarks(allocator, plain);
  }
  if (target) *target = CopyText(allocator, targetText);
  if (targetMarks) *targetMarks = CopyMarks(allocator, TargetMarks(targetText));
  return S_OK;
}

HRESULT CDiskFilter::IsOpenFile(const WCHAR *file) { return file && path == file ? S_OK : S_FALSE; }

HRESULT CDiskFilter::GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) {
  if (index >= segments.size()) return E_INVALIDARG;
  const std::u16string &target = segments[index].second;
  segment->targetText = CopyText(allocator, target);
  segment->targetMarks = CopyMarks(allocator, TargetMarks(target));
  // The length leaves out the end mark and the zeros behind it: 5 for "a<b>c", although nine marks
  // are copied.
  segment->targetLength = static_cast<uint32_t>(target.size());
  return S_OK;
}

HRESULT CDiskFilter::SetTarget(ULONG index, const WCHAR *text, const DWORD *, ULONG length) {
  if (index >= segments.size() || !text) return E_FAIL;
  // Takes exactly length characters, so the text need not end in a null. The marks passed in are
  // ignored; they are worked out again from the brackets when asked for.
  segments[index].second.assign(text, length);
  setTargets.push_back(segments[index].second);
  return S_OK;
}

HRESULT CDiskFilter::SaveTo(IStream *stream, DWORD, DWORD) {
  ++saves;
  std::string bytes;
  for (const auto &[source, target] : segments) bytes += qv::ToUtf8(source) + "\t" + qv::ToUtf8(target) + "\n";
  // A failing save still writes the first half, rounded down, so 9 bytes leave 4 for the stream.
  // The result of the write is then replaced by STG_E_MEDIUMFULL.
  const ULONG count = static_cast<ULONG>(failSave ? bytes.size() / 2 : bytes.size());
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes.data(), count, &written);
  return failSave ? STG_E_MEDIUMFULL : hr;
}

// ---- the host ----

namespace {
class CProjectDocuments final : public bUnk, public IEnumProjectFiles {
 public:
  // Holds its own copy of the paths, so later changes to the host's list don't reach an enumerator
  // already handed out.
  explicit CProjectDocuments(std::vector<std::u16string> paths) : paths(std::move(paths)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetCount(UINT *) override { return E_NOTIMPL; }
  HRESULT GetFile(UINT, IMalloc *, WCHAR **, UINT *) override { return E_NOTIMPL; }
  // Paths must match exactly, including case. A path that isn't in the list gives both index -1
  // and E_FAIL.
  HRESULT FindFile(const WCHAR *path, ULONG, LONG *index) override {
    auto at = std::find(paths.begin(), paths.end(), std::u16string(path));
    *index = at == paths.end() ? -1 : static_cast<LONG>(at - paths.begin());
    return at == paths.end() ? E_FAIL : S_OK;
  }

 private:
  std::vector<std::u16string> paths;
};
}  // namespace

CCleanHost::~CCleanHost() { profile->Release(); }

// Switching off withCollection or withComments doesn't refuse those ids here but passes them on to
// the profile, like any id not listed. IUnknown is answered before that point, so the host keeps
// an identity of its own.
HRESULT CCleanHost::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPlugInCollection) && withCollection)
    *ppv = static_cast<IPlugInCollection *>(this);
  else if (IsEqualGuid(riid, IID_IPluginFactory))
    *ppv = static_cast<IPluginFactory *>(this);
  else if (IsEqualGuid(riid, IID_ICommentFiles) && withComments)
    *ppv = static_cast<ICommentFiles *>(this);
  else if (IsEqualGuid(riid, IID_ICommentAutoInsert) && withComments)
    *ppv = static_cast<ICommentAutoInsert *>(this);
  else if (IsEqualGuid(riid, IID_IProjectDocumentHost) || IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IUnknown))
    *ppv = static_cast<IPlugInCollection *>(this);
  else
    return profile->QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT CCleanHost::CreatePlugIn(REFCLSID clsid, REFIID riid, void **ppv) {
  *ppv = nullptr;
  if (!IsEqualGuid(clsid, CDiskFilter::kClassId)) return E_NOINTERFACE;
  ++filtersMade;
  auto *filter = new CDiskFilter;
  HRESULT hr = filter->QueryInterface(riid, ppv);
  // Drops the reference held since new. After a successful query the caller's reference keeps the
  // filter alive; after a failed one this destroys it.
  filter->Release();
  return hr;
}

HRESULT CCleanHost::OpenFile(const WCHAR *path, ULONG *file) {
  auto at = std::find(opened.begin(), opened.end(), std::u16string(path));
  // A path opened before keeps its number: opening a, b and a again gives 0, 1, 0. Insert uses
  // that number as an index into opened.
  if (at == opened.end()) at = opened.insert(opened.end(), path);
  if (file) *file = static_cast<ULONG>(at - opened.begin());
  return S_OK;
}

HRESULT CCleanHost::SaveModified() {
  ++commentSaves;
  return failCommentSave ? E_FAIL : S_OK;
}

HRESULT CCleanHost::Insert(ULONG file, PARAM *param) {
  if (file >= opened.size() || !param) return E_INVALIDARG;
  // The parameter's text lands in the note's title and its original in the note's text. Null
  // strings are stored as empty ones.
  notes.push_back(NOTE{opened[file], param->segment, param->flags, param->category ? param->category : u"",
                       param->text ? param->text : u"", param->original ? param->original : u""});
  return S_OK;
}

HRESULT CCleanHost::QueryHostInterface(REFIID riid, void **ppv) {
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IEnumProjectFiles)) return E_NOINTERFACE;
  *ppv = static_cast<IEnumProjectFiles *>(new CProjectDocuments(projectDocuments));
  return S_OK;
}

// ---- the list ----

CLEAN_LIST::CLEAN_LIST(const std::vector<std::u16string> &documents, void (*clock)(SYSTEMTIME *)) {
  profile = new qvtest::FakeProfile;
  profile->values[QVPROF_STATEOPTIONS] = QVSTATE_MAYCHANGE;
  host = new CCleanHost(profile);
  host->projectDocuments = documents;
  ERRORLIST_CREATE create{1, 1};
  if (SUCCEEDED(CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&report)))) {
    list = ErrorListOf(report);
    list->SetHost(static_cast<IPlugInCollection *>(host));
    list->SetClock(clock);
  }
  filter = new CDiskFilter;
}

CLEAN_LIST::~CLEAN_LIST() {
  // The list is emptied while it still has its host, and lets go of the host before the host is
  // released below. The list itself has no release of its own; only report is released.
  if (list) {
    list->Clear(0);
    list->SetHost(nullptr);
  }
  if (report) report->Release();
  filter->Release();
  host->Release();
  profile->Release();
}

HRESULT CLEAN_LIST::Correct(int32_t segment, int32_t key1, int32_t key2, const WCHAR *text, int32_t kind) {
  REPLACEMENT r{};
  r.size = REPLACEMENT_SIZE_KEY3;
  r.kind = kind;
  r.segment = segment;
  r.key1 = key1;
  r.key2 = key2;
  r.text = text;
  // The number rises with each call, 1 for the first, so two corrections with the same key1 and
  // key2 still differ.
  r.key3 = ++corrections;
  return report->AddReplacement(&r);
}

// ---- files ----

void WriteTextFile(const std::filesystem::path &path, const std::string &text) {
  // Binary mode keeps line ends as given, so the bytes on disk equal the string. The stream is
  // flushed and closed on return.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadTextFile(const std::filesystem::path &path) {
  // A file that can't be opened reads as an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> FolderEntries(const std::filesystem::path &folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a folder that can't be opened gives an empty list instead of an
  // exception. Directory order is unspecified, hence the sort.
  for (const auto &entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace errtest
