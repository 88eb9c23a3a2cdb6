// The file dialog with its own template: the record's texts, the filter index that follows
// the file name, and the hook that binds the template's dialog to a bDlg.
#include "dialogs/ofn.h"

#include <algorithm>
#include <win32/dlgs.h>

namespace {

// Runs the system's open and save dialogs on one OPENFILENAMEW record whose text pointers lead
// into the object's own buffers. Each setter changes a buffer and then calls PointIntoBuffers,
// because the change may have moved the storage; setting the filter or the file name also picks
// the file type that fits the name. DoModal points the record once more and starts the dialog.
// While it is open, HookProc finds the object through lCustData, passes messages to it and lets
// FollowTypeChange adapt the typed name. Afterwards GetFileName and GetFolder read the choice from
// the file-name buffer.
constexpr size_t kPlainNameRoom = 516;  // a file name taken as it is
constexpr size_t kUrlNameRoom = 515;    // the last part of a URL-like name

bool IsSeparator(WCHAR c) { return c == '/' || c == '\\'; }

WCHAR FoldCase(WCHAR c) { return (c >= 'A' && c <= 'Z') ? static_cast<WCHAR>(c + 32) : c; }

bool EndsWithNoCase(std::u16string_view text, std::u16string_view end) {
  // An empty end matches nothing, so an empty extension finds no filter instead of the first one.
  if (end.empty() || end.size() > text.size()) return false;
  text.remove_prefix(text.size() - end.size());
  for (size_t i = 0; i < end.size(); ++i)
    if (FoldCase(text[i]) != FoldCase(end[i])) return false;
  return true;
}

// The patterns of a NUL-separated filter, in order (every second field).
std::vector<std::u16string_view> Patterns(const WCHAR *filter) {
  std::vector<std::u16string_view> patterns;
  if (filter == nullptr) return patterns;
  for (const WCHAR *at = filter; *at;) {
    std::u16string_view description(at);
    at += description.size() + 1;
    // A description without a pattern ends the list; going on would step past the second closing
    // NUL.
    if (*at == 0) break;
    std::u16string_view pattern(at);
    // The views point into the filter itself and hold only until that buffer changes.
    patterns.push_back(pattern);
    at += pattern.size() + 1;
  }
  return patterns;
}

// The 1-based number of the first pattern that ends with the text; 0 when none does.
DWORD FilterEndingWith(const WCHAR *filter, std::u16string_view end) {
  // Only the end of a whole pattern counts: with "*.txt" and "*.jpg;*.png", ".png" gives 2 and
  // ".jpg" gives 0.
  std::vector<std::u16string_view> patterns = Patterns(filter);
  for (size_t i = 0; i < patterns.size(); ++i)
    if (EndsWithNoCase(patterns[i], end)) return static_cast<DWORD>(i + 1);
  return 0;
}

// Position after the last separator of the text.
size_t NameStart(std::u16string_view text) {
  size_t slash = text.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? 0 : slash + 1;
}

size_t TextLength(const std::vector<WCHAR> &buffer) {
  return static_cast<size_t>(std::find(buffer.begin(), buffer.end(), WCHAR(0)) - buffer.begin());
}

}  // namespace

// ---- bOFN --------------------------------------------------------------------------------------

bOFN::bOFN() : file_(kFileRoom, 0) {
  ofn.lStructSize = sizeof(OPENFILENAMEW);
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
  PointIntoBuffers();
}

