// DocumentAdder: adding one document with its partners, and the file filters of the
// import filters for the file dialogs and the folder scan.
#include "project/adddocs.h"

#include <algorithm>
#include <new>
#include <win32/nls.h>
#include <win32/wstring.h>
#include "coretexts.h"
#include "objects/alloc.h"
#include "objects/paths.h"
#include "project/folderscan.h"
#include "project/heap.h"

namespace {
enum : UINT { IDS_ALL_FILES_ONLY = 1434, IDS_ALL_FILES = 1470 };

// The characters after the first '|' up to the next '|' or the end.
std::u16string_view PatternPart(const std::u16string &text) {
  // The view points into text, so the caller's string must outlive it. "Text|*.txt;*.log|" gives
  // "*.txt;*.log"; without any '|' the view is empty, and without a second one it runs to the end.
  size_t first = text.find(u'|');
  if (first == std::u16string::npos) return {};
  size_t end = text.find(u'|', first + 1);
  return std::u16string_view(text).substr(first + 1, end == std::u16string::npos ? std::u16string::npos : end - first - 1);
}

// Folds only A to Z, by adding 32, so "*.TXT" equals "*.txt" whatever the locale, while other
// letters must match exactly.
bool SameNoAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}
}  // namespace

// S_OK needs a filter that claims the path and hands back a non-empty new one. AddDocument takes
// every other result, a null filter included, as a reason to keep the path it has.
HRESULT DocumentAdder::ConvertDocument(IImportFilter *filter, const WCHAR *path, HWND window, std::u16string &newPath) {
  if (!filter) return E_POINTER;
  void *p = nullptr;
  if (FAILED(filter->QueryInterface(IID_IImportConvert, &p)) || !p) return E_FAIL;
  IImportConvert *convert = static_cast<IImportConvert *>(p);
  HRESULT hr = E_FAIL;
  HeapMalloc heap;
  WCHAR *converted = nullptr;
  // The heap is tested first, so converted can only be set when there is a heap to free it with.
  if (heap.Get() && convert->CanConvert(path, 0) == S_OK &&
      convert->Convert(window, path, heap.Get(), &converted) == S_OK && converted) {
    newPath = converted;
    hr = newPath.empty() ? E_FAIL : S_OK;
  }
  if (converted) heap.Get()->Free(converted);
  convert->Release();
  return hr;
}

// A false answer also ends AddDocument's loop over index, so partners are reached only when a
// filter numbers them from 0 without gaps.
bool DocumentAdder::FindPartnerFile(IImportFilter *filter, ULONG index, const WCHAR *path, std::u16string &partner) {
  if (!filter) return false;
  void *p = nullptr;
  if (FAILED(filter->QueryInterface(IID_IImportFilterPair, &p)) || !p) return false;
  IImportFilterPair *pair = static_cast<IImportFilterPair *>(p);
  HeapMalloc heap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  bool found = heap.Get() && pair->FindPartner(index, path, heap.Get(), &text, &length) == S_OK && text;
  // The length is only an upper bound: wcsnlen stops at an earlier zero, so a terminator counted
  // in it stays out of the path.
  if (found) partner.assign(text, wcsnlen(text, length));
  if (text) heap.Get()->Free(text);
  pair->Release();
  return found && !partner.empty();
}

