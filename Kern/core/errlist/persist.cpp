// The error list inside the project file: writing its findings, corrections, totals,
// column widths and documents into one element of the project document and reading
// them back, with document paths relative to the project's folder where they can be.
#include "errlist.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <interfaces/comments.h>
#include <interfaces/logfile.h>
#include <interfaces/xmldom.h>
#include <win32/dialog.h>
#include <win32/file.h>
#include "coretexts.h"
#include "progress.h"
#include "project/projsettings.h"
#include "projectfiles.h"
#include "objects/guid.h"
#include "objects/strings.h"
#include "windows/filehelpers.h"
#include "windows/wndutil.h"
#include "windows/xmlfind.h"

namespace {

enum : UINT {
  IDS_ERRLIST_ERROR = 1365,
  IDS_ERRLIST_CANNOTSAVE = 1366,
  IDS_SAVE_REMOVING = 1455,
  IDS_SAVE_FILELIST = 1456,
  IDS_SAVE_SUMMARY = 1457,
  IDS_SAVE_FILES = 1458,
  IDS_SAVE_FINDINGS = 1459,
};

// Lists of more findings than this show a progress window while they are saved.
constexpr size_t kSaveProgressMinimum = 1000;

bool IsSeparator(WCHAR c) { return c == '\\' || c == '/'; }

// The separator a path uses: its first one, '\' when it has none.
WCHAR SeparatorOf(const std::u16string &path) {
  for (WCHAR c : path)
    if (IsSeparator(c)) return c;
  return '\\';
}

// ---- attributes ----

class CNodeReader {
 public:
  // The node is borrowed without a reference of its own, so it has to outlive the reader. The heap
  // belongs to the reader and serves to receive the strings the node hands out.
  explicit CNodeReader(IQVXmlNode *node) : node(node), heap(new iMallocHeap) {}
  ~CNodeReader() { heap->Release(); }
  CNodeReader(const CNodeReader &) = delete;
  CNodeReader &operator=(const CNodeReader &) = delete;

  // Reads an attribute, or the node's own text when the name is null. On false the output is
  // untouched, so a caller that reuses one string must look at the result.
  bool Text(const WCHAR *name, std::u16string &out) {
    WCHAR *value = nullptr;
    ULONG length = 0;
    HRESULT hr = name ? node->GetAttribute(name, heap, &value, &length) : node->GetText(heap, &value, &length);
    if (FAILED(hr) || !value) return false;
    out.assign(value, value + StrLenW(value));
    // The string came from this heap and goes back to it once copied.
    heap->Free(value);
    return true;
  }
  // Decimal with a sign; a missing attribute leaves the value.
  bool Int(const WCHAR *name, int32_t &value) {
    // Callers preset their default, such as -1 for a file index, and may ignore the result. An
    // attribute that is present but holds no digits gives 0, not the default.
    std::u16string text;
    if (!Text(name, text)) return false;
    value = ParseInt(text.c_str());
    return true;
  }
  // Skips blanks, takes one sign and stops at the first character that is no digit: " -12,5" gives
  // -12, and an empty string gives 0.
  static int32_t ParseInt(const WCHAR *p) {
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      v = v * 10 + (*p - '0');
      // The limit is one above the largest positive number so that -2147483648 can still be read.
      // "3000000000" is held at 2147483648 here and ends as 2147483647 below.
      if (v > 0x80000000LL) v = 0x80000000LL;  // clamped, never past 32 bits
    }
    if (negative) v = -v;
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    return static_cast<int32_t>(v);
  }

 private:
  IQVXmlNode *node;
  iMallocHeap *heap;
};

// Sixteen characters are enough for the longest number, "-2147483648" with its terminator, which
// takes twelve.
HRESULT SetInt(IQVXmlNode *node, const WCHAR *name, int32_t value) {
  WCHAR text[16];
  WcsFormat(text, 16, u"%i", value);
  return node->SetAttribute(name, text, -1);
}

// The 36-character form without braces.
void ClassIdText(REFGUID clsid, WCHAR *out) {
  WCHAR braced[40];
  GuidToString(clsid, braced, 40);
  // Starts one character in to leave out the opening brace, and stops before the closing one. The
  // output needs room for 37 characters.
  std::memcpy(out, braced + 1, 36 * sizeof(WCHAR));
  out[36] = 0;
}

// Reads what ClassIdText writes. Just the first 36 characters are examined and anything after them
// is ignored; a text that starts with a brace fails at the first character. On false the
// identifier is left as it was.
bool ParseClassId(const std::u16string &text, GUID &clsid) {
  if (text.size() < 36) return false;
  for (size_t i = 0; i < 36; ++i) {
    WCHAR c = text[i];
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    // Dashes must stand at 8, 13, 18 and 23, and hexadecimal digits everywhere else, which matches
    // groups of 8, 4, 4, 4 and 12.
    if (dash ? c != '-' : !hex) return false;
  }
  std::u16string braced = u"{" + text.substr(0, 36) + u"}";
  clsid = GUID{};
  ParseGuid(braced.c_str(), clsid);
  return true;
}

// A new child element (one reference) or null.
IQVXmlNode *NewChild(IQVXmlDocument *document, IQVXmlNode *parent, const WCHAR *name) {
  IQVXmlNode *node = nullptr;
  if (FAILED(document->CreateElement(name, parent, &node))) return nullptr;
  return node;
}

