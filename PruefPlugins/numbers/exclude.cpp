// The exclusion list validators.
#include "exclude.h"

#include <algorithm>
#include <cstring>
#include <win32/commctrl.h>
#include <win32/listview.h>
#include <win32/profile.h>
#include <win32/win32.h>
#include "dialogs/ofn.h"
#include "objects/profile.h"
#include "settings/settingstext.h"
#include "texts.h"

// Matches text against a list of plain or regular-expression entries and turns a match into a
// number result that carries the entry's index or the matched text. BeginScan prepares the
// start-character table and the expressions to search; FindNext then serves expression matches
// from a cache made for one text buffer, ParseAt finds plain entries, and Evaluate matches the
// found span again to build the result. Entries, compiled codes, the scanState bit and the cache
// are shared by these steps and by the settings page, which edits the same list. A change of the
// list invalidates the start table first and recompiles once a language is set.
iNVexclude::~iNVexclude() {
  for (EXITEM &e : entries) ReleaseCodes(e, -1);
  if (regex) regex->Release();
}

// The interface id doubles as a type test: AddExclusions asks for it and casts the pointer back to
// iNVexclude. The pointer must therefore stay the INumValidate base of this very object.
HRESULT iNVexclude::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_iNVexclude)) {
    *ppv = static_cast<INumValidate *>(this);
    AddRef();
    return S_OK;
  }
  return iNumValidate::QueryInterface(riid, ppv);
}

HRESULT iNVexclude::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(211), buffer, length); }
HRESULT iNVexcludeCommon::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(215), buffer, length); }

HRESULT iNVexclude::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iNVexclude;
  return S_OK;
}

HRESULT iNVexcludeCommon::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iNVexcludeCommon;
  return S_OK;
}

// The slot is set to null after its release, so a repeated call does nothing and Compile can read
// a null slot as "no code".
void iNVexclude::ReleaseCodes(EXITEM &e, int side) {
  for (int s = 0; s < 2; ++s)
    if ((side < 0 || side == s) && e.code[s]) {
      e.code[s]->Release();
      e.code[s] = nullptr;
    }
}

// Rebuilds the codes of the current side and leaves the other side's slots alone. Bit 1 of
// scanState is cleared first and set again when at least one expression has a code, since
// BeginScan and FindNext take it as the sign that there is something to search.
void iNVexclude::Compile() {
  const int side = IsSourceSide() ? 0 : 1;
  scanState &= ~1u;
  for (EXITEM &e : entries) {
    ReleaseCodes(e, side);
    if (!regex || !(e.options & kRegex) || SideText(e).empty()) continue;
    // An expression written again (an own entry also injected as a common one) shares the
    // code of its first entry, and so its matches.
    IRegexCode *shared = nullptr;
    // Codes are filled in list order, so the entries before this one are already up to date, while
    // those behind it may still hold codes of an earlier pass; hence the stop at the entry itself.
    // For expressions A, B, A the third entry gets the pointer of the first.
    for (const EXITEM &earlier : entries) {
      if (&earlier == &e) break;
      if ((earlier.options & kRegex) && earlier.code[side] && SideText(earlier) == SideText(e)) {
        shared = earlier.code[side];
        break;
      }
    }
    if (shared) {
      // Each slot owns one reference of its own, because ReleaseCodes releases slot by slot
      // without knowing about sharing.
      shared->AddRef();
      e.code[side] = shared;
      scanState |= 1u;
      continue;
    }
    REGEX_ERROR error{};
    IRegexCode *code = nullptr;
    // An expression that does not compile is left out without an error.
    if (regex->Compile(SideText(e).c_str(), &code, &error) == S_OK && code) {
      e.code[side] = code;
      scanState |= 1u;
    } else if (code) {
      code->Release();
    }
  }
}

// Drops the codes of the side and, given a new table, fetches that table's expression parser and
// compiles again. The result is the base class's; a table without a parser is no failure here.
HRESULT iNVexclude::SetLanguage(IParseTable *next, BOOL sourceSide) {
  SetStartsValid(false);
  HRESULT hr = iNumValidate::SetLanguage(next, sourceSide);
  // The side is asked for after the base call, which receives the new sourceSide, so the slots
  // cleared are those Compile fills next.
  for (EXITEM &e : entries) ReleaseCodes(e, IsSourceSide() ? 0 : 1);
  scanState &= ~1u;
  if (next) {
    if (regex) regex->Release();
    regex = nullptr;
    // With regex null, Compile gives no entry a code, and plain entries are then the ones that
    // still match.
    if (FAILED(next->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&regex)))) regex = nullptr;
    Compile();
  }
  return hr;
}