// Must run after every change to a buffer, since assigning or growing one may move its text. It
// overwrites the record's text pointers, so a text put straight into Record() is lost here.
void bOFN::PointIntoBuffers() {
  ofn.lpstrFilter = filter_.empty() ? nullptr : filter_.data();
  ofn.lpstrCustomFilter = customFilter_.empty() ? nullptr : customFilter_.data();
  ofn.nMaxCustFilter = static_cast<DWORD>(customFilter_.size());
  ofn.lpstrFile = file_.data();
  ofn.nMaxFile = static_cast<DWORD>(file_.size());
  ofn.lpstrFileTitle = fileTitle_.empty() ? nullptr : fileTitle_.data();
  ofn.nMaxFileTitle = static_cast<DWORD>(fileTitle_.size());
  ofn.lpstrInitialDir = initialFolder_.empty() ? nullptr : initialFolder_.c_str();
  ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
  ofn.lpstrDefExt = defaultExtension_.empty() ? nullptr : defaultExtension_.c_str();
}

void bOFN::GrowFileBuffer(DWORD room) {
  if (file_.size() < room) file_.resize(room, 0);
  PointIntoBuffers();
}

void bOFN::SetFilter(const WCHAR *text) {
  std::u16string_view view(text ? text : u"");
  filter_.assign(view.begin(), view.end());
  std::replace(filter_.begin(), filter_.end(), WCHAR('|'), WCHAR(0));
  // Two NULs are added because the text may lack a closing '|': the first ends the last field, the
  // second ends the list.
  filter_.push_back(0);
  filter_.push_back(0);
  PointIntoBuffers();
  DeriveFilterIndex();
}

void bOFN::SetFileName(const WCHAR *text) {
  std::u16string_view name(text ? text : u"");
  // The search starts at position 2 so that the colon of "C:\a.txt", at position 1, is not taken
  // for a scheme's.
  size_t colon = name.size() > 2 ? name.find(u':', 2) : std::u16string_view::npos;
  if (colon != std::u16string_view::npos) {
    // A scheme, not a drive letter: the last part of the address without its query.
    std::u16string_view path = name.substr(0, std::min(name.find(u'?', colon), name.size()));
    // "res:dir/a.txt?x=1" is first cut to "res:dir/a.txt"; its name starts at 8, which leaves
    // "a.txt". The query goes first because it may hold separators too.
    name = path.substr(NameStart(path));
    name = name.substr(0, std::min(name.size(), kUrlNameRoom));
  } else {
    name = name.substr(0, std::min(name.size(), kPlainNameRoom));
  }
  std::fill(file_.begin(), file_.end(), WCHAR(0));
  // Needs no bounds check: at most 516 characters go into a buffer of at least kFileRoom (1040).
  // The fill before it leaves NULs behind the name, so nothing of an earlier selection follows it.
  std::copy(name.begin(), name.end(), file_.begin());
  std::replace(file_.begin(), file_.begin() + static_cast<std::ptrdiff_t>(name.size()), WCHAR('/'), WCHAR('\\'));
  PointIntoBuffers();
  DeriveFilterIndex();
}

void bOFN::DeriveFilterIndex() {
  if (filter_.empty() || file_[0] == 0) return;
  std::u16string_view name(file_.data());
  name.remove_prefix(NameStart(name));
  size_t dot = name.find_last_of(u'.');
  if (dot == std::u16string_view::npos) return;
  // The extension is compared with its dot, ".txt" against "*.txt". Without a match the index
  // keeps its earlier value.
  if (DWORD index = FilterEndingWith(filter_.data(), name.substr(dot))) ofn.nFilterIndex = index;
}

void bOFN::SetInitialFolder(const WCHAR *folder) {
  initialFolder_ = folder ? folder : u"";
  PointIntoBuffers();
}

void bOFN::SetTitle(const WCHAR *text) {
  title_ = text ? text : u"";
  PointIntoBuffers();
}

DWORD bOFN::SetDefaultExtension(const WCHAR *extension) {
  defaultExtension_ = extension ? extension : u"";
  PointIntoBuffers();
  // Only reports the number; nFilterIndex is left to the caller.
  return filter_.empty() ? 0 : FilterEndingWith(filter_.data(), defaultExtension_);
}

