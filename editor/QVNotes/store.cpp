// The comment store: side files opened and saved, comments appended and looked up.
#include "store.h"

#include <algorithm>
#include <cstring>
#include <interfaces/componentname.h>
#include <win32/file.h>
#include "objects/alloc.h"
#include "objects/strings.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"
#include "streams/textfile.h"
#include "xml/xmldocument.h"

// ---- listeners ----

void bNotifyChain::LinkBehind(bNotifyChain *head) {
  // A link that already sits in a chain leaves it first, and a null head leaves it in none. With a
  // chain H-A, linking B gives H-B-A, so the newest listener is told before the older ones.
  Unlink();
  if (!head) return;
  previous = head;
  next = head->next;
  if (next) next->previous = this;
  head->next = this;
}

// Both own pointers are cleared, so a second call finds no neighbours and does nothing. The
// destructor relies on this for links that were never in a chain or have already left it.
void bNotifyChain::Unlink() {
  if (previous) previous->next = next;
  if (next) next->previous = previous;
  previous = next = nullptr;
}

// Day of the week and milliseconds do not count, so two comments of the same second compare equal
// and EnumLast falls back on their order in the list.
int CompareCommentTimes(const SYSTEMTIME &a, const SYSTEMTIME &b) {
  // The fields run from the weightiest to the lightest, so the first difference decides: 09:45:12
  // against 10:00:00 of the same day differs at the hour and gives -1.
  const WORD x[] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond};
  const WORD y[] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond};
  for (int k = 0; k < 6; ++k)
    if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
  return 0;
}