// Without a language the entry stays uncompiled until SetLanguage compiles the whole list.
void iNVexclude::Add(const std::u16string &source, const std::u16string &target, int options) {
  SetStartsValid(false);
  EXITEM e;
  e.source = source;
  e.target = target;
  e.options = options;
  entries.push_back(e);
  if (language) Compile();
}

// Replaces the whole list, temporary entries included. A null node leaves the list empty and still
// counts as success.
HRESULT iNVexclude::LoadSettings(IQVXmlDocument *, IQVXmlNode *node) {
  SetStartsValid(false);
  // EXITEM holds raw pointers and has no destructor, so clearing the list without this would lose
  // the references.
  for (EXITEM &e : entries) ReleaseCodes(e, -1);
  entries.clear();
  scanState &= ~1u;
  if (!node) return S_OK;
  INode *child = nullptr;
  if (FAILED(node->GetFirstChild(&child))) child = nullptr;
  while (child) {
    IQVXmlNode *element = nullptr;
    if (SUCCEEDED(child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element))) && element) {
      WCHAR name[257] = {};
      ULONG size = 256;
      // The reported size is capped at 256, the room offered, so the string built never reads past
      // the name buffer.
      if (element->GetName(name, &size) == S_OK && std::u16string(name, std::min<ULONG>(size, 256)) == u"item") {
        // Gives an attribute's text, or an empty string when it can't be read. The value comes
        // from the heap passed in and is freed there after copying.
        auto attribute = [&](const WCHAR *key) {
          WCHAR *value = nullptr;
          ULONG length = 0;
          std::u16string out;
          if (element->GetAttribute(key, heap, &value, &length) == S_OK && value) out.assign(value, length);
          if (value) heap->Free(value);
          return out;
        };
        EXITEM e;
        e.options = static_cast<int>(ParseDecimalUnsigned(attribute(u"option").c_str()));
        e.source = attribute(u"src");
        e.target = attribute(u"dst");
        entries.push_back(e);
      }
      element->Release();
    }
    INode *next = nullptr;
    // The sibling has to be fetched before the child is released; a failed call ends the walk like
    // the end of the list.
    if (FAILED(child->GetNext(&next))) next = nullptr;
    child->Release();
    child = next;
  }
  if (language) Compile();
  return S_OK;
}

// Writes the permanent entries over the existing "item" elements in order, creates elements when
// these run out and removes the surplus. With three elements and two entries, the first two are
// rewritten and the third is removed. Entries marked kTemporary are skipped, so exclusions added
// for a run do not reach the settings.
HRESULT iNVexclude::SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) {
  HRESULT hr = iNumValidate::SaveSettings(document, node);
  if (FAILED(hr)) return hr;
  // The existing "item" elements in order.
  std::vector<IQVXmlNode *> items;
  INode *child = nullptr;
  if (FAILED(node->GetFirstChild(&child))) child = nullptr;
  while (child) {
    IQVXmlNode *element = nullptr;
    if (SUCCEEDED(child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element))) && element) {
      WCHAR name[257] = {};
      ULONG size = 256;
      if (element->GetName(name, &size) == S_OK && std::u16string(name, std::min<ULONG>(size, 256)) == u"item")
        items.push_back(element);
      else
        element->Release();
    }
    INode *next = nullptr;
    if (FAILED(child->GetNext(&next))) next = nullptr;
    child->Release();
    child = next;
  }
  size_t used = 0;
  hr = S_OK;
  for (const EXITEM &e : entries) {
    if (e.state & kTemporary) continue;
    IQVXmlNode *element = used < items.size() ? items[used] : nullptr;
    if (!element) {
      if (!document || FAILED(document->CreateElement(u"item", node, &element)) || !element) {
        hr = E_FAIL;
        break;
      }
      // A created element joins the list so that the loop at the end releases it together with the
      // ones found.
      items.push_back(element);
    }
    ++used;
    // An int has at most 11 characters with its sign, so 16 leaves room for the terminator.
    WCHAR option[16];
    std::u16string text;
    for (char c : std::to_string(e.options)) text += static_cast<char16_t>(c);
    std::copy(text.begin(), text.end(), option);
    option[text.size()] = 0;
    if (FAILED(element->SetAttribute(u"option", option, -1)) || FAILED(element->SetAttribute(u"src", e.source.c_str(), -1)) ||
        FAILED(element->SetAttribute(u"dst", e.target.c_str(), -1)))
      hr = E_FAIL;
  }
  // When creating an element failed, used equals items.size() and nothing is removed here; the
  // release below still runs for what was collected.
  for (size_t i = used; i < items.size(); ++i)
    if (document) document->RemoveNode(node, items[i]);
  for (IQVXmlNode *element : items) element->Release();
  return hr;
}

