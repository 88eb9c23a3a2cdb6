// ProjectDocuments: the document list, its numbering for the check run and its XML form.
#include "project/documents.h"
#include "project/configfiles.h"

#include <new>
#include <string>
#include <win32/file.h>
#include "objects/alloc.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include "project/heap.h"
#include "settings/settingstext.h"
#include "objects/decimaltext.h"

namespace {
// The attribute's text; false when it is missing.
bool Attribute(IQVXmlNode *element, const WCHAR *name, IMalloc *heap, std::u16string &out) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  // A success without a text counts as missing too, while an empty text still returns true;
  // NumberAttribute tells these two apart through emptyIsMissing.
  if (element->GetAttribute(name, heap, &text, &length) != S_OK || !text) return false;
  out.assign(text);
  // The text comes from the heap passed in and belongs to the caller, so it goes back there once
  // it is copied.
  heap->Free(text);
  return true;
}

// Gives missing for an absent attribute and, with emptyIsMissing, for an empty one as well.
// ReadValues asks for the link this way, so an empty link means -1 and not whatever ParseDecimal
// makes of an empty text.
LONG NumberAttribute(IQVXmlNode *element, const WCHAR *name, IMalloc *heap, LONG missing, bool emptyIsMissing) {
  std::u16string text;
  if (!Attribute(element, name, heap, text)) return missing;
  if (emptyIsMissing && text.empty()) return missing;
  return ParseDecimal(text.c_str());
}

}  // namespace

void ProjectDocuments::Clear() { entries.clear(); }

// Compares by code units, so paths that differ only in letter case are two entries, for
// AddDocument as well.
int ProjectDocuments::Find(const WCHAR *path) const {
  if (!path) return -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].path == path) return static_cast<int>(i);
  return -1;
}

HRESULT ProjectDocuments::AddDocument(const WCHAR *path, LONG source, LONG target) {
  if (!path || !*path) return E_INVALIDARG;
  if (Find(path) >= 0) return S_FALSE;
  Document d;
  d.path = path;
  d.source = source;
  d.target = target;
  entries.push_back(std::move(d));
  return S_OK;
}

// Links are positions in the list, so taking out an entry renumbers the later ones. With the links
// -1, 0, -1, 2, removing entry 0 leaves -1, -1, 1: the first partner loses its source, the second
// still names the same one. An index past the end is ignored.
void ProjectDocuments::Remove(UINT r) {
  if (r >= entries.size()) return;
  entries.erase(entries.begin() + r);
  for (Document &d : entries) {
    if (d.link == static_cast<LONG>(r)) d.link = -1;
    else if (d.link > static_cast<LONG>(r)) --d.link;
  }
}

void ProjectDocuments::Insert(UINT position, Document document) {
  if (position > entries.size()) position = static_cast<UINT>(entries.size());
  // Runs before the new entry is in the list, so that entry's own link is left as given and has to
  // use the numbering after the insertion. Inserting at 1 turns the links 0 and 1 into 0 and 2.
  for (Document &d : entries)
    if (d.link >= static_cast<LONG>(position)) ++d.link;
  entries.insert(entries.begin() + position, std::move(document));
}

// A link past the end or to the entry itself counts as no link, so such an entry stands for
// itself.
bool ProjectDocuments::IsPartner(UINT j) const {
  if (j >= entries.size()) return false;
  LONG link = entries[j].link;
  return link >= 0 && static_cast<size_t>(link) < entries.size() && link != static_cast<LONG>(j);
}

// Looks only at the entry directly after j, so a source's partners have to follow it without a
// gap. With several partners the first one is enough for the answer.
bool ProjectDocuments::HasPartnerBehind(UINT j) const {
  return j + 1 < entries.size() && entries[j + 1].link == static_cast<LONG>(j);
}

// Uses the same test as GetDocument, and the two have to change together. For the active entries
// A, B (link 0), C (link 0) and D the count is 3: A is left out because it appears through B and
// C.
UINT ProjectDocuments::CountActive() const {
  UINT n = 0;
  for (UINT j = 0; j < entries.size(); ++j)
    if ((entries[j].flags & kActive) && (IsPartner(j) || !HasPartnerBehind(j))) ++n;
  return n;
}

// For the entries A, B (link 0), C (link 0) and D, number 0 gives A with B, 1 gives A with C, and
// 2 gives D with null. The pointers lead into the list, so a change to the list can invalidate
// them.
bool ProjectDocuments::GetDocument(UINT n, const std::u16string **source, const std::u16string **partner) const {
  if (source) *source = nullptr;
  if (partner) *partner = nullptr;
  for (UINT j = 0; j < entries.size(); ++j) {
    if (!(entries[j].flags & kActive)) continue;
    bool isPartner = IsPartner(j);
    if (!isPartner && HasPartnerBehind(j)) continue;
    // n counts down over the entries that qualify; the one met at 0 is the answer.
    if (n-- != 0) continue;
    if (isPartner) {
      // Only the partner's own flag was tested, so its source is named even when the source is not
      // active.
      if (source) *source = &entries[static_cast<size_t>(entries[j].link)].path;
      if (partner) *partner = &entries[j].path;
    } else if (source) {
      *source = &entries[j].path;
    }
    return true;
  }
  return false;
}

