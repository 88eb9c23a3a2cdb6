// OK in the file dialog: the typed names checked against the flags, the prompts, the result
// written into the caller's record, CDN_FILEOK and the end of the dialog.
#include <algorithm>
#include <string_view>

#include <win32/file.h>

#include "commdlg/error.h"
#include "commdlg/filedlg.h"
#include "path/wildcard.h"

namespace qv::commdlg {
namespace {

bool HasExtension(const std::u16string &leaf) { return leaf.find(u'.') != std::u16string::npos; }

// The current filter's own extension wins over lpstrDefExt when it names one, as the
// type the user picked says more than the program's default.
std::u16string WithDefaultExtension(const FileDialog &d, const std::u16string &name) {
  if (!d.hasDefExt || HasExtension(LeafName(name))) return name;
  if (!d.save && Exists(AbsolutePath(name, d.folder))) return name;
  std::u16string ext;
  if (d.typedPattern.empty() && d.filter < d.filters.size() && !d.filters[d.filter].patterns.empty())
    ext = ConcreteExtension(d.filters[d.filter].patterns[0]);
  if (ext.empty()) ext = d.defExt;
  return ext.empty() ? name : name + u'.' + ext;
}

// False when a check or the user's answer to a prompt keeps the dialog open.
bool Acceptable(FileDialog &d, const std::u16string &path) {
  DWORD flags = d.ofn->Flags;
  std::u16string leaf = LeafName(path);
  bool badName = std::any_of(leaf.begin(), leaf.end(), [](char16_t c) {
    return c < 0x20 || std::u16string_view(u"<>|\"").find(c) != std::u16string_view::npos;
  });
  if (!(flags & OFN_NOVALIDATE) && (leaf.empty() || badName)) {
    Ask(d, leaf + u"\nThe file name is not valid.", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if ((flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST)) && !IsFolder(ParentPath(path))) {
    Ask(d, path + u"\nPath does not exist.\nCheck the path and try again.", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  bool exists = Exists(path);
  if (!d.save && (flags & OFN_FILEMUSTEXIST) && !exists) {
    Ask(d, leaf + u"\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if ((flags & OFN_CREATEPROMPT) && !exists &&
      Ask(d, leaf + u"\nThis file does not exist.\nDo you want to create it?", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  if (d.save && (flags & OFN_OVERWRITEPROMPT) && exists &&
      Ask(d, leaf + u" already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return false;
  if ((flags & OFN_NOREADONLYRETURN) && exists && IsReadOnlyFile(path)) {
    Ask(d, leaf + u"\nThis file is set to read-only.\nTry again with a different file name.",
        MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

// One file: the full path. Several: the folder, each name, NUL after each and one more.
// A buffer too small gets the size it needs (in characters) in its first two characters.
bool WriteResult(FileDialog &d, const std::u16string &folder, const std::vector<std::u16string> &leaves) {
  OPENFILENAMEW &o = *d.ofn;
  std::u16string out;
  size_t offset = 0, extension = 0;
  if (leaves.size() == 1) {
    out = JoinPath(folder, leaves[0]);
    offset = out.size() - leaves[0].size();
    size_t dot = leaves[0].rfind(u'.');
    extension = dot == std::u16string::npos ? out.size() : dot + 1 == leaves[0].size() ? 0 : offset + dot + 1;
    out += u'\0';
  } else {
    out = folder + u'\0';
    offset = out.size();
    for (const auto &leaf : leaves) out += leaf + u'\0';
    out += u'\0';
  }
  if (!o.lpstrFile || out.size() > o.nMaxFile) {
    if (o.lpstrFile && o.nMaxFile >= 1) o.lpstrFile[0] = static_cast<char16_t>(out.size() & 0xFFFF);
    if (o.lpstrFile && o.nMaxFile >= 2) o.lpstrFile[1] = static_cast<char16_t>(out.size() >> 16);
    d.error = FNERR_BUFFERTOOSMALL;
    return false;
  }
  out.copy(o.lpstrFile, out.size());
  o.nFileOffset = static_cast<WORD>(offset);
  o.nFileExtension = static_cast<WORD>(extension);
  CopyOut(leaves[0], o.lpstrFileTitle, o.nMaxFileTitle);
  if (!d.filters.empty()) o.nFilterIndex = static_cast<DWORD>(d.filter + 1);
  if (!(o.Flags & OFN_HIDEREADONLY)) {
    bool readOnly = IsDlgButtonChecked(d.dialog, kReadOnlyCheck) == BST_CHECKED;
    o.Flags = readOnly ? (o.Flags | OFN_READONLY) : (o.Flags & ~static_cast<DWORD>(OFN_READONLY));
  }
  o.Flags &= ~static_cast<DWORD>(OFN_EXTENSIONDIFFERENT);
  if (d.hasDefExt && leaves.size() == 1) {
    size_t dot = leaves[0].rfind(u'.');
    std::u16string ext = dot == std::u16string::npos ? u"" : leaves[0].substr(dot + 1);
    if (CompareStringOrdinal(ext.c_str(), -1, d.defExt.c_str(), -1, TRUE) != CSTR_EQUAL)
      o.Flags |= OFN_EXTENSIONDIFFERENT;
  }
  return true;
}

// A folder typed or chosen opens; a wildcard filters the list. True when the name did either.
bool Browse(FileDialog &d, const std::u16string &name) {
  if (path::HasWildcards(LeafName(name))) {
    std::u16string folder = ParentPath(AbsolutePath(name, d.folder));
    d.typedPattern = LeafName(name);
    if (IsFolder(folder) && folder != d.folder)
      ShowFolder(d, folder, true);
    else
      FillList(d);
    return true;
  }
  std::u16string full = AbsolutePath(name, d.folder);
  if (!IsFolder(full)) return false;
  SetDlgItemTextW(d.dialog, kNameEdit, u"");
  ShowFolder(d, full, true);
  return true;
}

}  // namespace

void OnOk(FileDialog &d) {
  std::u16string text = ItemText(d.dialog, kNameEdit);
  std::vector<std::u16string> names = SplitNames(text);
  if (names.empty()) {
    OpenListEntry(d);
    return;
  }
  if (names.size() > 1 && !d.multi) names = {text};
  if (names.size() == 1 && Browse(d, names[0])) return;
  std::vector<std::u16string> leaves;
  std::u16string folder;
  for (const auto &name : names) {
    std::u16string path = AbsolutePath(WithDefaultExtension(d, name), d.folder);
    if (!Acceptable(d, path)) return;
    if (folder.empty()) folder = ParentPath(path);
    if (ParentPath(path) != folder) {
      Ask(d, name + u"\nThe names of a multiple selection must lie in one folder.", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    leaves.push_back(LeafName(path));
  }
  if (!WriteResult(d, folder, leaves)) {
    EndDialog(d.dialog, IDABORT);
    return;
  }
  if (Notify(d, CDN_FILEOK)) return;
  if (!(d.ofn->Flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryW(folder.c_str());
  EndDialog(d.dialog, IDOK);
}

}  // namespace qv::commdlg
