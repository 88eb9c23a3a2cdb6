// Decisions carried from one check run to the next (iProcessResults, SaveResults,
// RestoreResults) and the list's documents for project packages (IPreparePack).
#include "results.h"

#include <interfaces/comments.h>
#include "errlist.h"
#include "objects/strings.h"

// ---- iProcessResults ----

uint32_t iProcessResults::AddText(std::vector<const WCHAR *> &table, const WCHAR *text) {
  // Gives each different text a number from 1 on, so that 0 can stand for none. With A and B in
  // the table, B gives 2 and a new C is appended and gives 3.
  if (!text) return 0;
  for (size_t k = 0; k < table.size(); ++k)
    if (EqualText(table[k], text)) return static_cast<uint32_t>(k + 1);
  // Room is made before the text is stored, so the push_back below needs no new memory. The
  // capacity asked for grows from 0 to 32, then to 96.
  if (table.size() == table.capacity()) table.reserve(table.size() * 2 + 32);
  table.push_back(store.Add(text));
  return static_cast<uint32_t>(table.size());
}

const WCHAR *iProcessResults::TextOf(const std::vector<const WCHAR *> &table, uint32_t number) {
  // Undoes the shift by one of AddText: number 2 reads table[1].
  return number == 0 || number > table.size() ? nullptr : table[number - 1];
}

// Counts on top of what is already there, so several lists can save into one container.
void iProcessResults::Reserve(size_t count) { records.reserve(records.size() + count); }

void iProcessResults::Append(const SAVE_ERROR &record) {
  if (records.size() == records.capacity()) records.reserve(records.size() * 2 + 32);
  records.push_back(record);
}

namespace {

// Decides whether a saved decision belongs to a finding of the new run. Segment, parameter and
// both languages must always agree; the rest is compared only if the record's flags say it was
// saved.
bool Matches(const iProcessResults &results, const SAVE_ERROR &r, const ERROR_ITEM &e) {
  if (r.segment != e.segment || r.param != e.param || r.sourceLcid != e.sourceLcid || r.targetLcid != e.targetLcid)
    return false;
  if (r.flags & SAVE_ERROR::kFilterClass) {
    GUID clsid{};
    if (!ClassIdOf(e.importFilter, clsid) || !IsEqualGuid(clsid, r.filterClass)) return false;
  }
  if (r.flags & SAVE_ERROR::kSourcePath) {
    const WCHAR *path = results.Path(r.sourcePath);
    // The source document is strict: a record without a readable path matches nothing. Target path
    // and error id below are lenient, and a text missing on either side doesn't count against the
    // match.
    if (!path || !EqualText(path, e.sourceFile)) return false;
  }
  // Equal numbers mean that source and target were the same document, which the source test has
  // already covered.
  if ((r.flags & SAVE_ERROR::kTargetPath) && r.targetPath != r.sourcePath) {
    const WCHAR *path = results.Path(r.targetPath);
    if (path && e.targetFile && !EqualText(path, e.targetFile)) return false;
  }
  if (r.flags & SAVE_ERROR::kErrorId) {
    const WCHAR *id = results.ErrorId(r.errorId);
    if (id && e.errorId && !EqualText(id, e.errorId)) return false;
  }
  return true;
}

// Any ".." step makes a path leave the folder it seems to lie in.
bool HasParentStep(const WCHAR *path) {
  for (const WCHAR *p = path; *p; ++p) {
    // Only a whole step counts: "a\..\b" has one, "a..b" and "..x" do not.
    bool start = p == path || p[-1] == '\\' || p[-1] == '/';
    if (start && p[0] == '.' && p[1] == '.' && (p[2] == 0 || p[2] == '\\' || p[2] == '/')) return true;
  }
  return false;
}

}  // namespace

// ---- IErrorListSaveInternal ----