HRESULT ProjectDocuments::GetLanguage(UINT kind, UINT index, LONG *lcid) const {
  if (!lcid) return E_POINTER;
  if (kind > 1) return kBadIndex;
  if (entries.empty() && index == 0) {
    *lcid = kind == 0 ? defaultSource : defaultTarget;
  } else {
    // kBadIndex is the positive number 1413, which SUCCEEDED accepts, so a caller has to compare
    // with it. The output is not written in that case.
    if (index >= entries.size()) return kBadIndex;
    *lcid = kind == 0 ? entries[index].source : entries[index].target;
  }
  return *lcid == -1 ? S_FALSE : S_OK;
}

HRESULT ProjectDocuments::CountFiles(UINT *count) const {
  if (!count) return E_POINTER;
  *count = Count();
  return *count ? S_OK : S_FALSE;
}

// The outputs are cleared before the index is checked, so a bad index leaves null and 0 rather
// than old values.
HRESULT ProjectDocuments::GetFile(UINT index, IMalloc *allocator, WCHAR **text, UINT *length) const {
  if (!text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  if (index >= entries.size()) return kBadIndex;
  const std::u16string &file = entries[index].path;
  int n = 0;
  HRESULT hr = AllocStringCopy(text, &n, allocator, file.c_str(), static_cast<int>(file.size()));
  *length = static_cast<UINT>(n);
  return hr;
}

HRESULT ProjectDocuments::FindFile(const WCHAR *path, LONG *index) const {
  if (!index) return E_POINTER;
  *index = Find(path);
  return *index >= 0 ? S_OK : E_FAIL;
}

HRESULT ProjectDocuments::GetFileName(ULONG index, WCHAR *buffer, ULONG *size) const {
  if (!buffer || !size) return E_POINTER;
  if (index >= entries.size()) return E_INVALIDARG;
  const std::u16string &path = entries[index].path;
  // The room asked for includes the final zero, the length given on success does not: a path of 5
  // characters needs 6 and then reports 5.
  if (*size < path.size() + 1) {
    *size = static_cast<ULONG>(path.size() + 1);
    return TYPE_E_BUFFERTOOSMALL;
  }
  // copy writes no final zero, so it is set separately.
  path.copy(buffer, path.size());
  buffer[path.size()] = 0;
  *size = static_cast<ULONG>(path.size());
  return S_OK;
}

HRESULT ProjectDocuments::SetFileName(ULONG index, const WCHAR *path, bool *changed) {
  if (changed) *changed = false;
  if (!path) return E_POINTER;
  if (index >= entries.size()) return E_INVALIDARG;
  std::u16string &old = entries[index].path;
  if (old == path) return S_OK;
  old = path;
  if (changed) *changed = true;
  return S_OK;
}

bool ProjectDocuments::AnyFileExists() const {
  for (const Document &d : entries)
    if (GetFileAttributesW(d.path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  return false;
}

// In a pair the source language comes from the first entry and the target from its partner: A with
// source 1033 and target -1, followed by B with link 0, source -1 and target 1031, passes. An
// empty list passes too.
bool ProjectDocuments::HasAllLanguages() const {
  for (UINT j = 0; j < entries.size(); ++j) {
    if (!IsPartner(j) && entries[j].source == -1) return false;
    if (!HasPartnerBehind(j) && entries[j].target == -1) return false;
  }
  return true;
}

HRESULT ProjectDocuments::ReadValues(IQVXmlDocument *document, IQVXmlNode *node) {
  if (!node) return E_POINTER;
  const bool configuration = IsConfigurationFile(document) != 0;
  HeapMalloc heap;
  if (!heap.Get()) return E_OUTOFMEMORY;
  IQVXmlNode *files = FindChildElement(node, nullptr, u"ImportFiles", nullptr, nullptr, heap.Get());
  if (!files) {
    // Without the element the default languages become 0 and an ordinary project ends up with no
    // documents; nothing of the earlier state stays.
    defaultSource = defaultTarget = 0;
    if (!configuration) entries.clear();
    return S_OK;
  }
  defaultSource = NumberAttribute(files, u"slcid", heap.Get(), 0, false);
  defaultTarget = NumberAttribute(files, u"tlcid", heap.Get(), 0, false);
  HRESULT hr = S_OK;
  if (!configuration) {
    try {
      // The documents are gathered in a list of their own and swapped in at the end, so running
      // out of memory leaves the current ones in place. The default languages have already changed
      // by then.
      std::vector<Document> read;
      for (IQVXmlNode *file = FindChildElement(files, nullptr, u"File", nullptr, nullptr, heap.Get()); file;) {
        Document d;
        WCHAR *text = nullptr;
        ULONG length = 0;
        if (file->GetText(heap.Get(), &text, &length) == S_OK && text) {
          d.path.assign(text);
          heap.Get()->Free(text);
        }
        // Each missing attribute has a default, so an element with nothing but its text becomes an
        // active entry without link, languages or filter.
        d.link = NumberAttribute(file, u"link", heap.Get(), -1, true);
        d.source = NumberAttribute(file, u"srclang", heap.Get(), -1, false);
        d.target = NumberAttribute(file, u"dstlang", heap.Get(), -1, false);
        std::u16string filter;
        if (Attribute(file, u"import", heap.Get(), filter) && !filter.empty()) ParseGuid(filter.c_str(), d.filter);
        d.flags = static_cast<DWORD>(NumberAttribute(file, u"flags", heap.Get(), kActive, false));
        read.push_back(std::move(d));
        // The search goes on from the current element, so that one is released only after the next
        // is found.
        IQVXmlNode *next = FindChildElement(files, file, u"File", nullptr, nullptr, heap.Get());
        file->Release();
        file = next;
      }
      entries.swap(read);
    } catch (const std::bad_alloc &) {
      hr = E_OUTOFMEMORY;
    }
  }
  files->Release();
  return hr;
}

namespace {
// The path as the project file names it: below the folder, the part after it.
std::u16string StoredPath(const ProjectDocuments::Document &d, const WCHAR *folder) {
  if (!d.relative || !folder || !*folder) return d.path;
  std::u16string base(folder);
  while (!base.empty() && IsPathSeparator(base.back())) base.pop_back();
  // Below C:\proj, the path C:\proj\a\b.txt becomes a\b.txt, while C:\project\b.txt stays whole
  // because no separator follows the folder's name. The length test keeps the rest from being
  // empty, and letter case has to match.
  if (base.empty() || d.path.size() <= base.size() + 1 || d.path.compare(0, base.size(), base) != 0 ||
      !IsPathSeparator(d.path[base.size()]))
    return d.path;
  return d.path.substr(base.size() + 1);
}
}  // namespace

HRESULT ProjectDocuments::WriteValues(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *projectFolder) const {
  if (!document || !node) return E_POINTER;
  const bool configuration = IsConfigurationFile(document) != 0;
  HeapMalloc heap;
  if (!heap.Get()) return E_OUTOFMEMORY;
  // The element is written afresh, so that no attribute of an earlier write stays; a second
  // one a hand-made file holds goes too, or reading would find it in place of the written one.
  IQVXmlNode *files = nullptr;
  // Each round searches from the start again, as the element found before is gone.
  while ((files = FindChildElement(node, nullptr, u"ImportFiles", nullptr, nullptr, heap.Get())) != nullptr) {
    const HRESULT removed = document->RemoveNode(nullptr, files);
    files->Release();
    files = nullptr;
    // Going on here would find the same element again and never end.
    if (FAILED(removed)) return removed;
  }
  if (FAILED(document->CreateElement(u"ImportFiles", node, &files)) || !files) return E_FAIL;
  HRESULT hr = S_OK;
  try {
    // A default of 0 is left out, because ReadValues takes a missing attribute as 0.
    if (defaultSource != 0) files->SetAttribute(u"slcid", DecimalText(defaultSource).c_str(), -1);
    if (defaultTarget != 0) files->SetAttribute(u"tlcid", DecimalText(defaultTarget).c_str(), -1);
    if (!configuration) {
      for (const Document &d : entries) {
        IQVXmlNode *file = nullptr;
        if (FAILED(document->CreateElement(u"File", files, &file)) || !file) {
          hr = E_FAIL;
          break;
        }
        const std::u16string stored = StoredPath(d, projectFolder);
        file->SetText(stored.c_str(), static_cast<int>(stored.size()));
        file->SetAttribute(u"link", DecimalText(d.link).c_str(), -1);
        file->SetAttribute(u"srclang", DecimalText(d.source).c_str(), -1);
        file->SetAttribute(u"dstlang", DecimalText(d.target).c_str(), -1);
        // The flags are written as a signed number and ReadValues casts them back, so the top bit
        // survives if DecimalText and ParseDecimal handle negative numbers, as the links of -1
        // need anyway.
        file->SetAttribute(u"flags", DecimalText(static_cast<LONG>(d.flags)).c_str(), -1);
        if (!IsEqualGuid(d.filter, GUID_NULL)) {
          WCHAR text[40];
          file->SetAttribute(u"import", GuidToString(d.filter, text, 40), -1);
        }
        file->Release();
      }
    }
  } catch (const std::bad_alloc &) {
    hr = E_OUTOFMEMORY;
  }
  files->Release();
  return hr;
}