// Adds a document and then, through one nested call per partner file, its partners. A nested call
// has a valid partnerOf, so it neither converts nor looks for further partners, and the recursion
// stops one level down.
int DocumentAdder::AddDocument(const WCHAR *path, LONG partnerOf, LONG source, LONG target) {
  if (!path || !*path) return 0;
  if (source == 0) source = defaultSource;
  if (target == 0) target = defaultTarget;
  if (documents.Find(path) >= 0) return 0;
  // An index that is negative or past the list makes the file an ordinary document at the end of
  // the list; it is not an error.
  const bool isPartner = partnerOf >= 0 && static_cast<UINT>(partnerOf) < documents.Count();
  ImportChoice::Identity id;
  id.source = source;
  id.target = target;
  choice.IdentifyDocument(path, isPartner, id, true, nullptr);

  ProjectDocuments::Document entry;
  entry.path = path;
  entry.source = id.source;
  entry.target = id.target;
  entry.filter = id.classId;
  UINT position;
  if (isPartner) {
    // Directly behind its source: partners added later stand before earlier ones.
    position = static_cast<UINT>(partnerOf) + 1;
    entry.link = partnerOf;
    // Only the active bit is taken over from the source; its other flags do not pass to the
    // partner.
    entry.flags = documents.At(static_cast<UINT>(partnerOf)).flags & ProjectDocuments::kActive;
    documents.Insert(position, std::move(entry));
  } else {
    std::u16string converted;
    if (ConvertDocument(id.filter, path, window, converted) == S_OK) {
      // A second duplicate check is needed because the conversion can lead to a file that is
      // listed already, which the check on the original path cannot see.
      if (documents.Find(converted.c_str()) >= 0) {
        if (id.filter) id.filter->Release();
        return 0;
      }
      entry.path = converted;
    }
    position = documents.Count();
    documents.Insert(position, std::move(entry));
  }
  // Told before the partners go in, so a source is announced ahead of its partners.
  if (added) added(position, id.title);
  if (!isPartner) {
    // Copied: nested adds insert behind this entry and may move the list's storage.
    const std::u16string entryPath = documents.At(position).path;
    std::u16string partner;
    // Each partner goes in at position + 1, so partners 0, 1 and 2 end up listed as 2, 1, 0. One
    // that is listed already adds nothing and the loop goes on. The zeros ask for the default
    // languages, not this entry's.
    for (ULONG n = 0; FindPartnerFile(id.filter, n, entryPath.c_str(), partner); ++n)
      AddDocument(partner.c_str(), static_cast<LONG>(position), 0, 0);
  }
  if (id.filter) id.filter->Release();
  return 1;
}

bool DocumentAdder::ReidentifyDocument(UINT entry, const GUID *wanted, std::u16string &title) {
  if (entry >= documents.Count()) return false;
  ProjectDocuments::Document &d = documents.At(entry);
  ImportChoice::Identity id;
  id.source = d.source;
  id.target = d.target;
  const std::u16string path = d.path;
  choice.IdentifyDocument(path.c_str(), documents.IsPartner(entry), id, false, wanted);
  // Looked up again after the call, just as the path was copied before it, so the update does not
  // rely on the reference taken earlier.
  ProjectDocuments::Document &now = documents.At(entry);
  now.filter = id.classId;
  now.source = id.source;
  now.target = id.target;
  title = id.title;
  return true;
}

IImportFilter *DocumentAdder::SettingsFilter(UINT entry) const {
  if (entry >= documents.Count()) return nullptr;
  const ProjectDocuments::Document &d = documents.At(entry);
  ImportChoice::Identity id;
  id.source = d.source;
  id.target = d.target;
  // GUID_NULL means that no filter is stored; the identification then gets no wanted filter.
  const bool stored = !IsEqualGuid(d.filter, GUID_NULL);
  choice.IdentifyDocument(d.path.c_str(), documents.IsPartner(entry), id, true, stored ? &d.filter : nullptr);
  // The reference passes to the caller, who has to release it as AddDocument does with the filter
  // it gets the same way.
  return id.filter;
}

void DocumentAdder::AskFilter(IImportFilter *filter, LONG language, std::vector<FileFilter> &list) const {
  HeapMalloc heap;
  if (!heap.Get()) return;
  filter->SetLanguages(static_cast<LCID>(language), static_cast<LCID>(language));
  WCHAR *text = nullptr;
  ULONG length = 0;
  FileFilter item;
  // An order number the filter does not set stays at -1, which sorts last.
  if (filter->GetFileFilter(heap.Get(), &text, &length, &item.order) == S_OK && text) {
    // Zero-separated parts become '|'-ended ones, up to the first empty part.
    for (ULONG i = 0; i < length; ++i) {
      // "Text", 0, "*.txt", 0, 0 becomes "Text|*.txt|": the first two zeros follow a character,
      // the third follows a zero and stops the loop. A leading zero leaves the text empty, and
      // nothing is listed.
      if (text[i] != 0) {
        item.text += text[i];
      } else if (i == 0 || text[i - 1] == 0) {
        break;
      } else {
        item.text += u'|';
      }
    }
    if (!item.text.empty()) list.push_back(std::move(item));
  }
  if (text) heap.Get()->Free(text);
}