HRESULT iErrorList::SaveResults(iProcessResults *results) {
  if (!results) return E_POINTER;
  try {
    // Counted first so that memory for the records is reserved once. Findings with state 0 are
    // left out in both loops.
    size_t n = 0;
    for (const ERROR_ITEM &e : entries)
      if (e.state != 0) ++n;
    results->Reserve(n);
    for (const ERROR_ITEM &e : entries) {
      if (e.state == 0) continue;
      SAVE_ERROR r{};
      r.flags = SAVE_ERROR::kSegment | SAVE_ERROR::kSourcePath | SAVE_ERROR::kTargetPath | SAVE_ERROR::kErrorId |
                SAVE_ERROR::kParam;
      r.segment = e.segment;
      r.sourcePath = results->AddPath(e.sourceFile);
      r.targetPath = results->AddPath(e.targetFile);
      r.errorId = results->AddErrorId(e.errorId);
      r.param = e.param;
      // Without a class id the flag stays off, and Matches then ignores the import filter.
      if (ClassIdOf(e.importFilter, r.filterClass)) r.flags |= SAVE_ERROR::kFilterClass;
      r.sourceLcid = e.sourceLcid;
      r.targetLcid = e.targetLcid;
      r.state = e.state;
      // The comment goes into the container's store because the list's own texts need not outlive
      // the next run.
      r.comment = results->Keep(e.comment);
      results->Append(r);
    }
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iErrorList::RestoreResults(iProcessResults *results) {
  if (!results) return E_POINTER;
  try {
    // Findings still waiting to be committed must be in place before the search starts.
    Commit();
    for (size_t k = 0; k < results->Count(); ++k) {
      const SAVE_ERROR &r = results->Record(k);
      for (ERROR_ITEM &e : entries) {
        if (!Matches(*results, r, e)) continue;
        // A state or comment the finding already has wins over the saved one. Each record goes to
        // the first finding it matches.
        if (e.state == 0 && r.state != 0) {
          e.state = r.state;
          if (IsDecidedState(e.state)) ++decided;
        }
        // Interned, so that the comment doesn't depend on the container's lifetime.
        if (!e.comment && r.comment) e.comment = Intern(r.comment);
        break;
      }
    }
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ---- IPreparePack ----

HRESULT iErrorList::Begin(int) { return S_OK; }

bool iErrorList::MayPack(const WCHAR *path) {
  // A document of the project may lie anywhere; the folder test below is for other files only.
  if (ProjectPosition(path) >= 0) return true;
  // Inside the folder of the loaded project, without steps out of it.
  size_t n = projectFolder.size();
  if (n == 0 || HasParentStep(path) || StrLenW(path) <= n + 1) return false;
  // For the folder "C:\P", n is 4. "C:\P\a" passes because a separator follows, while "C:\PX\a"
  // has the same first four characters but an X next and is refused. The comparison is
  // case-sensitive.
  if (projectFolder.compare(0, n, path, n) != 0) return false;
  WCHAR next = path[n];
  return next == '\\' || next == '/' || projectFolder[n - 1] == '\\' || projectFolder[n - 1] == '/';
}

HRESULT iErrorList::GetFileName(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  try {
    // An error means that the index is past the end or its path is empty; a file that may not be
    // packed gives S_FALSE instead.
    if (index >= files.Count()) return E_INVALIDARG;
    const WCHAR *path = files.GetPath(index);
    if (!*path) return E_INVALIDARG;
    if (!MayPack(path)) {
      // Not a document of this project: nothing to pack, but the walk goes on.
      if (*size) buffer[0] = 0;
      *size = 0;
      return S_FALSE;
    }
    return HandOutPath(path, buffer, size, true);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iErrorList::SetFileName(ULONG index, const WCHAR *path) {
  if (!path) return E_POINTER;
  try {
    if (index >= files.Count() || !*files.GetPath(index)) return E_INVALIDARG;
    // The old path is interned before the rename, because the pointer from GetPath may not survive
    // it and the loop below still compares with it.
    const WCHAR *old = Intern(files.GetPath(index));
    files.RenamePath(index, path);
    const WCHAR *renamed = Intern(path);
    for (ERROR_ITEM &e : entries) {
      // Source and target are tested separately, since one document can be both. FillReplacement
      // takes its file names from the findings, so replacements show the new path too.
      if (EqualText(e.sourceFile, old)) e.sourceFile = renamed;
      if (EqualText(e.targetFile, old)) e.targetFile = renamed;
    }
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