// Results from Evaluate point into the strings of matched, so they must no longer be read after
// this. The cache is dropped as well because it is recognised by the address of its text, and a
// later segment may stand at the same address.
HRESULT iNVexclude::ResetSegment() {
  matched.clear();
  cache.clear();
  cacheBuilt = false;
  cacheText = nullptr;
  return S_OK;
}

// Returns S_OK when there are expressions for FindNext to search and 1 when there are none.
HRESULT iNVexclude::BeginScan() {
  // Made again only after the list changed (every change makes it invalid).
  if (!startsValid) {
    // The table is indexed by the low byte, so it can let a wrong character through but does not
    // refuse a right one: an entry starting with "A" (0x41) also admits U+0141. Inactive entries
    // mark their byte too, and ParseAt sorts them out.
    std::fill(std::begin(starts), std::end(starts), false);
    for (const EXITEM &e : entries)
      if (!(e.options & kRegex) && !SideText(e).empty()) starts[SideText(e)[0] & 0xFF] = true;
    // Must come before the table is marked valid, since BuildCache takes a valid table to mean
    // that searchedEntries is current as well.
    FindSearchedEntries();
    SetStartsValid(true);
  }
  cache.clear();
  cacheBuilt = false;
  cacheText = nullptr;
  return (scanState & 1u) ? S_OK : 1;
}

// Lists the active compiled expressions and notes for each the first position holding the same
// code pointer. Codes X, Y, X give same values 0, 1, 0. The value is never larger than the own
// position, so BuildCache has searched that position before it copies from it.
void iNVexclude::FindSearchedEntries() {
  searchedEntries.clear();
  for (size_t i = 0; i < entries.size(); ++i) {
    const EXITEM &e = entries[i];
    IRegexCode *code = SideCode(e);
    if (!(e.state & kActive) || !(e.options & kRegex) || !code) continue;
    size_t same = searchedEntries.size();
    for (size_t k = 0; k < searchedEntries.size() && same == searchedEntries.size(); ++k)
      if (SideCode(entries[searchedEntries[k].entry]) == code) same = k;
    searchedEntries.push_back({i, same});
  }
}

// Collects the non-empty matches of the active expressions over the whole text, sorted by start.
// The cache counts as built even when it stays empty, so a text without matches is not searched
// again for each FindNext.
void iNVexclude::BuildCache(const WCHAR *text, const DWORD *classes, int length) {
  cache.clear();
  cacheBuilt = true;
  cacheText = text;
  if (!regex || length <= 0) return;
  // The active expressions, as BeginScan found them after the last change of the list.
  if (!startsValid) FindSearchedEntries();
  // Sized before the loop so that the reference to an earlier range stays valid while later ranges
  // are stored.
  searched.resize(searchedEntries.size());
  for (size_t k = 0; k < searchedEntries.size(); ++k) {
    const size_t i = searchedEntries[k].entry;
    const size_t first = cache.size();
    if (searchedEntries[k].same != k) {
      // The same code found these already.
      const SEARCHED &same = searched[searchedEntries[k].same];
      for (size_t m = same.first; m < same.end; ++m) {
        // Copied by value first: push_back may move the cache's storage, and a reference into it
        // would then dangle.
        CACHED c = cache[m];
        c.entry = i;
        cache.push_back(c);
      }
    } else {
      IRegexCode *code = SideCode(entries[i]);
      ULONG from = 0;
      // The search goes on at the end of a match, so one expression's matches don't overlap. An
      // empty match is not stored and moves the search one character on: a match from 3 to 5
      // continues at 5, an empty one at 3 continues at 4. Without that step the same empty match
      // would be found for ever.
      while (from <= static_cast<ULONG>(length)) {
        ULONG s = 0, t = 0;
        if (regex->Find(code, text, classes, static_cast<ULONG>(length), from, &s, &t) != S_OK || t < s ||
            t > static_cast<ULONG>(length))
          break;
        if (t > s) cache.push_back({static_cast<int>(s), static_cast<int>(t - s), i});
        from = t > s ? t : s + 1;
      }
    }
    searched[k] = {first, cache.size()};
  }
  // The stable sort keeps list order among matches with the same start, so FindNext reports the
  // earlier entry first. MatchAt also relies on ascending starts.
  if (cache.size() > 1)
    std::stable_sort(cache.begin(), cache.end(), [](const CACHED &a, const CACHED &b) { return a.start < b.start; });
}