UINT DocumentAdder::CollectFileFilters(std::vector<FileFilter> &list, int kind, int selected) const {
  list.clear();
  IEnumShareData *filters = choice.Filters();
  if (!filters) return 0;
  try {
    if (kind == kDocumentFiles) {
      while (IImportFilter *f = NextImportFilter(filters)) {
        AskFilter(f, defaultSource, list);
        f->Release();
      }
    } else {
      IImportFilter *own = nullptr;
      if (selected >= 0 && static_cast<UINT>(selected) < documents.Count()) {
        UINT entry = static_cast<UINT>(selected);
        // A selected partner stands for its source, whose filter is the one that knows the partner
        // files.
        if (documents.IsPartner(entry)) entry = static_cast<UINT>(documents.At(entry).link);
        const GUID &id = documents.At(entry).filter;
        if (!IsEqualGuid(id, GUID_NULL)) choice.FindImportFilter(id, &own);
      }
      // Without a selection, a stored filter or a match for it, own is null and every filter with
      // the pair interface is asked instead.
      if (own) {
        AskFilter(own, defaultTarget, list);
        own->Release();
      } else {
        while (IImportFilter *f = NextImportFilter(filters)) {
          void *pair = nullptr;
          if (SUCCEEDED(f->QueryInterface(IID_IImportFilterPair, &pair)) && pair) {
            // The query only tests for the interface, so its reference is dropped at once.
            static_cast<IUnknown *>(pair)->Release();
            AskFilter(f, defaultTarget, list);
          }
          f->Release();
        }
      }
    }
    // Orders 2, -1, 1 come out as 1, 2, -1, because -1 is the largest unsigned value. Equal orders
    // keep the sequence in which the filters were asked.
    std::stable_sort(list.begin(), list.end(), [](const FileFilter &a, const FileFilter &b) {
      return static_cast<ULONG>(a.order) < static_cast<ULONG>(b.order);
    });
  } catch (const std::bad_alloc &) {
    list.clear();
  }
  filters->Release();
  return static_cast<UINT>(list.size());
}

std::u16string DocumentAdder::DialogFilter(const std::vector<FileFilter> &list) {
  // This text closes the list itself with "||"; the one below ends in a single '|' because more
  // filters follow it.
  if (list.empty()) return CoreTexts().GetString(IDS_ALL_FILES_ONLY, u"All files|*.*||");
  std::u16string out = CoreTexts().GetString(IDS_ALL_FILES, u"All files|*.*|");
  for (size_t i = 0; i < list.size(); ++i) {
    std::u16string_view patterns = PatternPart(list[i].text);
    bool offered = false;
    // The whole pattern string is compared, so "*.a;*.b" and "*.b;*.a" are both offered.
    for (size_t k = 0; k < i && !offered; ++k) offered = SameNoAsciiCase(PatternPart(list[k].text), patterns);
    if (!offered) out += list[i].text;
  }
  return out;
}

void DocumentAdder::AddScanPatterns(const std::vector<FileFilter> &list, CFolderScan &scan) {
  for (const FileFilter &f : list) {
    const std::u16string &t = f.text;
    size_t at = t.find(u'|');
    // In "Text|*.txt;*.log|Web|*.htm|" at is first 4 and end 16, which gives "*.txt" and "*.log";
    // at then moves to 20, past "Web", and "*.htm" follows.
    while (at != std::u16string::npos) {
      // Patterns up to the next '|', then the next description is skipped.
      size_t end = t.find(u'|', at + 1);
      size_t stop = end == std::u16string::npos ? t.size() : end;
      for (size_t start = at + 1; start < stop;) {
        size_t semi = t.find(u';', start);
        // A ';' beyond stop belongs to a later part, so the pattern ends at stop. Empty patterns,
        // as between two ';', are passed over.
        size_t partEnd = semi == std::u16string::npos || semi > stop ? stop : semi;
        if (partEnd > start) scan.AddExtension(t.c_str() + start, static_cast<int>(partEnd - start));
        start = partEnd + 1;
      }
      at = end == std::u16string::npos ? end : t.find(u'|', end + 1);
    }
  }
}

std::u16string DocumentAdder::FirstDocumentFolder() const {
  if (documents.Count() == 0) return {};
  const std::u16string &path = documents.At(0).path;
  // Searches backwards for the last separator and leaves it out: "C:\docs\a.txt" gives "C:\docs".
  for (size_t i = path.size(); i > 0; --i)
    if (IsPathSeparator(path[i - 1])) return path.substr(0, i - 1);
  return path;
}