// Walks the element children of a node.
template <typename F>
void ForEachChild(IQVXmlNode *parent, F &&visit) {
  // Children that are not elements, or whose name cannot be fetched into the 32-character buffer,
  // are passed over. The visitor borrows the element for the length of its call and must add a
  // reference to keep it.
  INode *child = nullptr;
  if (parent->GetFirstChild(&child) != S_OK) child = nullptr;
  while (child) {
    IQVXmlNode *element = nullptr;
    if (SUCCEEDED(child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element))) && element) {
      WCHAR name[32];
      ULONG size = 32;
      if (element->GetName(name, &size) == S_OK) visit(element, static_cast<const WCHAR *>(name));
      element->Release();
    }
    // The next sibling is fetched while this child is still held, since the child is released
    // right after.
    INode *next = nullptr;
    if (child->GetNext(&next) != S_OK) next = nullptr;
    child->Release();
    child = next;
  }
}

// Paths are written or resolved relative to the project folder just when that folder exists at
// this moment; otherwise SaveFiles writes full paths.
bool UsableBase(const WCHAR *base) { return base && *base && DirectoryExists(base); }

// The plug-ins of the collection that name a class identifier, sorted by it.
class CPlugInIndex {
 public:
  // Gathers the active plug-ins first and the inactive ones after them, each with one reference
  // that the destructor releases. Without a host or a plug-in collection the index stays empty and
  // Present answers false.
  explicit CPlugInIndex(IUnknown *host) {
    IPlugInCollection *collection = nullptr;
    if (!host || FAILED(host->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&collection))) ||
        !collection)
      return;
    // Set as soon as the collection is there, even if it turns out to hold no plug-ins; LoadFrom
    // needs to tell these two cases apart.
    present = true;
    IEnumShareData *all = nullptr;
    if (SUCCEEDED(collection->EnumShareData(&all)) && all) {
      Take(all, false);
      IEnumShareDataInactive *inactive = nullptr;
      if (SUCCEEDED(all->QueryInterface(IID_IEnumShareDataInactive, reinterpret_cast<void **>(&inactive))) &&
          inactive) {
        inactive->Reset();
        Take(inactive, true);
        inactive->Release();
      }
      all->Release();
    }
    collection->Release();
    // The stable sort keeps active plug-ins ahead of inactive ones with the same class identifier,
    // and Find takes the first match, so the active one wins.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ENTRY &a, const ENTRY &b) { return CompareGuid(a.clsid, b.clsid) < 0; });
  }
  ~CPlugInIndex() {
    for (ENTRY &e : entries) e.plugIn->Release();
  }
  CPlugInIndex(const CPlugInIndex &) = delete;
  CPlugInIndex &operator=(const CPlugInIndex &) = delete;

  bool Present() const { return present; }
  // One new reference, or null.
  IUnknown *Find(const GUID &clsid) const {
    // A binary search that relies on the order made in the constructor; both use CompareGuid.
    auto at = std::lower_bound(entries.begin(), entries.end(), clsid,
                               [](const ENTRY &e, const GUID &c) { return CompareGuid(e.clsid, c) < 0; });
    if (at == entries.end() || CompareGuid(at->clsid, clsid) != 0) return nullptr;
    at->plugIn->AddRef();
    return at->plugIn;
  }

 private:
  struct ENTRY {
    GUID clsid;
    IUnknown *plugIn;
  };
  // The flag decides how the enumerator is cast, so it may be true just for a pointer that really
  // is an IEnumShareDataInactive. The walk ends at the first failure or empty answer.
  void Take(IEnumShareData *walk, bool inactive) {
    for (;;) {
      void *item = nullptr;
      ULONG fetched = 0;
      HRESULT hr = inactive ? static_cast<IEnumShareDataInactive *>(walk)->NextInactive(1, IID_IPersist, &item, &fetched)
                            : walk->Next(1, IID_IPersist, &item, &fetched);
      if (FAILED(hr) || fetched == 0 || !item) break;
      auto *persist = static_cast<IPersist *>(item);
      GUID clsid{};
      if (SUCCEEDED(persist->GetClassID(&clsid))) {
        IUnknown *unknown = nullptr;
        // COM gives one object the same IUnknown pointer each time, so comparing these pointers
        // shows whether the plug-in was already taken, for example in the active walk.
        persist->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown));
        bool known = std::any_of(entries.begin(), entries.end(), [&](const ENTRY &e) { return e.plugIn == unknown; });
        if (unknown && !known)
          entries.push_back({clsid, unknown});
        else if (unknown)
          unknown->Release();
      }
      // The entry lives on the IUnknown reference taken above; the IPersist reference is given
      // back for each item, kept or not.
      persist->Release();
    }
  }
  std::vector<ENTRY> entries;
  bool present = false;
};

}  // namespace

// ---- relative paths ----

bool RelativePath(const WCHAR *base, const WCHAR *path, std::u16string &out) {
  // Writes the path as seen from the base folder. Base "C:\Proj\A" and path "C:\Proj\B\x.doc"
  // share "C:\Proj\", which is 8 characters; the one folder left in the base gives "..\", and the
  // result is "..\B\x.doc". False means there is no relative form, and the caller then keeps the
  // full path.
  if (!base || !*base || !path) return false;
  std::u16string b(base), p(path);
  // The longest common leading part that ends with a separator; the base itself counts
  // when the path continues it with a separator.
  size_t common = 0;
  // Characters are compared exactly, so a difference in case or in the kind of separator ends the
  // shared part. Only a separator moves the mark, which keeps "C:\Proj1" and "C:\Proj2" from
  // sharing "Proj".
  for (size_t i = 0; i < b.size() && i < p.size() && b[i] == p[i]; ++i)
    if (IsSeparator(b[i])) common = i + 1;
  // For base "C:\Proj" and path "C:\Proj\x.doc" the loop stops at 3, the last separator inside the
  // base. This raises it to 8, one past the base, so no step up is written and "x.doc" remains.
  if (p.size() > b.size() && p.compare(0, b.size(), b) == 0 && IsSeparator(p[b.size()])) common = b.size() + 1;
  // Different drives or servers; of a path from the root only the root is shared.
  if (common < 3) return false;
  WCHAR sep = SeparatorOf(p);
  out.clear();
  if (common <= b.size()) {
    // Every folder name of the base after the common part is one step up.
    size_t i = common;
    // Each round adds one step up, then skips a folder name and the separators after it, so
    // doubled or trailing separators add no extra steps.
    while (i < b.size()) {
      out += u"..";
      out += sep;
      while (i < b.size() && !IsSeparator(b[i])) ++i;
      while (i < b.size() && IsSeparator(b[i])) ++i;
    }
  }
  out.append(p, std::min(common, p.size()), std::u16string::npos);
  return true;
}

