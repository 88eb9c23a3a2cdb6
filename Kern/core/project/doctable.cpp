// DocumentTable: columns, row texts and cell flags of the documents table; the active box.
#include "project/doctable.h"

#include <string>
#include <interfaces/treelist.h>
#include "coretexts.h"
#include "objects/paths.h"
#include "windows/filehelpers.h"

namespace {
// Each id is passed to GetString together with an English text, so the two must be kept in step.
enum : UINT {
  IDS_COLUMN_FILES = 1409,
  IDS_COLUMN_SIZE = 1410,
  IDS_COLUMN_FOLDER = 1411,
  IDS_COLUMN_SOURCE = 1412,
  IDS_COLUMN_TARGET = 1413,
  IDS_COLUMN_FORMAT = 1414,
  IDS_FILE_NOT_FOUND = 1451,
};
constexpr COLORREF kMissingColor = 0x0000C0;  // RGB(192, 0, 0)
// A bit of the files column that the view does not read today; kept for views that do.
constexpr int kFilesColumnFlag = 0x20000000;
}  // namespace

// The order of the list is the display order, which KindAt and FindColumn translate to and from
// kinds. Rows hold the texts of all kinds whatever the layout, so changing the layout needs no new
// rows.
void DocumentTable::SetupColumns(int userMode) {
  if (userMode == 0) layout = {kNumber, kFiles, kSource, kTarget, kFormat};
  else layout = {kNumber, kIcon, kFiles, kSource, kTarget, kFormat, kSize, kFolder};
}

int DocumentTable::FindColumn(int kind) const {
  for (size_t p = 0; p < layout.size(); ++p)
    if (layout[p] == kind) return static_cast<int>(p);
  return -1;
}

void DocumentTable::AddRow(UINT position, const std::u16string &path, const std::u16string &title, int icon,
                           const std::u16string &sourceName, const std::u16string &targetName) {
  // A position past the end appends. Rows from the position on move up by one, and row numbers
  // must keep matching entry numbers, since GetItemInfo and GetParent use the same index for the
  // documents.
  if (position > rows.size()) position = static_cast<UINT>(rows.size());
  Row row;
  row.icon = icon;
  rows.insert(rows.begin() + position, std::move(row));
  SetRowTexts(position, path, title, sourceName, targetName);
}

void DocumentTable::SetRowTexts(UINT index, const std::u16string &path, const std::u16string &title,
                                const std::u16string &sourceName, const std::u16string &targetName) {
  if (index >= rows.size()) return;
  Row &row = rows[index];
  // cut ends up just behind the last separator: for "C:\docs\a.txt" it is 8, giving the name
  // "a.txt" and the folder "C:\docs". Without a separator it is 0, and the whole path is the name
  // with an empty folder.
  size_t cut = path.size();
  while (cut > 0 && !IsPathSeparator(path[cut - 1])) --cut;
  row.name = cut ? path.substr(cut) : path;
  row.folder = cut ? path.substr(0, cut - 1) : std::u16string();
  WCHAR size[64];
  if (SUCCEEDED(FormatFileSize(path.c_str(), size, 64))) {
    row.size = size;
  } else {
    // This replaces the icon the caller gave. GetItemInfo and GetTextColor recognise a missing
    // file by this icon alone, not by the size text.
    row.icon = kMissingIcon;
    row.size = CoreTexts().GetString(IDS_FILE_NOT_FOUND, u"File not found");
  }
  row.source = sourceName;
  row.target = targetName;
  row.format = title;
}

