// Test doubles of the Excel report's changes sheet.
#include "changesfakes.h"

#include <cstring>
#include <interfaces/plugin.h>
#include "objects/strings.h"
#include "testfilter.h"

namespace stest {

namespace {
// Implements fakes of the services a changes sheet reads: comments, project, document list,
// document opener and host look-up. Each QueryInterface clears the output, answers its own
// interfaces through Answer, which adds the reference the caller must release, and passes the rest
// to bUnk. Tests fill the public maps and vectors first; later calls read them and record the
// paths and targets they were given. Comments depend on call order: OpenFile selects a document,
// CreateObject hands out the array, and GetCount and GetComment read the selected document.
template <class I>
HRESULT Answer(bUnk *self, I *part, void **ppv) {
  *ppv = part;
  self->AddRef();
  return S_OK;
}
}  // namespace

HRESULT CComments::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ICommentFiles)) return Answer(this, static_cast<ICommentFiles *>(this), ppv);
  if (IsEqualGuid(riid, IID_IObjectCapabilites)) return Answer(this, static_cast<IObjectCapabilites *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CComments::OpenFile(const WCHAR *path, ULONG *file) {
  std::u16string name = path ? path : u"";
  // Recorded before the look-up, so opened also lists paths that fail. A failed opening leaves the
  // earlier document selected.
  opened.push_back(name);
  if (!documents.count(name)) return E_FAIL;
  current = name;
  // The number counts attempts, not successes: one failed opening followed by a good one gives 2.
  if (file) *file = static_cast<ULONG>(opened.size());
  return S_OK;
}

HRESULT CComments::CreateObject(IUnknown *, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!offerArray || !IsEqualGuid(riid, IID_ICommentArray)) return E_NOINTERFACE;
  // The array is this same object, so a later OpenFile changes what an array already handed out
  // returns.
  return Answer(this, static_cast<ICommentArray *>(this), ppv);
}

HRESULT CComments::GetCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(documents[current].size());
  return S_OK;
}

HRESULT CComments::GetComment(ULONG index, DWORD wanted, IMalloc *, COMMENT_INFO *info) {
  const auto &comments = documents[current];
  if (!info || info->size < sizeof(COMMENT_INFO) || index >= comments.size()) return E_INVALIDARG;
  const Comment &comment = comments[index];
  if (!comment.readable) return E_FAIL;
  info->flags = 0;
  if (wanted & COMMENTINFO_SEGMENT) info->segment = comment.segment, info->flags |= COMMENTINFO_SEGMENT;
  // The pointer leads into the stored comment and holds only while documents is unchanged; the
  // allocator is not used.
  if (wanted & COMMENTINFO_ORIGINAL) info->original = comment.original.c_str(), info->flags |= COMMENTINFO_ORIGINAL;
  return S_OK;
}

HRESULT CDocumentList::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IEnumProjectFiles)) return Answer(this, static_cast<IEnumProjectFiles *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CDocumentList::GetCount(UINT *count) {
  if (!count) return E_POINTER;
  *count = static_cast<UINT>(paths.size());
  // An empty list is a success with S_FALSE, so a caller testing FAILED alone goes on with 0
  // files.
  return *count ? S_OK : S_FALSE;
}

HRESULT CDocumentList::GetFile(UINT index, IMalloc *allocator, WCHAR **text, UINT *length) {
  if (!text || !length || !allocator) return E_POINTER;
  *text = nullptr;
  *length = 0;
  // failing may be shorter than paths; an index past its end counts as readable.
  if (index >= paths.size() || (index < failing.size() && failing[index])) return E_INVALIDARG;
  int n = 0;
  HRESULT hr = AllocStringCopy(text, &n, allocator, paths[index].c_str(), -1);
  *length = static_cast<UINT>(n);
  return hr;
}

HRESULT CProject::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IHostDepends)) return Answer(this, static_cast<IHostDepends *>(this), ppv);
  // With byHost set, this request falls to bUnk and the list is reached through QueryHostInterface
  // instead.
  if (!byHost && IsEqualGuid(riid, IID_IEnumProjectFiles)) return documents->QueryInterface(riid, ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CProject::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (byHost && IsEqualGuid(riid, IID_IEnumProjectFiles)) return documents->QueryInterface(riid, ppv);
  return E_NOINTERFACE;
}

COpener::~COpener() = default;

HRESULT COpener::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IFactoryImport)) return Answer(this, static_cast<IFactoryImport *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT COpener::OpenImport(const WCHAR *source, const WCHAR *target, IImportFilter **filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  // Recorded before the look-up, so refused openings show up as well.
  targets.emplace_back(target ? target : u"(null)");
  auto found = documents.find(source ? source : u"");
  if (found == documents.end()) return E_FAIL;
  auto *opened = new errtest::CTestFilter;
  opened->segments = found->second;
  opened->Open(source, nullptr);
  HRESULT hr = opened->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(filter));
  // Drops the reference held since new; the one QueryInterface added keeps the filter alive for
  // the caller.
  opened->Release();
  return hr;
}

HRESULT CServices::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IHostDepends)) return Answer(this, static_cast<IHostDepends *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CServices::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The settings request is answered with the project's plain IUnknown, so the caller must query
  // that for what it needs.
  if (IsEqualGuid(riid, IID_IPluginSettings) && project) return project->QueryInterface(IID_IUnknown, ppv);
  if (IsEqualGuid(riid, IID_IFactoryImport) && opener) return opener->QueryInterface(riid, ppv);
  return E_NOINTERFACE;
}

HRESULT CProgress::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IProgress)) return Answer(this, static_cast<IProgress *>(this), ppv);
  return bUnk::QueryInterface(riid, ppv);
}

}  // namespace stest