// The way back from RelativePath: base "C:\Proj\A" and text "..\B\x.doc" give "C:\Proj\B\x.doc".
// Without a base, or for a full path, the text comes back unchanged; a null text gives an empty
// path.
void ResolvePath(const WCHAR *base, const WCHAR *text, std::u16string &out) {
  out = text ? text : u"";
  if (!base || !*base || !text) return;
  const WCHAR *t = text;
  // Full means a drive letter with colon and separator, or a leading separator, which also covers
  // server paths. Characters are tested from left to right, so a short text is not read past its
  // terminator.
  bool full = (t[0] && t[1] == ':' && IsSeparator(t[2])) || IsSeparator(t[0]);
  if (full) return;
  std::u16string b(base);
  while (!b.empty() && IsSeparator(b.back()) && b.size() > 1) b.pop_back();
  WCHAR sep = SeparatorOf(b);
  for (;;) {
    // Leading "..\" steps each take one folder off the base and ".\" is dropped. Such steps
    // further inside the text are left as they stand.
    if (t[0] == '.' && t[1] == '.' && IsSeparator(t[2])) {
      size_t cut = b.find_last_of(u"\\/");
      // When the base has no separator left the step is used up without effect: "C:\Proj" with
      // "..\..\x" becomes "C:" after the first step and gives "C:\x".
      if (cut != std::u16string::npos) b.erase(cut);
      t += 3;
    } else if (t[0] == '.' && IsSeparator(t[1])) {
      t += 2;
    } else {
      break;
    }
  }
  std::u16string rest(t);
  // The remainder takes over the base's separator so that the joined path does not mix the two
  // kinds.
  for (WCHAR &c : rest)
    if (IsSeparator(c)) c = sep;
  out = b;
  if (rest.empty() || rest[0] != sep) out += sep;
  out += rest;
}

// ---- the file table's saved form ----

