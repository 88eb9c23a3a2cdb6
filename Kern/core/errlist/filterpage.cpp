// The filter page: the nodes of error paths, documents and states in natural order, the
// test whether an entry is shown, the check-box tree and the document question IFileFilter.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <interfaces/drawframe.h>
#include <interfaces/profile.h>
#include "corepage.h"
#include "coretexts.h"
#include "errlist.h"
#include "listpages.h"
#include "objects/profile.h"
#include "windows/checklist.h"

namespace {

// Decides which entries of the error list are shown, from check marks on a flat array of nodes
// that a tree control displays. Path nodes come first, sorted and without duplicates, and document
// and state nodes follow them, so the calls must run in the order SetLabels, AddPath, Build,
// AddExtra. The page fills the tree from the nodes, reads the checks back when one changes and
// then tells the list; Shows and IFileFilter answer from the same checks. After Detach no nodes
// are left and Shows lets every entry through.
constexpr UINT kTitle = 1623;

bool IsSpace(WCHAR c) { return c == ' ' || (c >= 9 && c <= 13); }

// The leading number as the C library's decimal conversion reads it; false when there is none.
// The value saturates instead of overflowing.
bool LeadingNumber(const WCHAR *&p, long long &value) {
  // p moves only on success. Without digits it stays where it was, before any blanks or sign, so
  // the caller goes on with the whole text.
  const WCHAR *s = p;
  while (IsSpace(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (*s < '0' || *s > '9') {
    value = 0;
    return false;
  }
  long long n = 0;
  // Once n exceeds 2^40 it stops growing, so the largest product stays near ten times that and
  // cannot overflow. The remaining digits are still skipped.
  for (; *s >= '0' && *s <= '9'; ++s) n = n > (1LL << 40) ? n : n * 10 + (*s - '0');
  value = negative ? -n : n;
  p = s;
  return true;
}

const WCHAR *OrEmpty(const WCHAR *text) { return text ? text : u""; }

}  // namespace

// Orders by the leading number, then by the UTF-16 code units behind it: "2 x" comes before "10 x"
// because 2 < 10, while "07 x" and "7 x" are equal. Null counts as the empty text.
int NaturalCompare(const WCHAR *a, const WCHAR *b) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  long long na = 0, nb = 0;
  const bool hasA = LeadingNumber(a, na), hasB = LeadingNumber(b, nb);
  if (na != nb) return na < nb ? -1 : 1;
  // A text without a number has the value 0, so "0" and "abc" tie in the test before; the one with
  // digits goes first.
  if (hasA != hasB) return hasA ? -1 : 1;
  for (; *a && *a == *b; ++a, ++b) {
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

// ---- the nodes ----

void CFilterNodes::SetLabels(const WCHAR *const given[kLevels]) {
  // Has to run before AddPath: Shown returns pointers into these strings and the nodes keep them,
  // so a later change could leave them dangling.
  for (int l = 0; l < kLevels; ++l) labels[l] = OrEmpty(given[l]);
}

const WCHAR *CFilterNodes::Shown(int level, const WCHAR *text) const {
  return text && *text ? text : labels[level].c_str();
}

void CFilterNodes::Clear() {
  for (auto &level : levels) level.clear();
  kinds.clear();
  checks.clear();
  pathCount = 0;
  built = false;
}

void CFilterNodes::AddPath(const WCHAR *root, const WCHAR *type, const WCHAR *message, const WCHAR *value) {
  const WCHAR *texts[kLevels] = {root, type, message, value};
  // Only pointers are stored, so the texts must outlive the nodes. The check mark of a path is not
  // made here but in Build.
  for (int l = 0; l < kLevels; ++l) levels[l].push_back(Shown(l, texts[l]));
}

// Sorts row numbers instead of the arrays, then copies the distinct rows in that order. The rows
// "10 a", "2 b", "2 b" become "2 b", "10 a" with pathCount 2 and both checked; earlier check marks
// are lost.
void CFilterNodes::Build() {
  const size_t count = levels[0].size();
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  const auto compare = [&](size_t x, size_t y) {
    for (int l = 0; l < kLevels; ++l)
      if (const int c = NaturalCompare(levels[l][x], levels[l][y])) return c;
    return 0;
  };
  // The stable sort leaves equal paths in the order they were added, so the first one added is the
  // one kept.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return compare(x, y) < 0; });
  std::vector<const WCHAR *> reduced[kLevels];
  for (size_t k = 0; k < count; ++k) {
    if (k > 0 && compare(order[k - 1], order[k]) == 0) continue;
    for (int l = 0; l < kLevels; ++l) reduced[l].push_back(levels[l][order[k]]);
  }
  for (int l = 0; l < kLevels; ++l) levels[l] = std::move(reduced[l]);
  pathCount = static_cast<int>(levels[0].size());
  kinds.clear();
  checks.assign(static_cast<size_t>(pathCount), 1);
  built = true;
}

// Appends to every level and to checks so that node numbers stay aligned. kinds covers the extras
// alone: the kind of node n is kinds[n - pathCount].
void CFilterNodes::AddExtra(const WCHAR *group, const WCHAR *text, uint32_t kind) {
  levels[0].push_back(group);
  levels[1].push_back(text);
  levels[2].push_back(nullptr);
  levels[3].push_back(nullptr);
  kinds.push_back(kind);
  checks.push_back(1);
}

void CFilterNodes::SetChecked(int node, bool on) {
  if (node >= 0 && node < NodeCount()) checks[static_cast<size_t>(node)] = on ? 1 : 0;
}

// Narrows the range [low, high) level by level with two binary searches. This works because Build
// sorted by the levels in the same order and with the same comparison. Empty texts are looked up
// under their label, as AddPath stored them. Returns -1 when a level has no match.
int CFilterNodes::FindPath(const WCHAR *root, const WCHAR *type, const WCHAR *message, const WCHAR *value) const {
  const WCHAR *texts[kLevels] = {root, type, message, value};
  size_t low = 0, high = static_cast<size_t>(pathCount);
  for (int l = 0; l < kLevels && low < high; ++l) {
    const WCHAR *wanted = Shown(l, texts[l]);
    const auto &level = levels[l];
    const auto first = std::lower_bound(level.begin() + static_cast<std::ptrdiff_t>(low),
                                        level.begin() + static_cast<std::ptrdiff_t>(high), wanted,
                                        [](const WCHAR *x, const WCHAR *y) { return NaturalCompare(x, y) < 0; });
    const auto last = std::upper_bound(first, level.begin() + static_cast<std::ptrdiff_t>(high), wanted,
                                       [](const WCHAR *x, const WCHAR *y) { return NaturalCompare(x, y) < 0; });
    low = static_cast<size_t>(first - level.begin());
    high = static_cast<size_t>(last - level.begin());
  }
  return low < high ? static_cast<int>(low) : -1;
}

int CFilterNodes::ExtraNode(uint32_t kind, ULONG k) const {
  // k counts down only on nodes of the wanted kind. With 5 paths and the extras file, file, state,
  // the state node 0 is found at e = 2 and gives node 7.
  for (size_t e = 0; e < kinds.size(); ++e)
    if (kinds[e] == kind && k-- == 0) return pathCount + static_cast<int>(e);
  return -1;
}

ULONG CFilterNodes::ExtraCount(uint32_t kind) const {
  return static_cast<ULONG>(std::count(kinds.begin(), kinds.end(), kind));
}

const WCHAR *CFilterNodes::Text(int level, int node) const {
  if (level < 0 || level >= kLevels || node < 0 || node >= NodeCount()) return nullptr;
  return levels[level][static_cast<size_t>(node)];
}

void CFilterNodes::SetRootText(const WCHAR *text) {
  // FindPath still finds its rows afterwards only if the paths shared one root before, since
  // nothing is sorted again.
  for (int n = 0; n < pathCount; ++n) levels[0][static_cast<size_t>(n)] = text;
}

void CFilterNodes::SetGroupLabel(uint32_t kind, const WCHAR *label) {
  for (size_t e = 0; e < kinds.size(); ++e)
    if (kinds[e] == kind) levels[0][static_cast<size_t>(pathCount) + e] = label;
}

void CFilterNodes::SetExtraText(uint32_t kind, ULONG k, const WCHAR *text) {
  const int node = ExtraNode(kind, k);
  if (node >= 0) levels[1][static_cast<size_t>(node)] = text;
}

// ---- the page ----

MessageMap iErrorList_CFilterPage::map_{};
MessageMapEntry iErrorList_CFilterPage::entries_[1] = {
    MapEntry(MessageKey(kTree, WM_NOTIFY), &iErrorList_CFilterPage::OnTreeNotify),
};

iErrorList_CFilterPage::iErrorList_CFilterPage(iErrorList *list) : biPropertyPage(u"kern.errlist"), list(list) {
  LinkMessageMap(map_, entries_);
}

HRESULT iErrorList_CFilterPage::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown is always answered with the IPropertyPage base, as COM requires one identity pointer
  // per object. The AddRef below belongs to the pointers set here; the base class accounts for its
  // own.
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else if (IsEqualGuid(riid, IID_IFileFilter)) {
    *ppv = static_cast<IFileFilter *>(this);
  } else {
    return biPropertyPage::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iErrorList_CFilterPage::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_ErrorListFilterPage;
  return S_OK;
}

void iErrorList_CFilterPage::Detach() {
  // The null list makes GetFileName and GetFileChecked answer E_FAIL from here on, and the cleared
  // nodes make GetFileCount report 0.
  list = nullptr;
  nodes.Clear();
  filePaths.clear();
  if (HWND tree = Tree()) SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

// ---- IFileFilter ----

HRESULT iErrorList_CFilterPage::GetFileCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = nodes.ExtraCount(CFilterNodes::kFileNode);
  return S_OK;
}

HRESULT iErrorList_CFilterPage::GetFileName(ULONG index, IMalloc *allocator, WCHAR **name, ULONG *length) {
  if (!allocator || !name || !length) return E_POINTER;
  *name = nullptr;
  *length = 0;
  if (!list) return E_FAIL;
  if (index >= nodes.ExtraCount(CFilterNodes::kFileNode) || index >= filePaths.size()) return FILEFILTER_INVALID_INDEX;
  const WCHAR *path = OrEmpty(filePaths[index]);
  const size_t n = std::char_traits<WCHAR>::length(path);
  // The caller owns the copy and frees it with the same allocator. The length returned leaves out
  // the terminating zero.
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((n + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, path, (n + 1) * sizeof(WCHAR));
  *name = copy;
  *length = static_cast<ULONG>(n);
  return S_OK;
}

HRESULT iErrorList_CFilterPage::GetFileChecked(ULONG index, DWORD flag, ULONG *checked) {
  if (!checked) return E_POINTER;
  *checked = 0;
  if (!list) return E_FAIL;
  const int node = nodes.ExtraNode(CFilterNodes::kFileNode, index);
  if (node < 0) return FILEFILTER_INVALID_INDEX;
  // No flag other than 0 is supported; a bad index is reported before a bad flag.
  if (flag != 0) return E_FAIL;
  *checked = nodes.Checked(node) ? 1 : 0;
  return S_OK;
}

// ---- the test ----

bool iErrorList_CFilterPage::Shows(const WCHAR *type, const WCHAR *message, const WCHAR *value, LONG document,
                                   int32_t state) const {
  // Without paths, node 0 could be a document or a state, so its text must not serve as the root.
  // The root of the first path stands for all of them.
  if (nodes.PathCount() > 0) {
    const int node = nodes.FindPath(nodes.Text(0, 0), type, message, value);
    // A path that has no node does not hide the entry; only an unchecked node does.
    if (node >= 0 && !nodes.Checked(node)) return false;
  }
  if (document >= 0) {
    // The document number is used as the position among the file nodes, so these must be added in
    // document order.
    const int node = nodes.ExtraNode(CFilterNodes::kFileNode, static_cast<ULONG>(document));
    if (node >= 0 && !nodes.Checked(node)) return false;
  }
  // The numbers are positions among the state nodes, which must therefore be added in this order:
  // undefined, no error, error, KO, potentially.
  int stateNode = -1;
  switch (state) {
    case ErrorState::Undefined: stateNode = 0; break;
    case ErrorState::NoError: stateNode = 1; break;
    case ErrorState::IsError: stateNode = 2; break;
    case ErrorState::KOError: stateNode = 3; break;
    case ErrorState::Potentially: stateNode = 4; break;
    default: return true;  // locked, edited and cleaned entries are not filtered
  }
  const int node = nodes.ExtraNode(CFilterNodes::kStateNode, static_cast<ULONG>(stateNode));
  return node < 0 || nodes.Checked(node);
}

// ---- the window ----

const DLGTEMPLATE *iErrorList_CFilterPage::GetTemplate(DWORD *size) { return CorePageTemplate(kTemplate, size); }

bool iErrorList_CFilterPage::Create(HWND parent) { return CreateCorePage(*this, parent); }

int iErrorList_CFilterPage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CorePageTitle(kTitle, buffer, capacity, helpContext);
}

int iErrorList_CFilterPage::GetHelpFile(WCHAR *buffer, int capacity) { return NoPageHelpFile(buffer, capacity); }

void iErrorList_CFilterPage::OnInitDialog() {
  InitPage();
  if (HWND tree = Tree()) AddResizeItem(tree, 15);
  FinishInit();
}

void iErrorList_CFilterPage::FillControls(HWND) { RefillTree(); }

void iErrorList_CFilterPage::ReadControls(HWND) {
  if (HWND tree = Tree()) TreeViewReadChecks(tree, nodes.Checks(), nodes.NodeCount(), nullptr);
}

void iErrorList_CFilterPage::RefillTree() {
  HWND tree = Tree();
  if (!tree) return;
  // Stands in when the host has no profile or the value cannot be read. Bit 0x100 is not set in
  // it, so the tree is then shown.
  DWORD display = 0x401;
  IProfileW *profile = nullptr;
  if (host && QueryHostProfile(host, &profile) == S_OK && profile) {
    if (profile->GetValue(QVPROF_APPOPTIONS, &display, sizeof(display)) != S_OK) display = 0x401;
    profile->Release();
  }
  if (display & 0x100) {
    ShowWindow(tree, SW_HIDE);
    return;
  }
  // The frame is optional; the tree is prepared with null when the host has none.
  IDrawFrame *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  TreeViewPrepareChecks(tree, frame, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
  if (frame) frame->Release();
  const WCHAR *const *rows[CFilterNodes::kLevels];
  for (int l = 0; l < CFilterNodes::kLevels; ++l) rows[l] = nodes.LevelTexts(l);
  TreeViewFillCheckTree(tree, nodes.Checks(), rows, CFilterNodes::kLevels, nodes.NodeCount(), 1);
  ShowWindow(tree, SW_SHOWNA);
}

void iErrorList_CFilterPage::OnTreeNotify(WPARAM *, LPARAM *lParam) {
  HWND tree = Tree();
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  BOOL changed = FALSE;
  // Notifications that change no check mark end here, so the list is not told without need.
  if (!tree || !TreeViewCheckNotify(tree, header, &changed) || !changed) return;
  // The checks must be read before the list is told, because Shows tests against the stored checks
  // and not the tree.
  TreeViewReadChecks(tree, nodes.Checks(), nodes.NodeCount(), nullptr);
  if (list) static_cast<vErrorNotify *>(list)->FilterChanged();
}
