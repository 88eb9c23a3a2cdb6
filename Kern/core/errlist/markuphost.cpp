// The error list's markup host.
#include "markuphost.h"

#include <algorithm>
#include <cstring>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include "errlist.h"
#include "objects/profile.h"
#include "objects/strings.h"

namespace {

// Lets a caller ask about a finding by key, that is by source file, segment and occurrence,
// instead of by its number in the list. TellSite turns an entry into such a key and Find turns a
// key back into an entry, so both must count occurrences alike. The two info questions go through
// Find and then FillCommon, and their flags name the wanted fields on entry and the filled ones on
// return. Begin and End bracket a run of questions, during which Find searches a sorted index
// instead of scanning the list.
const WCHAR *Text(const WCHAR *s) { return s ? s : u""; }

// Null and empty texts compare equal, so an entry without a source file is found by a key with
// either.
int CompareUnits(const WCHAR *a, const WCHAR *b) {
  a = Text(a);
  b = Text(b);
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

// Segment first, then the source file name.
int CompareKey(const ERROR_ITEM &e, int32_t segment, const WCHAR *file) {
  if (e.segment != segment) return e.segment < segment ? -1 : 1;
  return CompareUnits(e.sourceFile, file);
}

}  // namespace

CListMarkupHost::~CListMarkupHost() {
  if (site) site->Release();
}

// Interface queries go to the list as well, so the host and the list answer as one COM object.
HRESULT CListMarkupHost::QueryInterface(REFIID riid, void **ppv) {
  return static_cast<IErrorListReport *>(list)->QueryInterface(riid, ppv);
}
ULONG CListMarkupHost::AddRef() { return static_cast<IErrorListReport *>(list)->AddRef(); }
ULONG CListMarkupHost::Release() { return static_cast<IErrorListReport *>(list)->Release(); }

HRESULT CListMarkupHost::SetSite(IUnknown *given) {
  if (site) site->Release();
  site = nullptr;
  // The reference this query hands out is the one kept in site, released by the next SetSite or
  // the destructor. A site without the interface leaves none kept, yet the call still returns
  // S_OK.
  if (given && SUCCEEDED(given->QueryInterface(IID_IBilingualMarkupSite, reinterpret_cast<void **>(&site))) && site)
    TellSite(list->CurrentEntry());
  else
    site = nullptr;
  return S_OK;
}

void CListMarkupHost::TellSite(long entry) {
  if (!site || entry < 0) return;
  const ERROR_ITEM *e = list->Entry(static_cast<ULONG>(entry));
  if (!e) return;
  // Counts the earlier entries with the same segment and file. If entries 0 and 2 are both in
  // segment 5 of one file and entry 1 is in segment 7, entry 2 gets occurrence 1.
  int32_t occurrence = 0;
  for (long k = 0; k < entry; ++k) {
    const ERROR_ITEM *before = list->Entry(static_cast<ULONG>(k));
    if (before->segment == e->segment && CompareUnits(before->sourceFile, e->sourceFile) == 0) ++occurrence;
  }
  MARKUP_KEY key{Text(e->sourceFile), e->segment, occurrence};
  try {
    site->ShowFinding(&key);
  } catch (...) {
    // The site's answer is not looked at, nor its failure.
  }
}

long CListMarkupHost::Find(const MARKUP_KEY &key) const {
  const WCHAR *file = Text(key.file);
  if (key.occurrence < 0) return -1;
  if (locks) {
    // The index is ordered by segment, file and entry, so the occurrence counts within the
    // equal keys in list order, as the plain scan does.
    auto first = std::lower_bound(index.begin(), index.end(), 0, [&](uint32_t entry, int) {
      const ERROR_ITEM *e = list->Entry(entry);
      return e && CompareKey(*e, key.segment, file) < 0;
    });
    // With the first equal key at index place 4, occurrence 2 looks at place 6. That place may
    // already belong to another key, so the key is compared again below.
    const size_t at = static_cast<size_t>(first - index.begin()) + static_cast<size_t>(key.occurrence);
    if (at >= index.size()) return -1;
    const ERROR_ITEM *e = list->Entry(index[at]);
    return e && CompareKey(*e, key.segment, file) == 0 ? static_cast<long>(index[at]) : -1;
  }
  int32_t passed = 0;
  for (ULONG k = 0;; ++k) {
    const ERROR_ITEM *e = list->Entry(k);
    if (!e) return -1;
    if (CompareKey(*e, key.segment, file) != 0) continue;
    if (passed++ == key.occurrence) return static_cast<long>(k);
  }
}

HRESULT CListMarkupHost::Begin(uint32_t bit) {
  try {
    // Built only when no bit is set; a second Begin shares the index as it stands, without looking
    // at the list again.
    if (!locks) {
      index.clear();
      for (uint32_t k = 0; list->Entry(k); ++k) index.push_back(k);
      std::stable_sort(index.begin(), index.end(), [&](uint32_t a, uint32_t b) {
        const ERROR_ITEM &x = *list->Entry(a), &y = *list->Entry(b);
        if (x.segment != y.segment) return x.segment < y.segment;
        const int files = CompareUnits(x.sourceFile, y.sourceFile);
        return files != 0 ? files < 0 : a < b;
      });
    }
    locks |= bit;
    return S_OK;
  } catch (...) {
    // No bit has been set here, so Find goes on with the plain scan.
    index.clear();
    return E_OUTOFMEMORY;
  }
}

HRESULT CListMarkupHost::End(uint32_t bit) {
  // The bits are flags, not counters: one End undoes any number of Begins with the same bit. With
  // 0x1 and 0x2 both set, ending 0x1 leaves 0x2 and the index stays.
  locks &= ~bit;
  if (!locks) {
    index.clear();
    index.shrink_to_fit();
  }
  return S_OK;
}

bool CListMarkupHost::Colour(const ERROR_ITEM &e, COLORREF &colour) const {
  GUID clsid{};
  if (!e.plugIn || !ClassIdOf(e.plugIn, clsid)) return false;
  IProfileW *profile = nullptr;
  if (FAILED(QueryHostProfile(list->Host(), &profile)) || !profile) return false;
  DWORD value = 0;
  ULONG size = sizeof(value);
  HRESULT hr = profile->GetPluginValue(clsid, 0, &value, &size);
  profile->Release();
  // Only S_OK counts as a stored colour; other success codes leave the caller's colour untouched.
  if (hr != S_OK) return false;
  colour = value;
  return true;
}

// What both questions fill alike: the finding of the key (-1: none or nothing wanted), its
// range on the side and the check's colour.
template <class INFO>
long CListMarkupHost::FillCommon(const MARKUP_KEY &key, INFO &info, bool target, uint32_t &filled) const {
  const uint32_t wanted = info.flags;
  // Flags of 0 skip the search and give -1, which both callers report as E_INVALIDARG, just like
  // an unknown key.
  const long entry = wanted ? Find(key) : -1;
  if (entry < 0) return -1;
  const ERROR_ITEM &e = *list->Entry(static_cast<ULONG>(entry));
  filled = 0;
  if (wanted & MARKUP_RANGE) {
    info.start = target ? e.targetStart : e.sourceStart;
    info.end = target ? e.targetEnd : e.sourceEnd;
    filled |= MARKUP_RANGE;
  }
  COLORREF colour = 0;
  if ((wanted & MARKUP_COLOR) && Colour(e, colour)) {
    info.color = colour;
    filled |= MARKUP_COLOR;
  }
  return entry;
}

HRESULT CListMarkupHost::GetSourceInfo(const MARKUP_KEY *key, MARKUP_SOURCE_INFO *info) {
  if (!key || !info) return E_POINTER;
  try {
    uint32_t filled = 0;
    if (FillCommon(*key, *info, false, filled) < 0) return E_INVALIDARG;
    info->flags = filled;
    // S_FALSE means the finding exists but nothing wanted could be filled, such as when only the
    // colour was asked for and the check has none.
    return filled ? S_OK : S_FALSE;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CListMarkupHost::GetTargetInfo(const MARKUP_KEY *key, MARKUP_TARGET_INFO *info) {
  if (!key || !info) return E_POINTER;
  try {
    const uint32_t wanted = info->flags;
    uint32_t filled = 0;
    const long entry = FillCommon(*key, *info, true, filled);
    if (entry < 0) return E_INVALIDARG;
    const ERROR_ITEM &e = *list->Entry(static_cast<ULONG>(entry));
    if (wanted & MARKUP_TYPE) info->type = e.errorType, filled |= MARKUP_TYPE;
    if (wanted & MARKUP_MESSAGE) info->message = e.message, filled |= MARKUP_MESSAGE;
    if (wanted & MARKUP_VALUE) info->value = e.value, filled |= MARKUP_VALUE;
    if (wanted & MARKUP_STATE) info->state = e.state, filled |= MARKUP_STATE;
    if (wanted & MARKUP_SUGGESTIONS) {
      info->count = 0;
      info->suggestions = nullptr;
      // Without an allocator the count stays 0 and the flag unset; with one, the flag is set even
      // when there are no suggestions.
      if (info->allocator) {
        info->count = list->Suggestions(static_cast<ULONG>(entry), info->allocator, &info->suggestions);
        filled |= MARKUP_SUGGESTIONS;
      }
    }
    info->flags = filled;
    return filled ? S_OK : S_FALSE;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