HRESULT CErrorFileTable::SaveFiles(IQVXmlDocument *document, IQVXmlNode *element, const WCHAR *baseFolder) {
  // Writes one "File" element for each document in table order. The findings refer to documents by
  // this index, so a failure to write the index, the path or its "abs" mark stops the save, while
  // time, size and column values may be missing.
  const bool relative = UsableBase(baseFolder);
  // A document left out would cost its findings their document when the list is read back.
  HRESULT hr = S_OK;
  for (DWORD d = 0; d < count; ++d) {
    IQVXmlNode *file = NewChild(document, element, u"File");
    if (!file) return E_FAIL;
    if (FAILED(SetInt(file, u"Index", static_cast<int32_t>(d)))) hr = E_FAIL;
    const WCHAR *path = GetPath(d);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Time and size are written just for a file that can be found now, as two eight-digit
    // hexadecimal halves, the low half first.
    if (*path && GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
      WCHAR text[24];
      WcsFormat(text, 24, u"%08X:%08X", data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime);
      file->SetAttribute(u"FileTime", text, -1);
      WcsFormat(text, 24, u"%08X:%08X", data.nFileSizeLow, data.nFileSizeHigh);
      file->SetAttribute(u"FileSize", text, -1);
    }
    for (DWORD k = 0; k < names.size(); ++k) {
      // Named columns begin at 1 in the column array, so name k belongs to column k + 1. Empty
      // values get no attribute.
      const WCHAR *value = columns[k + 1][d];
      if (value && *value) file->SetAttribute(names[k], value, -1);
    }
    std::u16string text;
    // "abs" is 0 just when a relative form was made. A document on another drive keeps its full
    // path and gets 1, so one project can hold both kinds.
    bool asRelative = relative && RelativePath(baseFolder, path, text);
    if (FAILED(file->SetAttribute(u"abs", asRelative ? u"0" : u"1", -1))) hr = E_FAIL;
    if (FAILED(file->SetText(asRelative ? text.c_str() : path, -1))) hr = E_FAIL;
    file->Release();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void CErrorFileTable::LoadFiles(IQVXmlNode *element, const WCHAR *baseFolder) {
  // An index is trusted only within the number of "File" elements present.
  DWORD present = 0;
  // Counted in a pass of its own, because the elements may come in any order and the limit must be
  // known before the first one is placed.
  ForEachChild(element, [&](IQVXmlNode *, const WCHAR *name) {
    if (EqualText(name, u"File")) ++present;
  });
  const bool relative = UsableBase(baseFolder);
  ForEachChild(element, [&](IQVXmlNode *file, const WCHAR *name) {
    if (!EqualText(name, u"File")) return;
    CNodeReader read(file);
    // A missing index stays at -1 and the element is skipped; a missing "abs" means a full path.
    int32_t index = -1, abs = 1;
    read.Int(u"Index", index);
    read.Int(u"abs", abs);
    std::u16string text;
    // With three "File" elements the indexes 0 to 2 are accepted, and an element with index 3 is
    // dropped.
    if (index < 0 || static_cast<DWORD>(index) >= present || !read.Text(nullptr, text) || text.empty()) return;
    std::u16string path;
    if (abs == 0 && relative)
      ResolvePath(baseFolder, text.c_str(), path);
    else
      path = text;
    // Placed by index, not by order of appearance, since the findings name their documents by that
    // number. The other attributes are not read here; LoadFrom sets the language columns again
    // from the findings.
    PlaceAt(path.c_str(), static_cast<DWORD>(index));
  });
  // Filling the table from the project is not a change to it.
  modified = false;
}

// ---- IDataContainer ----

HRESULT iErrorList::IsDirty() {
  // The comment files are looked up on first need, and tried again next time if the host has none
  // yet. Changed comments make the list dirty even when its own flag is clear.
  if (!comments) QueryHostInterface(IID_ICommentFiles, reinterpret_cast<void **>(&comments));
  if (comments && comments->IsModified() == S_OK) return S_OK;
  return dirty ? S_OK : S_FALSE;
}

// Sets the list's own flag alone, so IsDirty can still answer S_OK after SetDirty(0) while
// comments are unsaved.
HRESULT iErrorList::SetDirty(int flag) {
  dirty = flag != 0;
  return S_OK;
}

// Without a host the list itself serves as the object to ask. The cast goes through one named
// interface because the list has several, each with its own IUnknown base.
HWND iErrorList::OwnerWindow(IUnknown *host) {
  return GetObjectWindow(host ? host : static_cast<IUnknown *>(static_cast<IHostDepends *>(this)));
}

// Writes the list into a scratch element inside the list element and moves the children over when
// everything succeeded. The comment files are saved afterwards in either case. The result is the
// first failure met, and stays E_FAIL when the document or element is missing or lacks the needed
// interface.
HRESULT iErrorList::Save(IUnknown *document, IUnknown *element, IUnknown *host, const WCHAR *baseFolder) {
  HRESULT hr = E_FAIL;
  IQVXmlDocument *doc = nullptr;
  IQVXmlNode *node = nullptr;
  IQVXmlNode *scratch = nullptr;
  try {
    if (document && element &&
        SUCCEEDED(document->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&doc))) && doc &&
        SUCCEEDED(element->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node))) && node) {
      {
        CProgressState progress;
        progress.SetDelay(progressDelay);
        // A list of exactly 1000 findings still saves without a window; 1001 shows one.
        if (entries.size() > kSaveProgressMinimum) progress.Start(OwnerWindow(host), 1, nullptr, nullptr);
        // The member points at a local object, so it is set back to null both on the normal way
        // and in the catch block, before that object ends.
        saveProgress = &progress;
        try {
          // Written into an element of its own first: the list element keeps what it held
          // until the whole list has been written.
          if (FAILED(doc->CreateElement(u"ErrorList", node, &scratch)) || !scratch) {
            scratch = nullptr;
            hr = E_OUTOFMEMORY;
          } else {
            hr = SaveInto(doc, scratch, baseFolder, progress);
          }
          // Until this call the list element has kept its old children beside the scratch element.
          if (SUCCEEDED(hr)) hr = TakeSavedChildren(node, scratch);
        } catch (...) {
          saveProgress = nullptr;
          throw;
        }
        saveProgress = nullptr;
      }  // the window ends before anything is reported
      if (FAILED(hr)) {
        // Must come before the scratch pointer is released, as the element is still linked into
        // the project document.
        DropScratch(doc, node, scratch);
        ReportSaveFailure(host);
      }
    }
  } catch (...) {
    // The same removal after an exception, so that no half-written element stays behind in the
    // project.
    DropScratch(doc, node, scratch);
    hr = E_OUTOFMEMORY;
  }
  ReleaseAndNull(scratch);
  ReleaseAndNull(node);
  ReleaseAndNull(doc);
  try {
    if (!comments) QueryHostInterface(IID_ICommentFiles, reinterpret_cast<void **>(&comments));
    // The documents' comment side files belong to the save: a side file that cannot be
    // written fails it, so that the caller does not take the comments for kept.
    if (comments) {
      HRESULT saved = comments->SaveModified();
      // A failure of the list itself is kept and has been reported already; this one is reported
      // just when the list was saved, so the user sees a single message.
      if (FAILED(saved) && SUCCEEDED(hr)) {
        hr = saved;
        ReportSaveFailure(host);
      }
    }
  } catch (...) {
    if (SUCCEEDED(hr)) hr = E_FAIL;
  }
  return hr;
}

// Swaps the new children in. The scratch element is emptied first, because it is itself a child of
// the list element and leaves it together with the old children.
HRESULT iErrorList::TakeSavedChildren(IQVXmlNode *element, IQVXmlNode *scratch) {
  // The count first: an element that refuses it keeps its old children.
  if (FAILED(SetInt(element, u"ItemCount", static_cast<int32_t>(entries.size())))) return E_FAIL;
  INode *saved = nullptr, *old = nullptr;
  if (scratch->RemoveChildren(&saved) != S_OK) saved = nullptr;
  if (element->RemoveChildren(&old) != S_OK) old = nullptr;  // the old children, the scratch element last
  HRESULT hr = saved ? element->AddChild(saved) : S_OK;
  // If the new children cannot be added, the old ones go back. They include the scratch element,
  // which DropScratch then removes.
  if (hr != S_OK && old) element->AddChild(old);
  if (saved) saved->Release();
  if (old) old->Release();
  return hr == S_OK ? S_OK : E_FAIL;
}

// Runs while a failure is being handled, partly inside a catch block, so an exception from the
// removal is swallowed here rather than leaving Save.
void iErrorList::DropScratch(IQVXmlDocument *document, IQVXmlNode *element, IQVXmlNode *scratch) {
  if (!document || !element || !scratch) return;
  try {
    document->RemoveNode(element, scratch);
  } catch (...) {
  }
}