// Plain entries are compared character by character, case included. Expressions are looked up in
// the cache when it was made for this text, otherwise searched from p. The two can differ: the
// cache holds one left-to-right pass from the start of the text, a direct search begins at p.
int iNVexclude::MatchAt(size_t index, const WCHAR *text, const DWORD *classes, int length, int p) {
  const EXITEM &e = entries[index];
  if (!(e.options & kRegex)) {
    const std::u16string &t = SideText(e);
    if (t.empty() || p < 0 || static_cast<size_t>(length - p) < t.size()) return 0;
    return std::char_traits<char16_t>::compare(text + p, t.data(), t.size()) == 0 ? static_cast<int>(t.size()) : 0;
  }
  if (cacheBuilt && cacheText == text) {
    // Starts ascend, so this entry's first match at or behind p decides; if it begins later, none
    // begins at p.
    for (const CACHED &c : cache)
      if (c.entry == index && c.start >= p) return c.start == p ? c.length : 0;
    return 0;
  }
  IRegexCode *code = SideCode(e);
  if (!code || !regex) return 0;
  ULONG s = 0, t = 0;
  if (regex->Find(code, text, classes, static_cast<ULONG>(length), static_cast<ULONG>(p), &s, &t) != S_OK) return 0;
  // Find may report a match further along, so its start has to equal p. With p at 4 and a match at
  // 7 the answer is 0.
  return s == static_cast<ULONG>(p) && t > s && t <= static_cast<ULONG>(length) ? static_cast<int>(t - s) : 0;
}

// Reports the first cached match at or behind the position, whichever entry it belongs to. The
// entry itself is not passed on; Evaluate determines it again from the span.
HRESULT iNVexclude::FindNext(CLIP_NUMBER *clip) try {
  if (!clip || !clip->text) return E_POINTER;
  if (!(scanState & 1u) || !language) return E_FAIL;
  if (!cacheBuilt || cacheText != clip->text) BuildCache(clip->text, clip->classes, clip->length);
  for (const CACHED &c : cache) {
    if (c.start < clip->position) continue;
    clip->match.start = c.start;
    clip->match.length = c.length;
    return c.length ? S_OK : E_FAIL;
  }
  return E_FAIL;
} catch (...) {
  return E_FAIL;
}

// Tries the plain entries; expressions are left to FindNext. List order decides, not length: with
// "AB" listed before "ABC", the text "ABCD" gives a match of length 2.
HRESULT iNVexclude::ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *) try {
  if (!clip || !clip->text) return E_POINTER;
  if (!language) return E_FAIL;
  if (clip->position < 0 || clip->position >= clip->length) return E_FAIL;
  if (startsValid && !starts[clip->text[clip->position] & 0xFF]) return E_FAIL;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!(entries[i].state & kActive) || (entries[i].options & kRegex)) continue;
    const std::u16string &t = SideText(entries[i]);
    if (t.empty() || clip->position >= clip->length || t[0] != clip->text[clip->position]) continue;  // the quick test
    int n = MatchAt(i, clip->text, clip->classes, clip->length, clip->position);
    if (!n) continue;
    clip->match.start = clip->position;
    clip->match.length = n;
    return S_OK;
  }
  return E_FAIL;
} catch (...) {
  return E_FAIL;
}