namespace {
// Side-file paths are the same ignoring the case of ASCII letters.
bool SamePathNoCase(const WCHAR *a, const WCHAR *b) {
  // The closing zero is compared like a character. A path that is the beginning of the other
  // therefore differs there, and neither is read past its end.
  for (;; ++a, ++b) {
    WCHAR x = *a, y = *b;
    if (x >= u'A' && x <= u'Z') x = WCHAR(x + 32);
    if (y >= u'A' && y <= u'Z') y = WCHAR(y + 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

bool FileExists(const WCHAR *path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Whether the file is there and a digest of its bytes (FNV-1a); false when it is there but
// cannot be read.
bool DigestOf(const WCHAR *path, bool *present, unsigned long long *digest) {
  *present = false;
  *digest = 0;
  tArr<BYTE> bytes;
  size_t n = 0;
  // A missing file is a known state: true, with present false and digest 0. Only a file that is
  // there and unreadable returns false, which makes Save give up.
  if (!ReadFileBytes(path, FILE_SHARE_READ | FILE_SHARE_WRITE, bytes, &n)) return !FileExists(path);
  unsigned long long hash = 1469598103934665603ull;
  for (size_t k = 0; k < n; ++k) {
    // Each byte goes in before the multiplication, so the order of the bytes counts as well as
    // their values. The unsigned product wraps, which the hash relies on.
    hash ^= bytes[static_cast<UINT>(k)];
    hash *= 1099511628211ull;
  }
  *present = true;
  *digest = hash ^ n;
  return true;
}

// A null pointer counts as an empty text, because fields that are not set stay null in the store.
bool SameText(const WCHAR *a, const std::u16string &b) { return (a ? std::u16string(a) : std::u16string()) == b; }

// A comment as the file holds it is this one of the store: the same fields with the same
// values. The time is left out: a comment read without one takes the time of each reading.
bool SameComment(const CCommentStore::_COMMENT &mine, const SIDE_COMMENT &read) {
  // Only the four field bits are compared. A field whose bit is unset on both sides is not looked
  // at, whatever its value.
  const DWORD fields = mine.flags & COMMENT_FIELDS;
  if (fields != (read.flags & COMMENT_FIELDS)) return false;
  if ((fields & COMMENT_HAS_SEGMENT) && mine.segment != read.segment) return false;
  if ((fields & COMMENT_HAS_TEXT) && !SameText(mine.text, read.text)) return false;
  if ((fields & COMMENT_HAS_CATEGORY) && !SameText(mine.category, read.category)) return false;
  return !(fields & COMMENT_HAS_ORIGINAL) || SameText(mine.original, read.original);
}

// The pointer is nulled so that an entry can be passed here again, or without a document, without
// a second Release.
void ReleaseXml(CCommentStore::_ITEM &item) {
  if (item.xml) item.xml->Release();
  item.xml = nullptr;
}
}  // namespace

// ---- the store ----

CCommentStore::CCommentStore() = default;

CCommentStore::~CCommentStore() {
  for (_ITEM &item : files) ReleaseXml(item);
  // The listeners that outlive the store lose their head.
  while (Next()) Next()->Unlink();
}

// PassesFilter and CollectCategories both ask this virtual method, so an override changes the list
// entry and the match of comments without a category together.
const WCHAR *CCommentStore::DefaultCategory() const { return u"User comments"; }

LONG CCommentStore::FindFile(const WCHAR *sideFile) const {
  if (!sideFile) return -1;
  for (size_t k = 0; k < files.size(); ++k)
    if (SamePathNoCase(files[k].sideFile, sideFile)) return static_cast<LONG>(k);
  return -1;
}

// Takes back the entry that Open has just appended. The flat comment list is not cut, so this may
// run only while the entry has no comments; Open therefore calls it before TakeContent.
void CCommentStore::DropLastFile() {
  ReleaseXml(files.back());
  files.pop_back();
  if (index.size() > files.size()) index.resize(files.size());
}

void CCommentStore::AddComment(const _COMMENT &comment) {
  // The index grows only when a file gets a comment: if file 2 is the first with one, it grows to
  // three entries. It can thus be shorter than the list of files, and readers check its size.
  if (index.size() <= comment.file) index.resize(comment.file + 1);
  // Taken before the append, so the count is the new comment's own index. Both lists receive
  // rising indexes and so keep the store's order.
  const ULONG k = CommentCount();
  comments.push_back(comment);
  CFileIndex &entry = index[comment.file];
  entry.all.push_back(k);
  if (comment.flags & COMMENT_HAS_SEGMENT) entry.bySegment[comment.segment].push_back(k);
}

// The entry is appended first and dropped again if loading fails. A side file that does not exist
// opens as an empty one. The parameter index hides the member of the same name in this method.
HRESULT CCommentStore::Open(const WCHAR *sideFile, const WCHAR *document, ULONG *index) {
  if (!sideFile || !*sideFile) return E_FAIL;
  const LONG found = FindFile(sideFile);
  // An open file is not read again, its document path stays as it was, and listeners are not told.
  if (found >= 0) {
    if (index) *index = static_cast<ULONG>(found);
    return S_OK;
  }
  _ITEM entry;
  Now(&entry.saveTime);
  entry.first = CommentCount();
  files.push_back(entry);
  const ULONG file = FileCount() - 1;
  // This reference holds only while no entry is added or removed, so it is not used after
  // DropLastFile or once listeners have been told.
  _ITEM &item = files.back();
  if (FAILED(NewXmlDocument(&item.xml)) || !item.xml) {
    DropLastFile();
    return E_FAIL;
  }
  iStreamFile *stream = new iStreamFile(nullptr, false);
  item.sideFile = Keep(sideFile);
  item.document = Keep(document);
  if (stream->Open(sideFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != 0) {
    stream->Release();
    // A file that is there but cannot be read is not an empty one: no entry, so that no
    // save can replace it.
    if (FileExists(sideFile)) {
      DropLastFile();
      return E_FAIL;
    }
    item.present = false;
    item.digest = 0;
    if (index) *index = file;
    NotifyAll(kOpened);
    return S_OK;
  }
  // Texts between tags as they stand: a comment's outer blanks and line breaks are its own.
  const HRESULT loaded = item.xml->Load(stream, QVXML_KEEP_TEXT);
  stream->Release();
  // Anything but S_OK counts as a failure, S_FALSE included, which FAILED would let through. The
  // entry is dropped before the listeners are told, so they see the store without it.
  if (loaded != S_OK) {
    DropLastFile();
    NotifyAll(kOpened);
    return E_FAIL;
  }
  SYSTEMTIME now{};
  // One time is taken for the whole reading, so comments without a time of their own all get the
  // same one.
  Now(&now);
  SIDE_FILE_CONTENT content;
  if (FAILED(ReadSideFile(item.xml, now, content))) {
    DropLastFile();
    NotifyAll(kOpened);
    return E_FAIL;
  }
  TakeContent(file, content);
  // What was read: a later save sees whether another writer changed the file since.
  if (!DigestOf(sideFile, &files[file].present, &files[file].digest)) files[file].present = true;
  if (index) *index = file;
  NotifyAll(kOpened);
  return S_OK;
}

void CCommentStore::TakeContent(ULONG file, const SIDE_FILE_CONTENT &content) {
  _ITEM &item = files[file];
  // The document path and save time found in the file win over the path given to Open and the time
  // of opening.
  if (content.hasDocument) item.document = Keep(content.document);
  if (content.hasSaveTime) item.saveTime = content.saveTime;
  item.first = CommentCount();
  for (const SIDE_COMMENT &read : content.comments) {
    _COMMENT comment;
    comment.file = file;
    comment.time = read.time;
    comment.flags = read.flags;
    comment.segment = read.segment;
    // Texts whose bit is unset stay null here, and later code asks the bit before it uses the
    // pointer.
    if (read.flags & COMMENT_HAS_CATEGORY) comment.category = Keep(read.category);
    if (read.flags & COMMENT_HAS_TEXT) comment.text = Keep(read.text);
    if (read.flags & COMMENT_HAS_ORIGINAL) comment.original = Keep(read.original);
    AddComment(comment);
  }
  // The loaded comments are contiguous from first. Comments added later may lie behind those of
  // other files, so the per-file index, not this range, finds them all.
  item.loaded = CommentCount() - item.first;
}

HRESULT CCommentStore::TakeOtherWriters(ULONG file) {
  const WCHAR *path = files[file].sideFile;
  bool present = false;
  unsigned long long digest = 0;
  if (!DigestOf(path, &present, &digest)) return E_FAIL;
  // Same state as at the last reading or writing, so there is nothing to merge and the file need
  // not be parsed again.
  if (present == files[file].present && digest == files[file].digest) return S_OK;
  if (!present) return S_OK;  // gone since: this store writes it anew
  IQVXmlDocument *xml = nullptr;
  if (FAILED(NewXmlDocument(&xml)) || !xml) return E_FAIL;
  iStreamFile *stream = new iStreamFile(nullptr, false);
  HRESULT hr = E_FAIL;
  if (stream->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0)
    hr = xml->Load(stream, QVXML_KEEP_TEXT);
  stream->Release();
  SYSTEMTIME now{};
  Now(&now);
  SIDE_FILE_CONTENT content;
  if (hr == S_OK) hr = ReadSideFile(xml, now, content);
  xml->Release();
  if (FAILED(hr)) return E_FAIL;
  // Comments are only ever added: what the file holds beyond this store's comments of the
  // file was added by the other writer. Each comment of the store answers one of the file's.
  const std::vector<ULONG> mine = CommentsOfFile(file);
  // Marking partners makes repeated comments count: with one "ok" in the store and two equal ones
  // in the file, the second finds no partner and is added. The list mine is a copy because
  // AddComment lengthens the file's own list.
  std::vector<bool> matched(mine.size(), false);
  bool taken = false;
  for (const SIDE_COMMENT &read : content.comments) {
    bool found = false;
    for (size_t k = 0; k < mine.size() && !found; ++k)
      if (!matched[k] && SameComment(comments[mine[k]], read)) found = matched[k] = true;
    if (found) continue;
    _COMMENT comment;
    comment.file = file;
    comment.time = read.time;
    comment.flags = read.flags & COMMENT_FIELDS;
    comment.segment = read.segment;
    if (read.flags & COMMENT_HAS_CATEGORY) comment.category = Keep(read.category);
    if (read.flags & COMMENT_HAS_TEXT) comment.text = Keep(read.text);
    if (read.flags & COMMENT_HAS_ORIGINAL) comment.original = Keep(read.original);
    AddComment(comment);
    taken = true;
  }
  // The merged state becomes the known one, so if the write then fails, the next save does not
  // parse the same bytes again.
  files[file].present = present;
  files[file].digest = digest;
  // Told once, after the whole merge and the new digest are in place, not for each comment.
  if (taken) NotifyAll(kInserted);
  return S_OK;
}

HRESULT CCommentStore::Save(ULONG file) {
  if (file >= FileCount() || !files[file].xml) return E_FAIL;
  // Another store that opened the same side file may have saved it meanwhile: its comments
  // are kept, or the file is not written over.
  if (FAILED(TakeOtherWriters(file))) return E_FAIL;
  // Taken only after the merge, because that may tell listeners, and one that opens a file could
  // move the entries in memory.
  _ITEM &item = files[file];
  // The tree is rebuilt from the records on each save, and BuildSideFile wants an empty document,
  // so the old one goes.
  ReleaseXml(item);
  if (FAILED(NewXmlDocument(&item.xml)) || !item.xml) {
    item.xml = nullptr;
    return E_FAIL;
  }
  // The views point into the comment list, so no comment may be added until BuildSideFile is done
  // with them.
  std::vector<SIDE_COMMENT_VIEW> views;
  for (ULONG k : FileComments(file)) {
    const _COMMENT &c = comments[k];
    views.push_back({&c.time, c.flags, c.segment, c.category, c.text, c.original});
  }
  Now(&item.saveTime);
  HRESULT hr = BuildSideFile(item.xml, item.saveTime, item.document, views);
  // Written under a temporary name and moved over the old file only when complete.
  if (SUCCEEDED(hr)) hr = SaveXmlDocumentToFile(item.xml, item.sideFile);
  // A failed save keeps the count of changes, so the comments still show as unsaved.
  if (SUCCEEDED(hr)) {
    item.changes = 0;
    // The store's own write must not look like another writer's at the next save. If the digest
    // cannot be formed it stays 0, and the next save will in practice read the file and match its
    // comments again.
    if (!DigestOf(item.sideFile, &item.present, &item.digest)) item.present = true;
  }
  return hr;
}

// Entries do not release their documents themselves, so that comes first. The pool is cleared
// after the records that point into it; text pointers handed out by GetCommentInfo end here too.
// The category filter and the listeners stay.
HRESULT CCommentStore::Empty() {
  for (_ITEM &item : files) ReleaseXml(item);
  files.clear();
  comments.clear();
  index.clear();
  pool.Clear(false);
  NotifyAll(kEmptied);
  return S_OK;
}

HRESULT CCommentStore::Insert(ULONG file, const ICommentAutoInsert::PARAM *param, ULONG *index) {
  if (!param) return E_POINTER;
  // Text and segment are both required. A missing bit gives E_FAIL, while a set text bit with a
  // null or empty text gives E_INVALIDARG.
  if (!(param->flags & COMMENT_HAS_TEXT) || !(param->flags & COMMENT_HAS_SEGMENT)) return E_FAIL;
  if (!param->text || !*param->text || file >= FileCount()) return E_INVALIDARG;
  _COMMENT comment;
  comment.file = file;
  Now(&comment.time);
  comment.flags = param->flags & COMMENT_FIELDS;
  comment.segment = param->segment;
  comment.text = Keep(param->text);
  if (comment.flags & COMMENT_HAS_CATEGORY) comment.category = Keep(param->category);
  if (comment.flags & COMMENT_HAS_ORIGINAL) comment.original = Keep(param->original);
  AddComment(comment);
  // Stored before the listeners are told, so a listener that inserts a comment of its own cannot
  // change the index returned.
  if (index) *index = CommentCount() - 1;
  // Counts inserts since the last successful save. The comment is only in memory until then.
  ++files[file].changes;
  NotifyAll(kInserted);
  return S_OK;
}

bool CCommentStore::PassesFilter(const _COMMENT &comment) const {
  if (filter.empty()) return true;
  // A comment with no category or an empty one counts as the default category. The comparison with
  // the filter is exact, including case.
  const WCHAR *category = comment.category && *comment.category ? comment.category : DefaultCategory();
  return filter == category;
}

// S_FALSE has two meanings: the filter hides the comment and info is untouched, or a wanted field
// is lacking and info->flags names those filled. Wanting text and segment of a comment without a
// segment fills the text and returns S_FALSE. The pointers are the store's, not to be freed or
// written to.
HRESULT CCommentStore::GetCommentInfo(ULONG index, DWORD wanted, COMMENT_INFO *info) const {
  if (index >= CommentCount() || !info) return E_INVALIDARG;
  const _COMMENT &c = comments[index];
  if (!PassesFilter(c)) return S_FALSE;
  DWORD filled = 0;
  info->flags = 0;
  if ((wanted & COMMENTINFO_TEXT) && (c.flags & COMMENT_HAS_TEXT)) {
    info->text = const_cast<WCHAR *>(c.text);
    filled |= COMMENTINFO_TEXT;
  }
  if ((wanted & COMMENTINFO_ORIGINAL) && (c.flags & COMMENT_HAS_ORIGINAL)) {
    info->original = c.original;
    filled |= COMMENTINFO_ORIGINAL;
  }
  if (wanted & COMMENTINFO_FILEINDEX) {
    info->fileIndex = c.file;
    filled |= COMMENTINFO_FILEINDEX;
  }
  if ((wanted & COMMENTINFO_SEGMENT) && (c.flags & COMMENT_HAS_SEGMENT)) {
    info->segment = c.segment;
    filled |= COMMENTINFO_SEGMENT;
  }
  if (c.file < FileCount()) {
    if (wanted & COMMENTINFO_DOCUMENT) {
      info->documentPath = const_cast<WCHAR *>(files[c.file].document);
      filled |= COMMENTINFO_DOCUMENT;
    }
    if (wanted & COMMENTINFO_SIDEFILE) {
      info->sideFilePath = const_cast<WCHAR *>(files[c.file].sideFile);
      filled |= COMMENTINFO_SIDEFILE;
    }
  }
  info->flags = filled;
  return (filled & wanted) == wanted ? S_OK : S_FALSE;
}

std::vector<ULONG> CCommentStore::CommentsOfFile(ULONG file) const { return FileComments(file); }

// The reference lasts only until a comment is added or the store is emptied; use CommentsOfFile to
// keep a list across such calls.
const std::vector<ULONG> &CCommentStore::FileComments(ULONG file) const {
  static const std::vector<ULONG> none;
  return file < index.size() ? index[file].all : none;
}

const std::vector<ULONG> &CCommentStore::SegmentComments(ULONG file, LONG segment) const {
  static const std::vector<ULONG> none;
  if (file >= index.size()) return none;
  auto found = index[file].bySegment.find(segment);
  return found == index[file].bySegment.end() ? none : found->second;
}

HRESULT CCommentStore::GetFileCommentInfo(ULONG file, ULONG position, DWORD wanted, COMMENT_INFO *info) const {
  if (file >= FileCount()) return E_INVALIDARG;
  const std::vector<ULONG> &list = FileComments(file);
  if (position >= list.size()) return E_INVALIDARG;
  // Positions count all comments of the file, filtered or not: a hidden one keeps its place and
  // yields S_FALSE.
  return GetCommentInfo(list[position], wanted, info);
}

// n counts back from the newest comment of the segment that has an original; the category filter
// plays no part. The texts share one block, so the caller frees *block once and never the single
// pointers.
HRESULT CCommentStore::EnumLast(ULONG file, LONG segment, ULONG n, IMalloc *allocator, void **block,
                                ICommentAutoInsert::PARAM *param) const {
  if (!allocator || !block || !param) return E_POINTER;
  *block = nullptr;
  if (file >= FileCount()) return E_FAIL;
  std::vector<ULONG> table;
  for (ULONG k : SegmentComments(file, segment)) {
    const _COMMENT &c = comments[k];
    if (c.flags & COMMENT_HAS_ORIGINAL) table.push_back(k);
  }
  if (table.size() <= n) return E_FAIL;
  // Oldest first; equal times keep the order of the list.
  std::stable_sort(table.begin(), table.end(), [&](ULONG a, ULONG b) {
    return CompareCommentTimes(comments[a].time, comments[b].time) < 0;
  });
  // With three candidates, n = 0 takes table[2], the newest, and n = 2 takes table[0], the oldest.
  const _COMMENT &c = comments[table[table.size() - n - 1]];
  // The flags are the wish on entry and the answer on return, so they are read before being
  // cleared below.
  const DWORD wanted = param->flags;
  const DWORD returned = wanted & c.flags & COMMENT_FIELDS;
  const WCHAR *parts[3] = {(returned & COMMENT_HAS_CATEGORY) ? c.category : nullptr,
                           (returned & COMMENT_HAS_TEXT) ? c.text : nullptr,
                           (returned & COMMENT_HAS_ORIGINAL) ? c.original : nullptr};
  // Two spare zeros close the block and keep it from being empty when no text is returned.
  // Category "ab" and text "xyz" need 2 + 3 + 4 = 9 characters and start at 0 and 3.
  size_t length = 2;
  for (const WCHAR *part : parts)
    if (part) length += StrLenW(part) + 1;
  auto *out = static_cast<WCHAR *>(allocator->Alloc(length * sizeof(WCHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::memset(out, 0, length * sizeof(WCHAR));
  *block = out;
  // Changed only once nothing can fail any more; on an error the caller's param is as it was.
  param->flags = 0;
  if (returned & COMMENT_HAS_SEGMENT) {
    param->segment = c.segment;
    param->flags |= COMMENT_HAS_SEGMENT;
  }
  const DWORD bits[3] = {COMMENT_HAS_CATEGORY, COMMENT_HAS_TEXT, COMMENT_HAS_ORIGINAL};
  const WCHAR **targets[3] = {&param->category, &param->text, &param->original};
  size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    if (!parts[k]) continue;
    const size_t len = StrLenW(parts[k]);
    std::memcpy(out + at, parts[k], len * sizeof(WCHAR));
    out[at + len] = 0;
    *targets[k] = out + at;
    param->flags |= bits[k];
    at += len + 1;
  }
  return S_OK;
}

std::vector<std::u16string> CCommentStore::CollectCategories(bool translate) {
  std::vector<std::u16string> list;
  list.emplace_back(DefaultCategory());
  for (const _COMMENT &c : comments)
    if ((c.flags & COMMENT_HAS_CATEGORY) && c.category && *c.category) list.emplace_back(c.category);
  // The default name is sorted in among the others and does not keep the front place; a comment
  // that names it outright adds no second entry.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  // Translation comes after sorting and replaces names in place, so a position means the same
  // category in both lists. SelectCategory depends on that.
  if (!translate) return list;
  IComponentName *names = nullptr;
  if (FAILED(QueryHostService(IID_IComponentName, reinterpret_cast<void **>(&names))) || !names) return list;
  iMallocHeap *heap = new iMallocHeap;
  for (std::u16string &entry : list) {
    WCHAR *shown = nullptr;
    if (SUCCEEDED(names->GetNameByText(entry.c_str(), TRUE, heap, &shown)) && shown) entry = shown;
    if (shown) heap->Free(shown);
  }
  heap->Release();
  names->Release();
  return list;
}

// Positions start at 1; 0 or one past the end removes the filter. With "Alpha" and "User
// comments", position 2 selects the latter and also shows comments without a category.
void CCommentStore::SelectCategory(ULONG position) {
  const std::vector<std::u16string> list = CollectCategories(false);
  if (position >= 1 && position <= list.size())
    filter = list[position - 1];
  else
    filter.clear();
  NotifyAll(kFilterChanged);
}

void CCommentStore::NotifyAll(int code) {
  // The store is a link itself, so its own Notify is called too. A listener linked behind the head
  // during the round is first told in the next one.
  bNotifyChain *link = this;
  while (link->Previous()) link = link->Previous();
  // A listener may unlink itself while it is told: the next one is taken first.
  while (link) {
    bNotifyChain *following = link->Next();
    link->Notify(code);
    link = following;
  }
}