// Writes everything in steps: the empty "Replacements" container, the file table, totals, column
// widths, documents, findings and at last the corrections into the container. The first failing
// step ends the work, and the caller throws the partly written element away.
HRESULT iErrorList::SaveInto(IQVXmlDocument *document, IQVXmlNode *element, const WCHAR *baseFolder,
                             CProgressState &progress) {
  // Cleared for each save, so SaveItem logs at most one warning about missing classes per save.
  classWarned = false;
  progress.SetText(CoreTexts().GetString(IDS_SAVE_REMOVING));
  RemoveAllChildren(element);
  if (FAILED(SetInt(element, u"ItemCount", static_cast<int32_t>(entries.size())))) return E_FAIL;
  IQVXmlNode *container = nullptr;
  const WCHAR *path[] = {u"Replacements", nullptr, nullptr};
  if (FAILED(XmlFindNode(document, element, path, 3, &container, TRUE)) || !container) return E_FAIL;
  struct RELEASE {
    IQVXmlNode *&p;
    ~RELEASE() { ReleaseAndNull(p); }
  } hold{container};
  progress.SetText(CoreTexts().GetString(IDS_SAVE_FILELIST));

  // The file table names exactly the documents of the findings.
  files.ResetCounts();
  // Neighbouring findings mostly share a document, and remembering the last path spares them the
  // lookup.
  const WCHAR *previous = u"";
  for (const ERROR_ITEM &e : entries) {
    if (!EqualText(e.sourceFile, previous)) {
      files.AddPath(e.sourceFile);
      previous = e.sourceFile;
    }
    if (HasSeparateTarget(e) && !EqualText(e.targetFile, previous)) {
      files.AddPath(e.targetFile);
      previous = e.targetFile;
    }
  }
  // Has to happen before SaveFiles and SaveItem, because both use table positions: one writes them
  // as "Index", the other finds them for "File" and "FileTarget".
  files.Compact();

  HRESULT hr = S_OK;
  progress.SetText(CoreTexts().GetString(IDS_SAVE_SUMMARY));
  if (IQVXmlNode *summary = NewChild(document, element, u"Summary")) {
    // A total that cannot be written is left out without failing the save; just a missing element
    // does that.
    SetInt(summary, u"WordsSource", static_cast<int32_t>(sourceWords));
    SetInt(summary, u"WordsTarget", static_cast<int32_t>(targetWords));
    SetInt(summary, u"Segments", static_cast<int32_t>(segmentTotal));
    summary->Release();
  } else {
    hr = E_FAIL;
  }
  if (IQVXmlNode *widths = NewChild(document, element, u"ColWidth")) {
    BYTE bytes[sizeof(columnWidths)];
    // The 16 widths become bytes with the lowest first, then hexadecimal text: a width of 300 is
    // 0x12C, giving 2C 01 00 00 and the text "2C010000".
    for (size_t k = 0; k < 16; ++k) {
      uint32_t w = static_cast<uint32_t>(columnWidths[k]);
      for (int b = 0; b < 4; ++b) bytes[k * 4 + b] = static_cast<BYTE>(w >> (8 * b));
    }
    WCHAR text[2 * sizeof(bytes) + 1];
    BytesToHexUpper(bytes, sizeof(bytes), text, 2 * sizeof(bytes), FALSE);
    text[2 * sizeof(bytes)] = 0;
    widths->SetText(text, -1);
    widths->Release();
  } else {
    hr = E_FAIL;
  }
  if (SUCCEEDED(hr)) {
    progress.SetText(CoreTexts().GetString(IDS_SAVE_FILES));
    hr = files.SaveFiles(document, element, baseFolder);
  }
  if (SUCCEEDED(hr)) {
    progress.SetText(CoreTexts().GetString(IDS_SAVE_FINDINGS));
    // Sets the total once, which lets the loop below pass the position alone.
    progress.SetPosition(0, static_cast<DWORD>(entries.size()));
  }
  // Findings are written in list order. That order is their number after loading, and the
  // corrections refer to it through "index".
  for (size_t k = 0; SUCCEEDED(hr) && k < entries.size(); ++k) {
    // The total is set: the position alone takes no lock for each of many findings.
    progress.SetSegmentPosition(static_cast<DWORD>(k));
    progress.AnswerWindow();
    hr = SaveItem(document, element, entries[k]);
  }
  if (SUCCEEDED(hr)) hr = SaveReplacements(document, container, progress);
  return hr;
}

