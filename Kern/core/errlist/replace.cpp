// Replacements of the error list: keys and their search, storing, finding and handing
// out corrections, the segment-edited mark, the state-change rule of one entry, and the
// replacement enumeration and index.
#include <cstring>
#include <interfaces/profile.h>
#include "errlist.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "trace/trace.h"

namespace {
// Compares two items on as many keys as the mode asks for. Callers build the mode by masking the
// sought key's mask with firstMask, so a key that either side lacks is not compared. Segment, kind
// and key3 must agree in every mode; key3 is 0 in an item made from a record too short to carry
// it.
bool SameKeys(const REPLACE_ITEM &a, const REPLACE_ITEM &b, uint32_t mode) {
  if (mode == 15 && a.fileIndex != b.fileIndex) return false;
  if (a.segment != b.segment || a.kind != b.kind || a.key3 != b.key3) return false;
  // With any other mode the three keys above decide alone: in mode 0, two items with the same
  // segment, kind and key3 are the same even if key1 differs.
  if (mode != 1 && mode != 2 && mode != 3 && mode != 7 && mode != 15) return true;
  if (a.key1 != b.key1 || a.key2 != b.key2) return false;
  if (mode == 1) return true;
  if (a.key4 != b.key4) return false;
  if (mode == 2 || mode == 3) return true;
  // Reached with modes 7 and 15 only. The file index that mode 15 adds was already compared at the
  // top.
  return std::memcmp(&a.keyId, &b.keyId, sizeof(GUID)) == 0;
}

// Unlike SameKeys this compares every field, the mask and the entry included. The text is compared
// by address, not by characters; AddReplacement interns it first. Two equal texts at different
// addresses would only cause the item to be stored again.
bool SameItem(const REPLACE_ITEM &a, const REPLACE_ITEM &b) {
  return a.mask == b.mask && a.kind == b.kind && a.segment == b.segment && a.key1 == b.key1 && a.key2 == b.key2 &&
         a.text == b.text && a.key3 == b.key3 && a.entry == b.entry && a.key4 == b.key4 &&
         std::memcmp(&a.keyId, &b.keyId, sizeof(GUID)) == 0 && a.fileIndex == b.fileIndex;
}

HRESULT CopyForCaller(IMalloc *allocator, const WCHAR *text, const WCHAR **out) {
  WCHAR *copy = nullptr;
  int n = 0;
  // A null text is handed out as an empty string, so a caller of GetAt needs no null test after
  // success.
  HRESULT hr = AllocStringCopy(&copy, &n, allocator, text ? text : u"", -1);
  *out = copy;
  return hr;
}
}  // namespace

// Reads only the fields that the record's size covers and notes in the mask which optional ones
// were there. The text is still the caller's pointer, so it must be interned before the key is
// stored.
REPLACE_ITEM iErrorList::KeyOf(const REPLACEMENT &r) const {
  REPLACE_ITEM key{};
  key.kind = r.kind;
  key.segment = r.segment;
  key.key1 = r.key1;
  key.key2 = r.key2;
  key.text = r.text;
  // No finding yet: -1 must not be mistaken for entry 0. AddReplacement sets the real one.
  key.entry = -1;
  if (r.size >= REPLACEMENT_SIZE_KEY3) {
    key.key3 = r.key3;
    key.mask |= REPLACE_ITEM::kKey3;
  }
  if (r.size >= REPLACEMENT_SIZE_KEY4) {
    key.key4 = r.key4;
    key.mask |= REPLACE_ITEM::kKey4;
  }
  if (r.size >= REPLACEMENT_SIZE_KEYID) {
    key.keyId = r.keyId;
    key.mask |= REPLACE_ITEM::kKeyId;
  }
  return key;
}

// Linear search in storing order; the first match wins. An erase moves later items down, so a
// position is good only until the next change.
int iErrorList::FindKey(const REPLACE_ITEM &key, uint32_t mode) const {
  for (size_t i = 0; i < replacements.size(); ++i)
    if (SameKeys(replacements[i], key, mode)) return static_cast<int>(i);
  return -1;
}