// Takes the first active entry whose match at the span's start has exactly the span's length. A
// longer or shorter match doesn't count, and the next entry is tried.
HRESULT iNVexclude::Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *) try {
  if (!span || !span->text || !result) return E_POINTER;
  if (entries.empty()) return E_FAIL;
  for (size_t i = 0; i < entries.size(); ++i) {
    const EXITEM &e = entries[i];
    if (!(e.state & kActive)) continue;
    // A plain entry of another length can't cover the span, so the comparison is spared.
    if (!(e.options & kRegex) && (SideText(e).size() != static_cast<size_t>(span->match.length))) continue;
    if (MatchAt(i, span->text, span->classes, span->length, span->match.start) != span->match.length ||
        span->match.length <= 0)
      continue;
    ResetResult(result);
    // The result keeps a bare pointer to this copy. A deque leaves its existing elements in place
    // when it grows at the end, so pointers handed out earlier hold until ResetSegment; a vector
    // would move short strings together with their characters.
    matched.emplace_back(span->text + span->match.start, static_cast<size_t>(span->match.length));
    // With kContent the value is the matched text itself. Otherwise it is the pair of type id and
    // entry index, so the entry at index 2 gives 211 and 2 whatever text it matched.
    if (e.options & kContent) {
      result->value.kind = NK_TEXT;
      result->value.text = matched.back().c_str();
    } else {
      result->value.kind = NK_PAIR;
      result->value.tv.first = kTypeId;
      result->value.tv.second = static_cast<int>(i);
      result->value.tv.text = matched.back().c_str();
      result->value.tv.text2 = nullptr;
      result->value.tv.object = nullptr;
    }
    result->typeName = u"exclude";
    result->certainty = 100.0;
    result->ev = kValidValue;
    result->formatFlags = (e.options & kMismatchError) ? 0x118000 : 0x18000;
    return S_OK;
  }
  return E_FAIL;
} catch (...) {
  return E_FAIL;
}

// On entry *length is the buffer's capacity, on return the number of characters without the
// terminator. Longer text is cut and still returns S_OK: 10 characters into a capacity of 5 write
// 4 and a zero.
HRESULT iNVexclude::FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) {
  if (!value || !buffer || !length) return E_POINTER;
  const WCHAR *text = value->value.kind == NK_TEXT ? value->value.text
                      : value->value.kind == NK_PAIR ? value->value.tv.text
                                                     : nullptr;
  if (!text) return E_FAIL;
  const int n = static_cast<int>(std::char_traits<char16_t>::length(text));
  if (*length <= 0) return E_INVALIDARG;
  const int copied = std::min(n, *length - 1);
  std::memcpy(buffer, text, static_cast<size_t>(copied) * sizeof(WCHAR));
  buffer[copied] = 0;
  *length = copied;
  return S_OK;
}

// The array comes from the caller's allocator and passes to the caller. An entry adds at most one
// character, so the spare 16 hold the terminator even for an empty list. Repeated characters are
// not merged.
HRESULT iNVexclude::GetStartChars(IMalloc *allocator, WCHAR **chars, unsigned *count) {
  if (!allocator || !chars || !count) return E_POINTER;
  *chars = static_cast<WCHAR *>(allocator->Alloc((entries.size() + 16) * sizeof(WCHAR)));
  if (!*chars) return E_OUTOFMEMORY;
  unsigned n = 0;
  for (const EXITEM &e : entries)
    if ((e.state & kActive) && !(e.options & kRegex) && !SideText(e).empty()) (*chars)[n++] = SideText(e)[0];
  (*chars)[n] = 0;
  *count = n;
  return S_OK;
}

