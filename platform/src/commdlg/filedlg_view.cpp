// The folder view of the file dialog: the folder combo, the list of folders and files that
// match the current filter, and the name field following the list's selection.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include <win32/wstring.h>

#include "commdlg/filedlg.h"
#include "file/names.h"

namespace qv::commdlg {
namespace {

enum : LPARAM { kFile = 0, kSubFolder = 1, kUp = 2 };

struct Entry {
  std::u16string name;
  bool folder;
};

bool Before(const Entry &a, const Entry &b) {
  if (a.folder != b.folder) return a.folder;
  std::u16string x = a.name, y = b.name;
  CharLowerBuffW(x.data(), static_cast<DWORD>(x.size()));
  CharLowerBuffW(y.data(), static_cast<DWORD>(y.size()));
  return x != y ? x < y : a.name < b.name;
}

// A wildcard the user typed takes the place of the filter; no filter lists everything.
std::vector<std::u16string> Patterns(const FileDialog &d) {
  if (!d.typedPattern.empty()) return {d.typedPattern};
  return d.filter < d.filters.size() ? d.filters[d.filter].patterns : std::vector<std::u16string>{};
}

std::vector<Entry> ListFolder(const FileDialog &d) {
  std::vector<Entry> entries;
  std::error_code ec;
  bool hidden = d.ofn->Flags & OFN_FORCESHOWHIDDEN;
  std::vector<std::u16string> patterns = Patterns(d);
  std::filesystem::directory_iterator it(qv::ToUtf8(d.folder), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::u16string name = qv::FromUtf8(it->path().filename().string());
    if (name.empty() || (name[0] == u'.' && !hidden)) continue;
    std::error_code typeError;
    bool folder = it->is_directory(typeError);
    if (folder || MatchesAny(patterns, name)) entries.push_back({name, folder});
  }
  std::sort(entries.begin(), entries.end(), Before);
  return entries;
}

void FillFolderCombo(FileDialog &d) {
  HWND combo = GetDlgItem(d.dialog, kFolderCombo);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  std::vector<std::u16string> chain;
  for (std::u16string p = d.folder; !p.empty(); p = p == u"/" ? u"" : ParentPath(p)) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
  for (const auto &p : chain) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.c_str()));
  SendMessageW(combo, CB_SETCURSEL, chain.empty() ? static_cast<WPARAM>(-1) : chain.size() - 1, 0);
}

}  // namespace

void FillList(FileDialog &d) {
  HWND list = GetDlgItem(d.dialog, kFileList);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  auto add = [&](const std::u16string &text, LPARAM kind) {
    LRESULT i = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (i >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), kind);
  };
  if (d.folder != u"/") add(u"..", kUp);
  for (const Entry &e : ListFolder(d)) add(e.folder ? e.name + u'/' : e.name, e.folder ? kSubFolder : kFile);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void ShowFolder(FileDialog &d, const std::u16string &folder, bool notify) {
  d.folder = folder;
  FillFolderCombo(d);
  FillList(d);
  if (notify) Notify(d, CDN_FOLDERCHANGE);
}

void TakeSelection(FileDialog &d) {
  HWND list = GetDlgItem(d.dialog, kFileList);
  std::vector<std::u16string> names;
  LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    bool selected = d.multi ? SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0
                            : SendMessageW(list, LB_GETCURSEL, 0, 0) == i;
    if (!selected || SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) != kFile) continue;
    std::u16string text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)), u'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    names.push_back(text);
  }
  if (names.empty()) return;
  std::u16string text = names[0];
  if (names.size() > 1) {
    text.clear();
    for (const auto &n : names) text += (text.empty() ? u"\"" : u" \"") + n + u'"';
  }
  SetDlgItemTextW(d.dialog, kNameEdit, text.c_str());
}

void OpenListEntry(FileDialog &d) {
  HWND list = GetDlgItem(d.dialog, kFileList);
  LRESULT i = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
  if (i < 0) return;
  LRESULT kind = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
  if (kind == kFile) {
    PostMessageW(d.dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(d.dialog, IDOK)));
    return;
  }
  if (kind == kUp) {
    ShowFolder(d, ParentPath(d.folder).empty() ? u"/" : ParentPath(d.folder), true);
    return;
  }
  std::u16string text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)), u'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
  if (!text.empty() && text.back() == u'/') text.pop_back();
  ShowFolder(d, JoinPath(d.folder, text), true);
}

void OnFolderCombo(FileDialog &d) {
  HWND combo = GetDlgItem(d.dialog, kFolderCombo);
  LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (i < 0) return;
  std::u16string text(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)), u'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
  if (text != d.folder) ShowFolder(d, text, true);
}

}  // namespace qv::commdlg
