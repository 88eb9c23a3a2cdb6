// Project templates: the folder scan, the recent projects admitted beside them and the
// language test of a template file.
#include "settings/templates.h"

#include <algorithm>
#include <new>
#include <win32/file.h>
#include <win32/nls.h>
#include "objects/paths.h"
#include "objects/strings.h"
#include "project/heap.h"
#include "settings/settingstext.h"
#include "streams/streamfile.h"

namespace {

// Builds the list of files a new project can start from and picks the one that a choice stands
// for. Scan collects templates first and recent projects after them, passing each through the
// caller's test; the language functions here can serve as that test and admit a file whenever they
// cannot decide. The lookups then work on the positions in items, which hold until the next Scan
// or Clear.
bool NumberAttribute(IQVXmlNode *element, const WCHAR *name, IMalloc *heap, LONG *value) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (element->GetAttribute(name, heap, &text, &length) != S_OK || !text) return false;
  *value = ParseDecimal(text);
  heap->Free(text);
  return true;
}

// Whether the project has languages on the side and all of them differ from wanted.
bool AllDiffer(IEnumLanguages *languages, UINT side, LONG wanted) {
  UINT count = 0, differing = 0;
  LONG lcid = 0;
  for (UINT index = 0; languages->GetLanguage(side, index, &lcid) == S_OK; ++index) {
    ++count;
    if (lcid != wanted) ++differing;
  }
  // One match is enough to fit: with languages 1033 and 1031, wanted 1033 gives 1 of 2 and false,
  // while wanted 1036 gives 2 of 2 and true. A side without languages gives false, so it rejects
  // nothing.
  return count > 0 && differing == count;
}

bool SameTextNoCase(const std::u16string &a, const WCHAR *b) {
  return b && lstrcmpiW(a.c_str(), b) == 0;
}

}  // namespace

bool DocumentFitsLanguages(IQVXmlDocument *document, IEnumLanguages *languages) {
  if (!document || !languages) return true;
  HeapMalloc heap;
  IQVXmlNode *root = nullptr;
  if (!heap.Get() || FAILED(document->GetRoot(&root)) || !root) return true;
  LONG source = -1, target = -1;
  bool hasSource = false, hasTarget = false;
  IQVXmlNode *page = FindChildElement(root, nullptr, u"page", nullptr, nullptr, heap.Get());
  IQVXmlNode *files = page ? FindChildElement(page, nullptr, u"ImportFiles", nullptr, nullptr, heap.Get()) : nullptr;
  if (files) {
    // Presence is kept apart from the value, so no number has to serve as a mark for a missing
    // attribute.
    hasSource = NumberAttribute(files, u"slcid", heap.Get(), &source);
    hasTarget = NumberAttribute(files, u"tlcid", heap.Get(), &target);
    files->Release();
  }
  if (page) page->Release();
  root->Release();
  // Side 0 is the source and side 1 the target; either one can reject the file by itself.
  if (hasSource && AllDiffer(languages, 0, source)) return false;
  if (hasTarget && AllDiffer(languages, 1, target)) return false;
  return true;
}

bool FitsProjectLanguages(IQVXmlDocument *document, const WCHAR *path, IEnumLanguages *languages) {
  if (!document || !path || !languages) return true;
  iStreamFile *stream = new (std::nothrow) iStreamFile(nullptr, false);
  if (!stream) return true;
  bool fits = true;
  // Open reports success as 0. If opening or loading fails, fits stays true and the file is still
  // offered.
  if (stream->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0 &&
      document->Load(stream, 0) == S_OK)
    fits = DocumentFitsLanguages(document, languages);
  stream->Release();
  return fits;
}

std::u16string JoinTemplatePath(const std::u16string &folder, const WCHAR *name) {
  std::u16string path = folder;
  // "C:/T" and "a" give "C:/T/a", and "C:/T/" gives the same. An empty folder gets no separator,
  // so the result is the bare name.
  if (!path.empty() && !IsPathSeparator(path.back())) path.push_back(u'/');
  if (name) path += name;
  return path;
}

void CTemplateList::Clear() {
  items.clear();
  defaultIndex = -1;
}

UINT CTemplateList::Scan(const std::u16string &folder, const WCHAR *defaultName,
                         const std::vector<std::u16string> &recent, const Fits &fits) {
  Clear();
  // Without a folder there is nothing to list: never the current folder.
  if (!folder.empty()) {
    const std::u16string pattern = JoinTemplatePath(folder, u"*.qvconfig");
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        // continue jumps to the loop condition, so a skipped entry still moves on to the next
        // file.
        if (found.cFileName[0] == u'.' || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        std::u16string path = JoinTemplatePath(folder, found.cFileName);
        if (fits && !fits(path.c_str())) continue;
        items.push_back(Item{std::move(path), false});
        // Tested after the push, so a default template that fits refuses never sets defaultIndex.
        if (defaultName && lstrcmpiW(found.cFileName, defaultName) == 0)
          defaultIndex = static_cast<int>(items.size()) - 1;
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
  }
  // Recent projects are admitted by the same test as the templates.
  for (const std::u16string &path : recent)
    if (!path.empty() && (!fits || fits(path.c_str()))) items.push_back(Item{path, true});
  return Count();
}

int CTemplateList::FirstRecent() const {
  // Templates come first, so with 2 templates and 3 recent projects the answer is 2.
  for (UINT i = 0; i < items.size(); ++i)
    if (items[i].recent) return static_cast<int>(i);
  return -1;
}

int CTemplateList::FirstTemplate() const {
  for (UINT i = 0; i < items.size(); ++i)
    if (!items[i].recent) return static_cast<int>(i);
  return -1;
}

int CTemplateList::Find(const WCHAR *path, bool recent) const {
  if (!path || !*path) return -1;
  // One path can be listed both as a template and as a recent project, so the kind must match too.
  for (UINT i = 0; i < items.size(); ++i)
    if (items[i].recent == recent && SameTextNoCase(items[i].path, path)) return static_cast<int>(i);
  return -1;
}

std::u16string CTemplateList::NewProjectFile() const {
  if (defaultIndex >= 0 && static_cast<UINT>(defaultIndex) < items.size() && !items[UINT(defaultIndex)].recent)
    return items[UINT(defaultIndex)].path;
  int first = FirstTemplate();
  return first >= 0 ? items[UINT(first)].path : std::u16string();
}

std::u16string CTemplateList::ChosenFile(int choice, int item, const std::u16string &chosenTemplate) const {
  switch (choice) {
    case kLastProject: {
      int first = FirstRecent();
      return first >= 0 ? items[UINT(first)].path : std::u16string();
    }
    case kExistingProject:
      // item is a position in items, not a combo box row; a negative value, one past the end or a
      // template's position gives an empty path.
      return item >= 0 && static_cast<UINT>(item) < items.size() && items[UINT(item)].recent ? items[UINT(item)].path
                                                                                            : std::u16string();
    case kUseTemplate:
      // The file is looked up when the choice is used, so a template deleted since it was picked
      // falls back to the new project's file.
      if (!chosenTemplate.empty() && GetFileAttributesW(chosenTemplate.c_str()) != INVALID_FILE_ATTRIBUTES)
        return chosenTemplate;
      return NewProjectFile();
    case kNewProject:
      return NewProjectFile();
    default:
      return std::u16string();
  }
}