// Writes one finding as an "Item" element. Its document indexes come from the compacted file
// table, so SaveInto must have prepared that table first.
HRESULT iErrorList::SaveItem(IQVXmlDocument *document, IQVXmlNode *element, const ERROR_ITEM &e) {
  IQVXmlNode *item = NewChild(document, element, u"Item");
  if (!item) return E_FAIL;
  // The node is let go on every way out: a node left referenced keeps its whole document.
  struct RELEASE {
    IQVXmlNode *&p;
    ~RELEASE() { ReleaseAndNull(p); }
  } hold{item};
  HRESULT hr = S_OK;
  // A failed attribute is noted and the rest are still tried; the finding as a whole then returns
  // E_FAIL.
  auto check = [&](HRESULT result) {
    if (FAILED(result)) hr = E_FAIL;
  };
  // A plug-in or filter that cannot name its class is written as none, so that one such
  // finding does not cost the others.
  auto writeClass = [&](const WCHAR *name, IUnknown *object, const WCHAR *what) {
    GUID clsid{};
    // With no object there is no attribute, and the reader then leaves the pointer null.
    if (!object) return;
    if (!ClassIdOf(object, clsid)) {
      if (!classWarned) {
        classWarned = true;
        ILogFile *log = nullptr;
        if (SUCCEEDED(QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&log))) && log) {
          std::u16string line = u"Error list saved without the ";
          line += what;
          line += u" of a finding: it does not name its class.";
          log->Write(kLogWarning, line.c_str(), static_cast<LONG>(line.size()));
          log->Release();
        }
      }
      return;
    }
    WCHAR text[40];
    ClassIdText(clsid, text);
    check(item->SetAttribute(name, text, -1));
  };
  writeClass(u"Import", e.importFilter, u"import filter");
  writeClass(u"PlugIn", e.plugIn, u"check plug-in");
  DWORD source = files.FindPath(e.sourceFile ? e.sourceFile : u"");
  check(SetInt(item, u"File", static_cast<int32_t>(source)));
  // Written just for a finding with a target document of its own. When it is missing, LoadFrom
  // uses the source document as the target.
  if (HasSeparateTarget(e)) check(SetInt(item, u"FileTarget", static_cast<int32_t>(files.FindPath(e.targetFile))));
  check(SetInt(item, u"Seg", e.segment));
  WCHAR pos[64];
  // Four numbers of at most 11 characters with three commas need 47 characters, so 64 are enough.
  // A finding at 3 to 8 in the source and 0 to 5 in the target gives "3,8,0,5".
  WcsFormat(pos, 64, u"%i,%i,%i,%i", e.sourceStart, e.sourceEnd, e.targetStart, e.targetEnd);
  check(item->SetAttribute(u"Pos", pos, -1));
  check(item->SetAttribute(u"Type", e.errorType ? e.errorType : u"", -1));
  check(item->SetAttribute(u"Extra", e.message ? e.message : u"", -1));
  check(item->SetAttribute(u"Ex2", e.value ? e.value : u"", -1));
  check(SetInt(item, u"Param", e.param));
  check(SetInt(item, u"Weight", e.weight));
  check(SetInt(item, u"State", e.state));
  check(SetInt(item, u"sLCID", e.sourceLcid));
  check(SetInt(item, u"tLCID", e.targetLcid));
  check(SetInt(item, u"ematch", e.externalMatch));
  check(SetInt(item, u"egroup", e.errorGroup));
  check(item->SetAttribute(u"edispv", e.displayValue ? e.displayValue : u"", -1));
  check(item->SetAttribute(u"EID", e.errorId ? e.errorId : u"", -1));
  check(SetInt(item, u"smatch", static_cast<int32_t>(e.matchFlags)));
  // The comment is the element's own text, not an attribute; LoadFrom reads it back with a null
  // name.
  if (e.comment) check(item->SetText(e.comment, -1));
  return hr;
}

// Fills the container that SaveInto made earlier. A missing element or count fails the save,
// whereas single attributes are written without a check.
HRESULT iErrorList::SaveReplacements(IQVXmlDocument *document, IQVXmlNode *container, CProgressState &progress) {
  if (FAILED(SetInt(container, u"ItemCount", static_cast<int32_t>(replacements.size())))) return E_FAIL;
  for (size_t j = 0; j < replacements.size(); ++j) {
    const REPLACE_ITEM &r = replacements[j];
    progress.SetPosition(static_cast<DWORD>(j), static_cast<DWORD>(replacements.size()));
    IQVXmlNode *item = NewChild(document, container, u"Item");
    if (!item) return E_FAIL;
    if (r.text) item->SetText(r.text, -1);
    SetInt(item, u"source", r.kind);
    SetInt(item, u"Seg", r.segment);
    SetInt(item, u"apos", r.key1);
    SetInt(item, u"epos", r.key2);
    SetInt(item, u"user", r.key3);
    SetInt(item, u"weight", r.key4);
    WCHAR id[40];
    // Written for each correction, even when the identifier is all zeros, so the reader will mark
    // this key as present.
    ClassIdText(r.keyId, id);
    item->SetAttribute(u"guid", id, -1);
    // The finding's position in the list, or a negative number when the correction belongs to
    // none.
    SetInt(item, u"index", r.entry);
    SetInt(item, u"fileindex", r.fileIndex);
    item->Release();
  }
  return S_OK;
}

// Tells the user in a message box, or just writes to the log when the list runs without a user
// interface, where a box would wait for an answer.
void iErrorList::ReportSaveFailure(IUnknown *host) {
  const WCHAR *text = CoreTexts().GetString(IDS_ERRLIST_CANNOTSAVE);
  if (noUI) {
    ILogFile *log = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&log))) && log) {
      WCHAR line[512];
      if (WcsFormat(line, 512, u"%s", text) < 0) line[0] = 0;
      log->Write(kLogError, line, -1);
      log->Release();
    }
    return;
  }
  // The translation needs some object to start from; without a host the list stands in, cast
  // through a single interface as in OwnerWindow.
  IUnknown *translator = host ? host : static_cast<IUnknown *>(static_cast<IErrorListReport *>(this));
  std::u16string message = TranslateWithObject(translator, u"kern.errlist", text);
  std::u16string caption = TranslateWithObject(translator, u"kern.errlist", CoreTexts().GetString(IDS_ERRLIST_ERROR));
  MessageBoxW(OwnerWindow(host), message.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

// Clears counts, file table and summary, reads the list and then adds the project's documents. A
// missing document or element is no error and also gives S_OK; an exception alone makes it fail.
HRESULT iErrorList::Load(IUnknown *document, IUnknown *element, IUnknown *host, const WCHAR *baseFolder) {
  try {
    // Reset here because LoadFrom counts the decided findings upwards from zero.
    visibleRows = 0;
    decided = 0;
    files.ClearFiles();
    ResetSummary();
    projectFolder = baseFolder ? baseFolder : u"";
    IQVXmlDocument *doc = nullptr;
    IQVXmlNode *node = nullptr;
    if (document && element &&
        SUCCEEDED(document->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&doc))) && doc &&
        SUCCEEDED(element->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node))) && node)
      LoadFrom(node, host, baseFolder);
    ReleaseAndNull(node);
    ReleaseAndNull(doc);
    LoadProjectPairs(host);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Works in two stages: everything is read into local lists first, and just then do they replace