// Appends the other list's entries as temporary ones; enabled tells whether the own permanent
// entries stay active beside them. An object that is no exclusion list changes nothing and returns
// S_OK. RemoveAddedExclusions undoes both effects.
HRESULT iNVexclude::AddExclusions(IUnknown *list, BOOL enabled) {
  if (!list) return E_FAIL;
  INumValidate *other = nullptr;
  if (FAILED(list->QueryInterface(IID_iNVexclude, reinterpret_cast<void **>(&other))) || !other) return S_OK;
  auto *source = static_cast<iNVexclude *>(other);
  SetStartsValid(false);
  try {
    for (EXITEM &e : entries)
      if (!(e.state & kTemporary)) e.state = enabled ? (e.state | kActive) : (e.state & ~kActive);
    const std::vector<EXITEM> added = source->entries;  // a copy: the list may be this one
    for (const EXITEM &from : added) {
      EXITEM e;
      e.source = from.source;
      e.target = from.target;
      e.options = from.options;
      e.state = kTemporary | kActive;
      // The copies take references of their own, because RemoveAddedExclusions releases them
      // independently of the list they came from.
      for (int s = 0; s < 2; ++s)
        if ((e.code[s] = from.code[s])) e.code[s]->AddRef();
      entries.push_back(e);
    }
  } catch (...) {
    other->Release();
    return E_OUTOFMEMORY;
  }
  other->Release();
  // Replaces the copied codes of this side with codes from this object's own parser; those of the
  // other side stay shared.
  if (language) Compile();
  return S_OK;
}

// Also switches on again the permanent entries that AddExclusions had turned off. Added entries
// were appended at the end, so the own ones keep their indices.
HRESULT iNVexclude::RemoveAddedExclusions() {
  SetStartsValid(false);
  std::vector<EXITEM> kept;
  for (EXITEM &e : entries) {
    if (e.state & kTemporary) {
      ReleaseCodes(e, -1);
      continue;
    }
    e.state |= kActive;
    // The code pointers move over without AddRef. That balances because the old structs are
    // dropped after the swap without releasing anything.
    kept.push_back(e);
  }
  entries.swap(kept);
  return S_OK;
}

// ---- the settings page ----

namespace {
// The characters an expression escapes that a plain text written as one carries.
constexpr std::u16string_view kEscapedChars = u"$()*+./?[\\]^{|}";

void SetCheck(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
void SetItemText(HWND list, int row, int column, const WCHAR *text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<WCHAR *>(text);
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}
void Enable(HWND page, int id, bool on) {
  if (HWND item = GetDlgItem(page, id)) EnableWindow(item, on ? TRUE : FALSE);
}
}  // namespace

// Drops a backslash that stands before one of the listed characters: "a\.b" becomes "a.b", while
// "\d" and a backslash at the end stay. The escaped character is skipped over as well, so a
// doubled backslash gives a single one.
std::u16string iNVexclude::Unescaped(const std::u16string &text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size() && kEscapedChars.find(text[i + 1]) != std::u16string_view::npos) ++i;
    out += text[i];
  }
  return out;
}

bool iNVexclude::ReadRegexFile(const WCHAR *path, std::u16string &source, std::u16string &target, int &options) {
  if (!path || !*path) return false;
  auto read = [&](const WCHAR *key) {
    std::vector<WCHAR> buffer(4096, 0);
    DWORD n = GetPrivateProfileStringW(u"regex", key, u"", buffer.data(), static_cast<DWORD>(buffer.size()), path);
    return std::u16string(buffer.data(), std::min<size_t>(n, buffer.size() - 1));
  };
  source = read(u"expression");
  target = read(u"expression2");
  // A file with one expression uses it for both sides.
  if (target.empty()) target = source;
  options = kRegex;
  if (GetPrivateProfileIntW(u"options", u"content", 0, path)) options |= kContent;
  if (GetPrivateProfileIntW(u"options", u"contenterror", 0, path)) options |= kMismatchError;
  return !source.empty();
}

// Fails when the file gives no expression, and returns S_FALSE when there is no page to fill.
HRESULT iNVexclude::LoadFields(const WCHAR *path) {
  std::u16string source, target;
  int options = 0;
  if (!ReadRegexFile(path, source, target, options)) return E_FAIL;
  if (!page || !IsWindow(page)) return S_FALSE;
  SetDlgItemTextW(page, kSourceEdit, source.c_str());
  SetDlgItemTextW(page, kTargetEdit, target.c_str());
  SetCheck(page, kRegexBox, true);
  // Setting a check box from code sends no click, so the dependent boxes have to be enabled here
  // rather than by PageMessage.
  EnableExpressionOptions(true);
  SetCheck(page, kContentBox, (options & kContent) != 0);
  SetCheck(page, kMismatchBox, (options & kMismatchError) != 0);
  return S_OK;
}