// Writes no field beyond r.size. The pointers handed out are the list's own, not copies; GetAt is
// the method that copies them for the caller.
void iErrorList::FillReplacement(const REPLACE_ITEM &item, REPLACEMENT &r) const {
  r.kind = item.kind;
  r.segment = item.segment;
  r.key1 = item.key1;
  r.key2 = item.key2;
  r.text = item.text;
  if (r.size >= REPLACEMENT_SIZE_KEY3) r.key3 = item.key3;
  if (r.size >= REPLACEMENT_SIZE_KEY4) r.key4 = item.key4;
  if (r.size >= REPLACEMENT_SIZE_KEYID) r.keyId = item.keyId;
  // The file names come from the finding, not from the item's file index. A replacement without a
  // finding gives null for both.
  const ERROR_ITEM *e = item.entry >= 0 ? Entry(static_cast<ULONG>(item.entry)) : nullptr;
  if (r.size >= REPLACEMENT_SIZE_SOURCEFILE) r.sourceFile = e ? e->sourceFile : nullptr;
  if (r.size >= REPLACEMENT_SIZE_FULL) r.targetFile = e ? e->targetFile : nullptr;
}

// ---- the state-change rule ----

bool iErrorList::StatesMayChange(int32_t oldState) const {
  IProfileW *profile = nullptr;
  // Without a profile no state may change.
  if (FAILED(QueryHostProfile(host, &profile)) || !profile) return false;
  DWORD value = 0;
  HRESULT hr = profile->GetValue(QVPROF_STATEOPTIONS, &value, sizeof(value));
  profile->Release();
  // A value that can't be read counts as a refusal, just like a missing MAYCHANGE bit.
  if (hr != S_OK || !(value & QVSTATE_MAYCHANGE)) return false;
  // With ONLYUNDECIDED set, a finding that already has a state such as IsError keeps it. A locked
  // finding keeps its state under all options.
  if ((value & QVSTATE_ONLYUNDECIDED) && oldState != ErrorState::Undefined) return false;
  return oldState != ErrorState::Locked;
}

void iErrorList::SetEntryState(ERROR_ITEM &e, int32_t state) {
  // The old state must be counted out before it is overwritten. Going from one decided state to
  // another takes one off and adds one, so a count of 3 stays 3. The test for zero keeps the
  // counter from going below it.
  if (IsDecidedState(e.state) && decided) --decided;
  if (IsDecidedState(state)) ++decided;
  e.state = state;
  dirty = true;
}

void iErrorList::ChangeState(LONG index, int32_t state) {
  // An index of -1 is normal here: it comes from a replacement that belongs to no finding.
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return;
  ERROR_ITEM &e = entries[static_cast<size_t>(index)];
  // An equal state returns before the profile is asked, so nothing is redrawn or marked as
  // changed.
  if (e.state == state || !StatesMayChange(e.state)) return;
  SetEntryState(e, state);
  // The table's state cell shows the new state.
  const size_t v = static_cast<size_t>(index);
  // The column of cell texts can be shorter than the entries, hence its own bounds test.
  if (v < cellTexts[ECI_STATE].size()) cellTexts[ECI_STATE][v] = Intern(StateText(state));
  RefreshTable(index);
  WriteStatusPanes();
}

// ---- storing and finding ----

HRESULT iErrorList::MarkSegmentEdited(const REPLACEMENT &r) {
  // The file names may be read only from a full-size record. A shorter one is accepted without
  // effect.
  if (r.size < REPLACEMENT_SIZE_FULL || !r.sourceFile) return S_OK;
  // A record without a target document means the source document is its own target. SegmentEntry
  // uses the same rule.
  const WCHAR *target = r.targetFile && *r.targetFile ? r.targetFile : r.sourceFile;
  bool found = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ERROR_ITEM &e = entries[i];
    if (e.segment != r.segment || !EqualText(e.sourceFile, r.sourceFile) || !EqualText(e.targetFile, target))
      continue;
    found = true;
    // All findings of the segment are marked, not just the first. ChangeState may still refuse
    // one, for example a locked finding.
    ChangeState(static_cast<LONG>(i), ErrorState::SegmentEdited);
  }
  if (!found) return S_OK;
  dirty = true;
  RefreshTable(currentEntry);
  return S_OK;
}