// what the list held. An exception while reading thus leaves the old findings in place. Afterwards
// document indexes are turned into paths and missing languages are filled in.
void iErrorList::LoadFrom(IQVXmlNode *element, IUnknown *host, const WCHAR *baseFolder) {
  CPlugInIndex plugIns(host);
  // Without the plug-in collection the plug-ins of the findings could not be found, so nothing is
  // read and the findings held so far stay.
  if (!plugIns.Present()) return;
  files.LoadFiles(element, baseFolder);

  std::vector<ERROR_ITEM> read;
  std::vector<std::pair<int32_t, int32_t>> documents;  // per finding: source and target index
  std::vector<REPLACE_ITEM> corrections;
  bool haveCorrections = false;
  uint32_t mask = 0;
  // Plug-ins and filters held by the findings read so far, released when the read fails.
  struct CGuard {
    std::vector<ERROR_ITEM> &items;
    bool armed = true;
    ~CGuard() {
      if (!armed) return;
      for (ERROR_ITEM &e : items) {
        ReleaseAndNull(e.plugIn);
        ReleaseAndNull(e.importFilter);
      }
    }
  } guard{read};

  ForEachChild(element, [&](IQVXmlNode *child, const WCHAR *name) {
    CNodeReader attr(child);
    if (EqualText(name, u"Item")) {
      ERROR_ITEM e{};
      // Where 0 could be a real value the default is -1; fields not preset here start at 0 or null
      // and keep that when their attribute is missing.
      e.externalMatch = -1;
      e.errorGroup = -1;
      int32_t source = -1, target = -1;
      attr.Int(u"File", source);
      attr.Int(u"FileTarget", target);
      attr.Int(u"Seg", e.segment);
      std::u16string text;
      if (attr.Text(u"Pos", text)) {
        int32_t *fields[4] = {&e.sourceStart, &e.sourceEnd, &e.targetStart, &e.targetEnd};
        size_t at = 0;
        // Stops at the fourth number or when the commas run out. "3,8" sets the two source fields
        // and leaves the target fields at 0.
        for (int k = 0; k < 4 && at <= text.size(); ++k) {
          size_t comma = text.find(u',', at);
          std::u16string part = text.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at);
          *fields[k] = CNodeReader::ParseInt(part.c_str());
          if (comma == std::u16string::npos) break;
          at = comma + 1;
        }
      }
      // A missing attribute gives an interned empty string, so these fields are not left null by
      // the reader.
      auto textOf = [&](const WCHAR *attribute) {
        std::u16string value;
        attr.Text(attribute, value);
        return Intern(value.c_str());
      };
      e.errorType = textOf(u"Type");
      e.message = textOf(u"Extra");
      e.value = textOf(u"Ex2");
      e.displayValue = textOf(u"edispv");
      e.errorId = textOf(u"EID");
      attr.Int(u"Param", e.param);
      attr.Int(u"Weight", e.weight);
      attr.Int(u"State", e.state);
      attr.Int(u"sLCID", e.sourceLcid);
      attr.Int(u"tLCID", e.targetLcid);
      attr.Int(u"ematch", e.externalMatch);
      attr.Int(u"egroup", e.errorGroup);
      int32_t match = 0;
      attr.Int(u"smatch", match);
      e.matchFlags = static_cast<uint32_t>(match);
      if (attr.Text(nullptr, text) && !text.empty()) e.comment = Intern(text.c_str());
      GUID clsid{};
      if (attr.Text(u"Import", text) && ParseClassId(text, clsid)) e.importFilter = plugIns.Find(clsid);
      if (attr.Text(u"PlugIn", text) && ParseClassId(text, clsid)) {
        // Find returns a new reference, which the finding now owns and the guard releases if
        // reading fails.
        e.plugIn = plugIns.Find(clsid);
        if (!e.plugIn) {
          IApplicationSelf *application = nullptr;
          if (SUCCEEDED(QueryHostInterface(IID_IApplicationSelf, reinterpret_cast<void **>(&application))) &&
              application) {
            // For a class not in the collection the application is asked for a user plug-in by
            // message and class. The message must therefore have been read before this point.
            if (FAILED(application->GetUserPlugIn(e.message, clsid, &e.plugIn))) e.plugIn = nullptr;
            application->Release();
          }
        }
      }
      documents.emplace_back(source, target);
      read.push_back(e);
    } else if (EqualText(name, u"Summary")) {
      int32_t v = 0;
      // Each total is replaced just when its attribute is present.
      if (attr.Int(u"WordsSource", v)) sourceWords = static_cast<ULONG>(v);
      if (attr.Int(u"WordsTarget", v)) targetWords = static_cast<ULONG>(v);
      if (attr.Int(u"Segments", v)) segmentTotal = static_cast<ULONG>(v);
    } else if (EqualText(name, u"ColWidth")) {
      std::u16string text;
      if (attr.Text(nullptr, text)) {
        BYTE bytes[sizeof(columnWidths)];
        // Starts from the current widths, so columns for which the text supplies no bytes keep
        // theirs.
        std::memcpy(bytes, columnWidths, sizeof(bytes));
        HexToBytes(text.c_str(), static_cast<int>(text.size()), bytes, sizeof(bytes));
        std::memcpy(columnWidths, bytes, sizeof(bytes));
      }
    } else if (EqualText(name, u"Replacements")) {
      haveCorrections = true;
      // A second "Replacements" element replaces what the first one gave instead of adding to it.
      corrections.clear();
      mask = 0;
      ForEachChild(child, [&](IQVXmlNode *item, const WCHAR *itemName) {
        if (!EqualText(itemName, u"Item")) return;
        CNodeReader r(item);
        REPLACE_ITEM c{};
        c.entry = -1;
        c.fileIndex = -1;
        std::u16string text;
        c.text = r.Text(nullptr, text) ? Intern(text.c_str()) : pool.Empty();
        r.Int(u"source", c.kind);
        r.Int(u"Seg", c.segment);
        r.Int(u"apos", c.key1);
        r.Int(u"epos", c.key2);
        // The mask records which optional keys the element really had, so a key that is 0 can be
        // told from one that is missing.
        if (r.Int(u"user", c.key3)) c.mask |= REPLACE_ITEM::kKey3;
        if (r.Int(u"weight", c.key4)) c.mask |= REPLACE_ITEM::kKey4;
        if (r.Text(u"guid", text)) {
          c.mask |= REPLACE_ITEM::kKeyId;
          if (!ParseClassId(text, c.keyId)) c.keyId = GUID{};
        }
        r.Int(u"index", c.entry);
        if (r.Int(u"fileindex", c.fileIndex)) c.mask |= REPLACE_ITEM::kFileIndex;
        // Collects the keys found in at least one correction; it becomes firstMask below.
        mask |= c.mask;
        corrections.push_back(c);
      });
    }
  });

  // The findings read replace the list's entries; pending entries are dropped.
  for (ERROR_ITEM &e : pending) ReleaseEntry(e);
  pending.clear();
  // The old findings give up their references before the swap, while they are still in the member.
  ReleaseEntries();
  entries.swap(read);
  // The references now belong to the list, so the guard must not release them.
  guard.armed = false;
  // What the list knew by finding number belonged to the findings just replaced: the
  // segment texts read for them, their corrections (an element without "Replacements" has
  // none) and the selection.
  replacements.swap(corrections);
  firstMask = haveCorrections ? mask : 0;
  segmentCache.clear();
  segmentPool.Clear(false);
  currentEntry = -1;
  openedEntry = -1;
  selectedRows = 0;
  selectedEntries.clear();
  groupCursor = 0;
  // Taken before the loop below calls AddPath, so saved indexes are checked against the documents
  // that were read and not against later additions.
  const DWORD count = files.Count();
  auto pathOf = [&](int32_t index) {
    return index >= 0 && static_cast<DWORD>(index) < count ? files.GetPath(static_cast<DWORD>(index)) : nullptr;
  };
  WCHAR number[16];
  for (size_t k = 0; k < entries.size(); ++k) {
    ERROR_ITEM &e = entries[k];
    const WCHAR *source = pathOf(documents[k].first);
    const WCHAR *target = pathOf(documents[k].second);
    e.sourceFile = Intern(source ? source : u"");
    // Without a usable target index the target is the same interned string as the source.
    e.targetFile = target ? Intern(target) : e.sourceFile;
    if (IsDecidedState(e.state)) ++decided;
    DWORD s = files.AddPath(e.sourceFile);
    const bool separate = HasSeparateTarget(e);
    DWORD t = separate ? files.AddPath(e.targetFile) : s;
    // Zero stands for an unknown language. A known one is stored with the document, and the last
    // finding that names one decides.
    if (e.sourceLcid) {
      WcsFormat(number, 16, u"%i", e.sourceLcid);
      files.SetValue(s, u"slcid", number);
    }
    if (e.targetLcid) {
      WcsFormat(number, 16, u"%i", e.targetLcid);
      files.SetValue(t, u"tlcid", number);
    }
    AddFile(e.sourceFile, separate ? e.targetFile : nullptr, static_cast<LCID>(e.sourceLcid),
            static_cast<LCID>(e.targetLcid));
  }
  // A second pass, because the language may come from a later finding: if the first finding of a
  // document has none and the third says 1031, the first gets 1031 here.
  for (ERROR_ITEM &e : entries) {
    DWORD s = files.FindPath(e.sourceFile);
    DWORD t = HasSeparateTarget(e) ? files.FindPath(e.targetFile) : s;
    if (!e.sourceLcid) e.sourceLcid = WStrToInt(files.GetValue(s, u"slcid"));
    if (!e.targetLcid) e.targetLcid = WStrToInt(files.GetValue(t, u"tlcid"));
  }
  committed = false;
  lastAdded = -1;
  // Comes last, when paths, languages and states of the findings are final.
  RebuildTableTexts();
}

// Adds the project's document pairs to the summary. Without a host, a project or its IDispatch
// interface it returns quietly, and the summary holds just the documents of the findings.
void iErrorList::LoadProjectPairs(IUnknown *host) {
  // Every document of the project joins the summary, with findings or without.
  IUnknown *settings = nullptr;
  if (!host || FAILED(QueryHostDependsInterface(host, IID_IQVProject, reinterpret_cast<void **>(&settings))) ||
      !settings)
    return;
  IDispatch *project = nullptr;
  if (FAILED(settings->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&project)))) project = nullptr;
  // The project keeps its own reference from the query above, so this one can go before the result
  // is tested.
  settings->Release();
  if (!project) return;
  try {
    const INT count = ProjectDocumentCount(project);
    for (INT i = 0; i < count; ++i) {
      PROJECT_DOCUMENT document;
      // A document that cannot be read is skipped and the remaining ones are still added.
      if (!ReadProjectDocument(project, i, document)) continue;
      AddFile(document.source.Text(), document.TargetOrNull(), document.sourceLcid, document.targetLcid);
    }
  } catch (...) {
    // Releases the project and passes the exception on; Load turns it into E_OUTOFMEMORY.
    project->Release();
    throw;
  }
  project->Release();
}