HRESULT iNVexclude::Activate(HWND parent, LPCRECT, BOOL modal) try {
  if (modal) return E_FAIL;
  // Noted before CreatePage so that an existing page is recognised. It is left as it stands, since
  // inserting the columns again would double them.
  const bool made = !page;
  if (!CreatePage(kPage, parent)) return S_FALSE;
  if (!made) return S_OK;
  WCHAR name[128];
  int length = 127;
  if (GetName(name, &length) == S_OK && length >= 0 && length < 128) {
    name[length] = 0;
    SetWindowTextW(page, name);
  }
  HGDIOBJ fixed = GetStockObject(SYSTEM_FIXED_FONT);
  for (int id : {kSourceEdit, kTargetEdit})
    if (HWND edit = GetDlgItem(page, id)) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(fixed), FALSE);
  if (HWND list = GetDlgItem(page, kList)) {
    (void)ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    // The order must agree with FillList: source, target, then kRegex, kContent and
    // kMismatchError.
    const struct {
      UINT text;
      int width;
    } columns[] = {{107, 190}, {108, 190}, {109, 60}, {118, 60}, {125, 60}};
    int i = 0;
    for (const auto &c : columns) {
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      column.cx = c.width;
      column.pszText = const_cast<WCHAR *>(NumberText(c.text));
      (void)ListView_InsertColumn(list, i++, &column);
    }
  }
  EnableExpressionOptions(false);
  FillList(0);
  return S_OK;
} catch (...) {
  return E_FAIL;
}

// The boxes are cleared as well as disabled because ReadFields reads their check state without
// asking whether they are enabled.
void iNVexclude::EnableExpressionOptions(bool enabled) {
  if (!enabled) SetCheck(page, kContentBox, false);
  if (!enabled) SetCheck(page, kMismatchBox, false);
  Enable(page, kContentBox, enabled);
  Enable(page, kMismatchBox, enabled);
}

int iNVexclude::SelectedRow() const {
  HWND list = page ? GetDlgItem(page, kList) : nullptr;
  return list ? ListView_GetNextItem(list, -1, LVNI_SELECTED) : -1;
}