// Gives the first finding of the segment, or -1. It reads both file names unchecked by size, so
// the caller must have tested for a full-size record.
int32_t iErrorList::SegmentEntry(const REPLACEMENT &r) const {
  const WCHAR *target = r.targetFile && *r.targetFile ? r.targetFile : r.sourceFile;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ERROR_ITEM &e = entries[i];
    if (e.segment == r.segment && EqualText(e.sourceFile, r.sourceFile) && EqualText(e.targetFile, target))
      return static_cast<int32_t>(i);
  }
  return -1;
}

// Stores, overwrites or removes a correction. The text decides: with a text the matching item is
// replaced or a new one added, with a null text the matching item is removed. An edited mark
// stores nothing and goes to MarkSegmentEdited.
HRESULT iErrorList::AddReplacement(const REPLACEMENT *r) {
  if (!r || r->size < REPLACEMENT_SIZE_MIN) return E_INVALIDARG;
  try {
    if (r->kind == REPLACE_EDITED) return MarkSegmentEdited(*r);
    REPLACE_ITEM key = KeyOf(*r);
    key.mask |= REPLACE_ITEM::kFileIndex;
    const WCHAR *document =
        r->size >= REPLACEMENT_SIZE_SOURCEFILE && r->sourceFile && *r->sourceFile ? r->sourceFile : currentSource;
    key.fileIndex = static_cast<int32_t>(files.AddPath(document ? document : u""));
    // While findings are still being added, the correction belongs to the one added last; after
    // the commit it belongs to the current one.
    key.entry = !committed && lastAdded != -1 ? lastAdded : currentEntry;
    // A correction the editor wrote itself belongs to the first finding of its segment (or
    // to none), not to whichever finding the list shows; it changes no state.
    const bool writtenElsewhere =
        r->kind == REPLACE_WRITTEN && r->size >= REPLACEMENT_SIZE_FULL && r->sourceFile && *r->sourceFile;
    if (writtenElsewhere) key.entry = SegmentEntry(*r);
    int found = FindKey(key, key.mask & firstMask);
    if (found < 0) {
      TraceInt(u"Segment", r->segment);
      TraceString(u"ReplaceWith", r->text ? r->text : u"(null)");
      // Removing a correction that isn't stored is no error.
      if (!r->text) return S_OK;
      key.text = Intern(r->text);
      // The first stored item fixes which keys all later searches may compare. This has to happen
      // before push_back, while the list is still empty; a list emptied by removals takes a new
      // mask with its next item.
      if (replacements.empty()) firstMask = key.mask;
      replacements.push_back(key);
      if (!writtenElsewhere) ChangeState(key.entry, ErrorState::IsError);
    } else if (r->text) {
      REPLACE_ITEM &stored = replacements[static_cast<size_t>(found)];
      TraceInt(u"Segment", r->segment);
      TraceString(u"ReplaceOld", stored.text);
      TraceString(u"ReplaceNew", r->text);
      key.text = Intern(r->text);
      // Nothing differs, so the list isn't marked as changed and the state stays as it is. The
      // same text for another finding does differ, because the entry is compared too.
      if (SameItem(stored, key)) return S_OK;
      stored = key;
      if (!writtenElsewhere) ChangeState(key.entry, ErrorState::IsError);
    } else {
      replacements.erase(replacements.begin() + found);
    }
    dirty = true;
    if (lastAdded == -1) RefreshTable(currentEntry);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iErrorList::FindReplacement(REPLACEMENT *r) {
  // The search is answered only while exactly one row is selected.
  if (selectedRows != 1) return E_FAIL;
  if (!r || r->size < REPLACEMENT_SIZE_MIN) return E_INVALIDARG;
  REPLACE_ITEM key = KeyOf(*r);
  // KeyOf doesn't set the file index bit, so the document plays no part in this search.
  int found = FindKey(key, key.mask & firstMask);
  if (found < 0) return S_FALSE;
  FillReplacement(replacements[static_cast<size_t>(found)], *r);
  return S_OK;
}

HRESULT iErrorList::GetReplacement(ULONG n, REPLACEMENT *r) {
  if (!r) return E_POINTER;
  // This bound also holds for the filtered count below, which can't exceed the total.
  if (r->size < REPLACEMENT_SIZE_MIN || n >= replacements.size()) return E_INVALIDARG;
  const REPLACE_ITEM *item = &replacements[n];
  if (r->size >= REPLACEMENT_SIZE_FULL && r->sourceFile && *r->sourceFile) {
    // n counts the replacements of that document (and target document) only.
    const bool byTarget = r->targetFile && *r->targetFile;
    item = nullptr;
    ULONG seen = 0;
    for (const REPLACE_ITEM &candidate : replacements) {
      const ERROR_ITEM *e = candidate.entry >= 0 ? Entry(static_cast<ULONG>(candidate.entry)) : nullptr;
      if (!e || !EqualText(e->sourceFile, r->sourceFile)) continue;
      if (byTarget && !EqualText(e->targetFile, r->targetFile)) continue;
      // With replacements of documents A, B, A and n = 1 for A, the first is passed as number 0, B
      // is skipped and the third is returned. Items without a finding are never counted here.
      if (seen++ == n) {
        item = &candidate;
        break;
      }
    }
    if (!item) return E_INVALIDARG;
  }
  FillReplacement(*item, *r);
  return S_OK;
}

// ---- IReplacementEnum, IReplacementIndex ----

HRESULT iErrorList::GetReplacementCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(replacements.size());
  // The count is written in both cases; S_FALSE only says that it is 0.
  return replacements.empty() ? S_FALSE : S_OK;
}

HRESULT iErrorList::GetAt(ULONG index, IMalloc *alloc, REPLACEMENT *r, ULONG *size) {
  if (!r || !size) return E_POINTER;
  if (!alloc) return E_INVALIDARG;
  if (index >= replacements.size()) return QV_S_NOMOREITEMS;
  if (*size < REPLACEMENT_SIZE_FULL || r->size < REPLACEMENT_SIZE_FULL) return TYPE_E_BUFFERTOOSMALL;
  FillReplacement(replacements[index], *r);
  *size = REPLACEMENT_SIZE_FULL;
  const WCHAR *text = r->text, *source = r->sourceFile, *target = r->targetFile;
  // The list's pointers are cleared before copying. If a copy fails, Free then releases only what
  // was copied and never the list's own texts.
  r->text = r->sourceFile = r->targetFile = nullptr;
  if (FAILED(CopyForCaller(alloc, text, &r->text)) || FAILED(CopyForCaller(alloc, source, &r->sourceFile)) ||
      FAILED(CopyForCaller(alloc, target, &r->targetFile))) {
    Free(alloc, r, REPLACEMENT_SIZE_FULL);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Takes back the texts that GetAt handed out and needs the same allocator. The pointers are
// cleared, so a second call finds nothing to release.
HRESULT iErrorList::Free(IMalloc *alloc, REPLACEMENT *r, ULONG size) {
  if (!r) return E_POINTER;
  if (!alloc) return E_INVALIDARG;
  if (size < REPLACEMENT_SIZE_FULL || r->size < REPLACEMENT_SIZE_FULL) return TYPE_E_BUFFERTOOSMALL;
  for (const WCHAR **text : {&r->text, &r->sourceFile, &r->targetFile}) {
    if (*text) alloc->Free(const_cast<WCHAR *>(*text));
    *text = nullptr;
  }
  return S_OK;
}

HRESULT iErrorList::FindEntry(const REPLACEMENT *r, LONG *entry) {
  if (!r || !entry) return E_POINTER;
  if (r->size < REPLACEMENT_SIZE_MIN) return E_INVALIDARG;
  REPLACE_ITEM key = KeyOf(*r);
  int found = FindKey(key, key.mask & firstMask & ~uint32_t(REPLACE_ITEM::kFileIndex));
  // Only an item stored with key3 gives an answer. The entry returned with S_OK can be -1, for a
  // correction that belongs to no finding.
  if (found < 0 || !(replacements[static_cast<size_t>(found)].mask & REPLACE_ITEM::kKey3)) return E_FAIL;
  *entry = replacements[static_cast<size_t>(found)].entry;
  return S_OK;
}
