// Choosing the language list's file: the save-as and open dialogs of the list, bound to
// the user profile.
#include <new>
#include "dialogs/filedialog.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "langdb.h"
#include "objects/profile.h"

namespace {
// Interface text 1433 when the module's texts have none: {1} is the list's extension.
constexpr const WCHAR *kListFilter = u"Language lists (*.{1})|*.{1}|All files (*.*)|*.*||";

// The list's folder and name proposed; the profile's language folder first.
// The dialogs take the profile as their owner object, not as a bare profile, so that they
// read its option word and remember their folder under "Path" (it has no class of its own).
IUnknown *Owner(IProfileW *profile) { return profile; }

void PrepareDialog(bFileOpenSave &dialog, IProfileW *profile, const std::u16string &listPath, HWND owner) {
  std::u16string folder = ReadProfilePath(profile, u"LanguageSettings");
  if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
  // With an initial folder in place, only the list's file name is taken from its path.
  dialog.SetInitialPath(listPath.c_str());
  CPrintParam parameters;
  parameters.AddString(u"csv");
  tArr<WCHAR> filter;
  int length = filter.FormatParams(LanguageTexts().GetString(1433, kListFilter), parameters);
  dialog.SetFilter(std::u16string(filter.Items(), static_cast<size_t>(length)).c_str());
  dialog.SetOwner(owner);
}
}  // namespace

bool CLangDB::SaveAs(IProfileW *profile, HWND owner, bool *cancelled) try {
  if (cancelled) *cancelled = false;
  CFileSave dialog(Owner(profile));
  PrepareDialog(dialog, profile, listPath, owner);
  dialog.SetFilterIndex(0);
  if (dialog.DoModal() != 1) {
    if (cancelled) *cancelled = true;
    return false;
  }
  return SaveFile(std::u16string(dialog.FileName()).c_str()) == S_OK;
} catch (const std::bad_alloc &) {
  return false;
}

bool CLangDB::Open(IProfileW *profile, HWND owner) try {
  CFileOpen dialog(Owner(profile));
  PrepareDialog(dialog, profile, listPath, owner);
  if (dialog.DoModal() != 1) return false;
  return LoadFile(std::u16string(dialog.FileName()).c_str()) == S_OK;
} catch (const std::bad_alloc &) {
  return false;
}