// Brings the rows in line with the entries so that row i shows entry i, which PageMessage relies
// on when it uses the selected row as an index. Existing rows are rewritten in place, which keeps
// their selection.
void iNVexclude::FillList(int selected) {
  HWND list = page ? GetDlgItem(page, kList) : nullptr;
  if (!list) return;
  const int rows = ListView_GetItemCount(list);
  const int count = static_cast<int>(entries.size());
  for (int i = 0; i < count; ++i) {
    const EXITEM &e = entries[static_cast<size_t>(i)];
    if (i >= rows) {
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = const_cast<WCHAR *>(e.source.c_str());
      (void)ListView_InsertItem(list, &item);
    } else {
      SetItemText(list, i, 0, e.source.c_str());
    }
    SetItemText(list, i, 1, e.target.c_str());
    int column = 2;
    for (int bit : {kRegex, kContent, kMismatchError})
      SetItemText(list, i, column++, NumberText((e.options & bit) ? 116 : 117));
  }
  // Deleting from the end keeps the remaining row numbers valid.
  for (int i = ListView_GetItemCount(list) - 1; i >= count; --i) (void)ListView_DeleteItem(list, i);
  if (selected >= 0 && selected < count) {
    // A row that becomes selected here sends LVN_ITEMCHANGED, through which PageMessage loads the
    // entry into the fields.
    ListView_SetItemState(list, selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  UpdateButtons();
}

void iNVexclude::UpdateButtons() {
  HWND list = page ? GetDlgItem(page, kList) : nullptr;
  const bool selected = SelectedRow() >= 0;
  Enable(page, kModify, selected);
  Enable(page, kRemove, selected);
  Enable(page, kRemoveAll, list && ListView_GetItemCount(list) > 0);
}

// Selecting an entry can change it: one marked kEscaped is turned into a plain entry for good, and
// its codes are released because it no longer is an expression.
void iNVexclude::ShowEntry(int index) {
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return;
  EXITEM &e = entries[static_cast<size_t>(index)];
  if (e.options & kEscaped) {
    e.source = Unescaped(e.source);
    e.target = Unescaped(e.target);
    e.options &= ~(kRegex | kEscaped);
    ReleaseCodes(e, -1);
  }
  SetDlgItemTextW(page, kSourceEdit, e.source.c_str());
  SetDlgItemTextW(page, kTargetEdit, e.target.c_str());
  const bool expression = (e.options & kRegex) != 0;
  SetCheck(page, kRegexBox, expression);
  EnableExpressionOptions(expression);
  if (expression) {
    SetCheck(page, kContentBox, (e.options & kContent) != 0);
    SetCheck(page, kMismatchBox, (e.options & kMismatchError) != 0);
  }
}

// Cuts both texts to 255 characters. The new entry is active, has no codes and never carries
// kEscaped.
iNVexclude::EXITEM iNVexclude::ReadFields() const {
  EXITEM e;
  e.source = ItemText(page, kSourceEdit).substr(0, 255);
  e.target = ItemText(page, kTargetEdit).substr(0, 255);
  if (Checked(page, kRegexBox)) e.options |= kRegex;
  if (Checked(page, kContentBox)) e.options |= kContent;
  if (Checked(page, kMismatchBox)) e.options |= kMismatchError;
  return e;
}

void iNVexclude::ChooseFile() {
  bFileOpen dialog(true);
  dialog.SetFilter(u"Ausschlu\u00df|*.regex||");
  WCHAR folder[520] = {};
  GetProfilePath(static_cast<IHostDepends *>(this), u"WordLists", folder, 520);
  dialog.SetInitialFolder(folder);
  dialog.Record().hwndOwner = page;
  if (dialog.DoModal()) LoadFields(dialog.GetFileName(0));
}

bool iNVexclude::PageMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  SetStartsValid(false);  // the page may change the list
  if (message == WM_NOTIFY) {
    const auto *header = reinterpret_cast<const NMHDR *>(lParam);
    if (!header || header->idFrom != static_cast<UINT_PTR>(kList) || header->code != LVN_ITEMCHANGED) return false;
    const auto *change = reinterpret_cast<const NMLISTVIEW *>(lParam);
    // Only the change to selected loads the fields; the notice for the row losing the selection
    // would otherwise show the old entry.
    if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
      ShowEntry(change->iItem);
    UpdateButtons();
    return true;
  }
  if (message != WM_COMMAND) return false;
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (code != BN_CLICKED) return false;
  const int selected = SelectedRow();
  switch (id) {
    case kRegexBox:
      EnableExpressionOptions(Checked(page, kRegexBox));
      return true;
    case kAddButton:
      entries.push_back(ReadFields());
      if (language) Compile();
      FillList(static_cast<int>(entries.size()) - 1);
      return true;
    case kModify:
      if (selected < 0 || static_cast<size_t>(selected) >= entries.size()) return true;
      {
        EXITEM next = ReadFields();
        EXITEM &e = entries[static_cast<size_t>(selected)];
        // Released before the assignment, which overwrites the pointers with the empty ones from
        // ReadFields. The old state is carried over, so a temporary entry stays temporary.
        ReleaseCodes(e, -1);
        next.state = e.state;
        e = next;
      }
      if (language) Compile();
      FillList(selected);
      return true;
    case kRemove:
      if (selected < 0 || static_cast<size_t>(selected) >= entries.size()) return true;
      ReleaseCodes(entries[static_cast<size_t>(selected)], -1);
      entries.erase(entries.begin() + selected);
      if (language) Compile();
      // After the last of three rows is removed, min(2, 1) selects row 1; an emptied list gives -1
      // and selects nothing.
      FillList(std::min(selected, static_cast<int>(entries.size()) - 1));
      // The row often stays selected while its entry changes, so no notice arrives and the fields
      // must be loaded here.
      ShowEntry(SelectedRow());
      return true;
    case kRemoveAll:
      for (EXITEM &e : entries) ReleaseCodes(e, -1);
      entries.clear();
      // Compile is not called on this path, so the bit is cleared by hand.
      scanState &= ~1u;
      FillList(-1);
      return true;
    case kLoad:
      ChooseFile();
      return true;
    default:
      return false;
  }
}