int bOFN::GetFilterExtension(DWORD index, WCHAR *buffer, int size) const {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = 0;
  std::vector<std::u16string_view> patterns = Patterns(filter_.empty() ? nullptr : filter_.data());
  if (index == 0 || index > patterns.size()) return 0;
  std::u16string_view pattern = patterns[index - 1];
  // For "*.jpg;*.png" the first dot leaves "jpg;*.png", and the cut at ';' then leaves "jpg". A
  // pattern such as "*.*" gives "*".
  size_t dot = pattern.find(u'.');
  if (dot != std::u16string_view::npos) pattern.remove_prefix(dot + 1);
  // Of a list of patterns only the first one's extension.
  pattern = pattern.substr(0, std::min(pattern.find(u';'), pattern.size()));
  size_t n = std::min(pattern.size(), static_cast<size_t>(size - 1));
  std::copy_n(pattern.begin(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

WCHAR *bOFN::ChangeExtension(const WCHAR *extension, WCHAR *path, int size) {
  if (path == nullptr || size <= 0) return path;
  std::u16string_view view(path);
  size_t name = NameStart(view);
  size_t dot = view.find_last_of(u'.');
  // A dot before the name belongs to a folder: in "v1.2/read" the dot at 2 lies before the name at
  // 5, so the extension is appended. In "a.txt" everything after the dot is replaced.
  size_t at = (dot != std::u16string_view::npos && dot >= name) ? dot + 1 : view.size();
  std::u16string result(view.substr(0, at));
  if (at == view.size() && (view.empty() || view.back() != u'.')) result += u'.';
  result += extension ? extension : u"";
  size_t n = std::min(result.size(), static_cast<size_t>(size - 1));
  std::copy_n(result.begin(), n, path);
  path[n] = 0;
  // The result may have been cut to fit the buffer, so the name's start is held to the closing NUL
  // at most.
  return path + std::min(name, n);
}

const WCHAR *bOFN::GetFileName(int n) {
  if (n < 0 || file_[0] == 0) return u"";
  size_t first = TextLength(file_);
  // One chosen file is stored as a plain full path even when several are allowed; only a character
  // right after the first NUL shows that names follow a folder.
  bool several = (ofn.Flags & OFN_ALLOWMULTISELECT) && first + 1 < file_.size() && file_[first + 1] != 0;
  if (!several) return n == 0 ? file_.data() : u"";
  // "folder NUL name NUL name NUL NUL"
  size_t at = first + 1;
  // With "C:\d", "a.txt" and "b.txt" the names start at 5 and 11. For n = 1 the walk stops at the
  // NUL at 10 and steps to 11; for n = 2 it meets the closing NUL at 17 and returns the empty
  // text.
  for (int i = 0; i < n; ++i) {
    while (at < file_.size() && file_[at]) ++at;
    if (++at >= file_.size() || file_[at] == 0) return u"";
  }
  std::u16string_view folder(file_.data(), first);
  std::u16string_view item(&file_[at]);
  joined_.assign(folder);
  if (!folder.empty() && !IsSeparator(folder.back())) joined_ += u'/';
  joined_ += item;
  // The pointer holds until the next call that joins a path.
  return joined_.c_str();
}

int bOFN::GetFolder(WCHAR *buffer, int size) const {
  if (buffer == nullptr || size <= 0) return 0;
  std::u16string_view path(file_.data());
  size_t start = NameStart(path);
  // Leaves out the separator too: "C:\d\a.txt" has its name at 5, so 4 characters, "C:\d", are
  // copied.
  size_t n = std::min(start == 0 ? 0 : start - 1, static_cast<size_t>(size - 1));
  std::copy_n(path.begin(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

void bOFN::CopyFrom(const bOFN &other) {
  if (&other == this) return;
  // The copied record still points at the other object's texts until PointIntoBuffers runs at the
  // end.
  ofn = other.ofn;
  filter_ = other.filter_;
  customFilter_ = other.customFilter_;
  file_ = other.file_;
  fileTitle_ = other.fileTitle_;
  initialFolder_ = other.initialFolder_;
  title_ = other.title_;
  defaultExtension_ = other.defaultExtension_;
  PointIntoBuffers();
}

// ---- bFileOpen -----------------------------------------------------------------------------------

bFileOpen::bFileOpen(bool open) : open_(open) {}

BOOL bFileOpen::DoModal() {
  if (ofn.Flags & OFN_EXPLORER) {
    ofn.Flags |= OFN_ENABLEHOOK;
    ofn.lpfnHook = &bFileOpen::HookProc;
    // HookProc casts this value back to bFileOpen, so exactly that pointer type must go in.
    // Setting it on each run also replaces the value CopyFrom took from another dialog.
    ofn.lCustData = reinterpret_cast<LPARAM>(this);
  }
  if ((ofn.Flags & OFN_ALLOWMULTISELECT) && (fileOpenFlags & FOF_LARGESELECTION)) GrowFileBuffer(kLargeSelectionRoom);
  // The process's current folder is shared by every thread: the dialog must not move it.
  ofn.Flags |= OFN_NOCHANGEDIR;
  PointIntoBuffers();
  return open_ ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
}

UINT_PTR CALLBACK bFileOpen::HookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto *record = reinterpret_cast<const OPENFILENAMEW *>(lParam);
    // For WM_INITDIALOG the hook gets the record itself in lParam, the first point at which the
    // object can be reached.
    auto *self = record != nullptr ? reinterpret_cast<bFileOpen *>(record->lCustData) : nullptr;
    if (self == nullptr) return FALSE;
    // The hook window is a child of the real dialog, so the parent is the one to centre.
    HWND dialog = GetParent(hook);
    CenterWindowOver(dialog, GetWindow(dialog, GW_OWNER));
    return static_cast<UINT_PTR>(
        bDlg::DialogProc(hook, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(static_cast<bDlg *>(self))));
  }
  INT_PTR result = bDlg::DialogProc(hook, message, wParam, lParam);
  if (message == WM_NOTIFY && result == 0) {
    // Not handled by the object: the file name follows a new file type.
    auto *header = reinterpret_cast<const NMHDR *>(lParam);
    // The value is read as a bDlg and only then cast down to bFileOpen; it may be null for a
    // message that comes before the object is bound.
    auto *object = reinterpret_cast<bDlg *>(GetWindowLongPtrW(hook, DWLP_USER));
    if (header != nullptr && object != nullptr && header->idFrom == 0 && header->code == CDN_TYPECHANGE)
      static_cast<bFileOpen *>(object)->FollowTypeChange(hook);
  }
  return static_cast<UINT_PTR>(result);
}

void bFileOpen::FollowTypeChange(HWND hook) {
  HWND dialog = GetParent(hook);
  WCHAR extension[MAX_PATH];
  // Works with the type the dialog has just put into nFilterIndex; a filter without an extension
  // leaves the name alone.
  if (GetFilterExtension(ofn.nFilterIndex, extension, MAX_PATH) == 0) return;
  // "*.*" and other wildcards name no extension to give a file.
  if (std::u16string_view(extension).find_first_of(u"*?") != std::u16string_view::npos) return;
  std::vector<WCHAR> name(kFileRoom, 0);
  SendMessageW(dialog, CDM_GETSPEC, name.size(), reinterpret_cast<LPARAM>(name.data()));
  name.back() = 0;
  // Nothing typed, or several quoted names: nothing to rename.
  if (name[0] == 0 || std::u16string_view(name.data()).find(u'"') != std::u16string_view::npos) return;
  // Only the part after the last separator goes back into the edit field, so a typed folder is
  // dropped from it.
  WCHAR *part = ChangeExtension(extension, name.data(), static_cast<int>(name.size()));
  SendMessageW(dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(part));
  SendMessageW(dialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(extension));
}