HRESULT DocumentTable::GetColumnTitle(unsigned column, const WCHAR **text) const {
  if (!text) return E_POINTER;
  *text = nullptr;
  static const WCHAR kNumero[] = {0x2116, 0};
  switch (KindAt(column)) {
    case kNumber: *text = kNumero; break;
    case kFiles: *text = CoreTexts().GetString(IDS_COLUMN_FILES, u"Files"); break;
    case kSource: *text = CoreTexts().GetString(IDS_COLUMN_SOURCE, u"Source language"); break;
    case kTarget: *text = CoreTexts().GetString(IDS_COLUMN_TARGET, u"Target language"); break;
    case kFormat: *text = CoreTexts().GetString(IDS_COLUMN_FORMAT, u"Format"); break;
    case kSize: *text = CoreTexts().GetString(IDS_COLUMN_SIZE, u"File size"); break;
    case kFolder: *text = CoreTexts().GetString(IDS_COLUMN_FOLDER, u"Directory"); break;
    // The icon column has no title and ends here too, like a position outside the layout; the text
    // is then null.
    default: return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT DocumentTable::GetText(unsigned column, unsigned index, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (index >= rows.size()) return E_INVALIDARG;
  const Row &row = rows[index];
  switch (KindAt(column)) {
    case kNumber: {
      // Row 0 shows "1". The digits live in a member shared by all rows, so the pointer handed out
      // holds only until the next number is asked for.
      std::string digits = std::to_string(index + 1);
      number.assign(digits.begin(), digits.end());
      *text = number.c_str();
      return S_OK;
    }
    // The texts are not copied: these pointers go stale once the row is rewritten or the rows are
    // inserted into or cleared.
    case kFiles: *text = row.name.c_str(); break;
    case kSource: *text = row.source.c_str(); break;
    case kTarget: *text = row.target.c_str(); break;
    case kFormat: *text = row.format.c_str(); break;
    case kSize: *text = row.size.c_str(); break;
    case kFolder: *text = row.folder.c_str(); break;
    default: return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT DocumentTable::GetItemInfo(unsigned column, unsigned index, int *flags) const {
  if (!flags) return E_POINTER;
  const int kind = KindAt(column);
  int f = 0;
  if (kind == kIcon) f = TLIF_OWNERDRAW;
  if (kind == kFiles) {
    f = kFilesColumnFlag | TLIF_TREE;
    // The check box and bold state are read from the documents on each call, so a flipped flag
    // needs no change to the row. For kTreeListColumnItem only the column's own flags are
    // returned.
    if (index != kTreeListColumnItem && index < documents.Count()) {
      const DWORD bits = documents.At(index).flags;
      f |= TLIF_CHECKBOX;
      if (bits & ProjectDocuments::kActive) f |= TLIF_CHECKED;
      if (bits & ProjectDocuments::kReference) f |= TLIF_BOLD;
    }
  }
  // Set in every column, so the whole row of a missing file is coloured, with the colour coming
  // from GetTextColor.
  if (index != kTreeListColumnItem && index < rows.size() && rows[index].icon == kMissingIcon) f |= TLIF_COLOR;
  *flags = f;
  return S_OK;
}

HRESULT DocumentTable::GetParent(unsigned index, unsigned *parent) const {
  if (!parent) return E_POINTER;
  if (index >= documents.Count()) return S_FALSE;
  *parent = static_cast<unsigned>(documents.At(index).link);
  // The link is written even for an entry that is no partner, so the caller must go by S_OK before
  // using it.
  return documents.IsPartner(index) ? S_OK : S_FALSE;
}

HRESULT DocumentTable::GetTextColor(unsigned, unsigned index, COLORREF *color) const {
  if (!color) return E_POINTER;
  if (index >= rows.size() || rows[index].icon != kMissingIcon) return S_FALSE;
  *color = kMissingColor;
  return S_OK;
}

// Example: source 0 has partners 1 and 2, all active. Toggling 1 returns {1}, as 2 keeps the
// source active; toggling 2 next returns {2, 0}; toggling 0 then returns {0, 1, 2}.
std::vector<UINT> ToggleActive(ProjectDocuments &documents, UINT row) {
  std::vector<UINT> changed;
  if (row >= documents.Count()) return changed;
  DWORD &flags = documents.At(row).flags;
  flags ^= ProjectDocuments::kActive;
  changed.push_back(row);
  const DWORD active = flags & ProjectDocuments::kActive;
  bool hasPartners = false;
  for (UINT j = 0; j < documents.Count(); ++j) {
    if (j == row || documents.At(j).link != static_cast<LONG>(row)) continue;
    hasPartners = true;
    DWORD &partner = documents.At(j).flags;
    // Partners already in the wanted state are left out of the result, which lists real changes
    // only.
    if ((partner & ProjectDocuments::kActive) != active) {
      partner = (partner & ~static_cast<DWORD>(ProjectDocuments::kActive)) | active;
      changed.push_back(j);
    }
  }
  // An entry with partners has passed its state down, and one that is neither source nor partner
  // affects no other row. Past this point link is used as an entry number.
  if (hasPartners || !documents.IsPartner(row)) return changed;
  const UINT source = static_cast<UINT>(documents.At(row).link);
  bool anyActive = false;
  // The toggled row counts with its new bit, and the source's own bit is left out so that it
  // cannot keep itself active.
  for (UINT j = 0; j < documents.Count() && !anyActive; ++j)
    anyActive = j != source && documents.At(j).link == static_cast<LONG>(source) &&
                (documents.At(j).flags & ProjectDocuments::kActive);
  DWORD &sourceFlags = documents.At(source).flags;
  const DWORD wanted = anyActive ? static_cast<DWORD>(ProjectDocuments::kActive) : 0u;
  if ((sourceFlags & ProjectDocuments::kActive) != wanted) {
    sourceFlags = (sourceFlags & ~static_cast<DWORD>(ProjectDocuments::kActive)) | wanted;
    changed.push_back(source);
  }
  return changed;
}

bool OpenableDocumentFolder(const std::u16string &path, std::u16string &folder) {
  size_t cut = path.size();
  while (cut > 0 && !IsPathSeparator(path[cut - 1])) --cut;
  if (cut == 0) return false;
  // A separator at the very start is kept, so "\a.txt" gives "\" and not an empty folder. The
  // folder is filled in before the check, so it means something only when the result is true.
  folder = path.substr(0, cut == 1 ? 1 : cut - 1);
  return DirectoryExists(folder.c_str()) != 0;
}
