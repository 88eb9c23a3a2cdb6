/*
 * Computes what the settings pages show, enable and store, from values passed in and without
 * calling a window function. The rules for controls and buttons are plain predicates, where a
 * stricter one builds on a looser one. Separator texts and the versioned state block come as pairs
 * of functions, one taking the stored form apart and one putting it together. For the dictionary
 * list, DictionaryRows copies the entries into rows of text, which SortRows can then reorder
 * without touching the entries. BuildFileFilter asks the exchange modules for their file types and
 * records which module each filter entry came from.
 */
#include "pagerules.h"
#include <algorithm>
#include <cstring>
#include "datasources.h"
#include "objects/alloc.h"
#include "texts.h"

namespace termpage {

namespace {
constexpr UINT kHiddenMode0[] = {2004, 2008, 2017, 2018, 2019, 2020, 2021, 2022,
                                 3007, 3008, 7007, 7008, 10001, 10002, 10003};
constexpr UINT kHiddenMode1[] = {2017, 2018, 2019, 2021, 2022, 3007, 3008, 7007, 7008, 10003};
constexpr UINT kHiddenMode2[] = {3007, 3008, 7007, 7008};

template <size_t N>
bool Holds(const UINT (&ids)[N], UINT id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Turns null into an empty string, since building a u16string from a null pointer is undefined.
std::u16string Text(const WCHAR *text) { return text ? text : u""; }

bool Selected(int selected, UINT count) { return selected >= 0 && static_cast<UINT>(selected) < count; }
}  // namespace

// Modes 2 and 3 share one list, and a mode outside 0 to 3 hides nothing. For example, 2017 is
// hidden in modes 0 and 1 but shown in mode 2.
bool ControlShown(int userMode, UINT id) {
  switch (userMode) {
    case 0:
      return !Holds(kHiddenMode0, id);
    case 1:
      return !Holds(kHiddenMode1, id);
    case 2:
    case 3:
      return !Holds(kHiddenMode2, id);
    default:
      return true;
  }
}

bool UpDownShown(int userMode) { return userMode == 0 || userMode == 1; }

bool FuzzyEnabled(DWORD behaviourFlags) { return (behaviourFlags & 0x3) != 0; }

// Both halves must match exactly, so the same before text with a different after text counts as a
// new pair.
bool PairExists(const std::vector<TAG_PAIR_VIEW> &pairs, const std::u16string &before, const std::u16string &after) {
  for (const TAG_PAIR_VIEW &p : pairs)
    if (*p.before == before && *p.after == after) return true;
  return false;
}

bool TagAddEnabled(const TAG_EDIT_STATE &s, const std::vector<TAG_PAIR_VIEW> &pairs) {
  return s.examineTagged != 0 && !s.before.empty() && !s.after.empty() && !PairExists(pairs, s.before, s.after);
}

// Because this includes the add rule, a selected pair whose texts are unchanged cannot be
// modified: it is already in the list.
bool TagModifyEnabled(const TAG_EDIT_STATE &s, const std::vector<TAG_PAIR_VIEW> &pairs) {
  return TagAddEnabled(s, pairs) && Selected(s.selected, static_cast<UINT>(pairs.size()));
}

bool TagDeleteEnabled(const TAG_EDIT_STATE &s) { return s.examineTagged != 0 && s.selected >= 0; }

bool RemoveEnabled(int selected, UINT count) { return Selected(selected, count); }
bool ModifyEnabled(int selected, UINT count, DWORD state) { return Selected(selected, count) && (state & 2); }
bool TermInfoEnabled(int selected, UINT count, DWORD state, bool offersInfo) {
  return ModifyEnabled(selected, count, state) && offersInfo;
}
bool UpEnabled(int selected, UINT count) { return Selected(selected, count) && selected > 0; }
// With three entries, index 1 can move down and index 2 cannot, as 2 + 1 is not below 3.
bool DownEnabled(int selected, UINT count) {
  return Selected(selected, count) && static_cast<UINT>(selected) + 1 < count;
}

// Takes the first line feed and the first tab out of the text and reports them as bits 1 and 2 of
// extras. A stored ";\n,\t" becomes ";," with extras 3.
SEPARATOR_EDIT TakeOverSeparators(const std::u16string &stored) {
  SEPARATOR_EDIT edit{stored, 0};
  size_t at = edit.text.find(u'\n');
  if (at != std::u16string::npos) {
    edit.text.erase(at, 1);
    edit.extras |= 1;
  }
  at = edit.text.find(u'\t');
  if (at != std::u16string::npos) {
    edit.text.erase(at, 1);
    edit.extras |= 2;
  }
  return edit;
}

// Appends a flagged character only if the text lacks it, so none is doubled. Its former position
// is not kept: ";," with extras 1 gives ";,\n".
std::u16string ComposeSeparators(const std::u16string &edited, int extras) {
  std::u16string text = edited;
  if ((extras & 1) && text.find(u'\n') == std::u16string::npos) text.push_back(u'\n');
  if ((extras & 2) && text.find(u'\t') == std::u16string::npos) text.push_back(u'\t');
  return text;
}

// On success the returned pointer points into the block, so it holds only while the vector lives
// and is not resized.
bool BlindStateBytes(const std::vector<BYTE> &block, const BYTE **bytes, ULONG *size) {
  *bytes = nullptr;
  *size = 0;
  // Four version bytes plus at least one byte of state are needed; a block made by MakeBlindState
  // with size 0 is therefore rejected.
  if (block.size() < 5) return false;
  DWORD version = 0;
  std::memcpy(&version, block.data(), 4);
  if (version != kBlindStateVersion) return false;
  *bytes = block.data() + 4;
  *size = static_cast<ULONG>(block.size() - 4);
  return true;
}

std::vector<BYTE> MakeBlindState(const BYTE *bytes, ULONG size) {
  std::vector<BYTE> block(4 + size);
  const DWORD version = kBlindStateVersion;
  std::memcpy(block.data(), &version, 4);
  if (size) std::memcpy(block.data() + 4, bytes, size);
  return block;
}

// Indexed by the COL_ values, so the order matters; the numbers do not ascend, with 205 at index 3
// and 204 at index 5.
const UINT kColumnTexts[COL_COUNT] = {201, 202, 203, 205, 206, 204};

std::vector<DICT_ROW> DictionaryRows(CDataSources &entries, const CExchangeList &modules) {
  std::vector<DICT_ROW> rows;
  rows.reserve(entries.Count());
  tArr<WCHAR> buffer;
  for (UINT i = 0; i < entries.Count(); ++i) {
    iDataSource *e = entries[i];
    DICT_ROW row;
    // Keeps the index into entries, so that a row still leads to its entry after SortRows has
    // moved it.
    row.entry = i;
    row.cells[COL_SOURCE_NAME] = Text(e->ModuleTitle(modules));
    // Text copies the result at once, which lets the next call reuse the same buffer.
    row.cells[COL_SOURCE_LANGUAGE] = Text(e->SourceLanguageName(TermTexts(), buffer));
    row.cells[COL_TARGET_LANGUAGE] = Text(e->TargetLanguageName(TermTexts(), buffer));
    const WCHAR *source = e->Field(iDataSource::F_SRC), *target = e->Field(iDataSource::F_DST);
    row.cells[COL_SOURCE_FIELD] = Text(source);
    row.cells[COL_TARGET_FIELD] = Text(target);
    row.cells[COL_OPEN] = Text(e->Connection());
    row.checked = (e->state & 1) != 0;
    row.dimmed = (e->state & 2) == 0;
    row.unusable = !entries.IsEntryUsable(i);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Rows equal in the chosen column are compared by the remaining columns in index order. A column
// out of range leaves the order as it is.
void SortRows(std::vector<DICT_ROW> &rows, UINT column, bool ascending) {
  if (column >= COL_COUNT) return;
  auto less = [column](const DICT_ROW &a, const DICT_ROW &b) {
    int c = a.cells[column].compare(b.cells[column]);
    for (UINT k = 0; c == 0 && k < COL_COUNT; ++k)
      if (k != column) c = a.cells[k].compare(b.cells[k]);
    return c < 0;
  };
  if (ascending)
    std::stable_sort(rows.begin(), rows.end(), less);
  else
    std::stable_sort(rows.begin(), rows.end(), [&](const DICT_ROW &a, const DICT_ROW &b) { return less(b, a); });
}

// Any state other than 1 leads to 1, so clicks starting from 0 give 1, 2, 1, 2.
int NextSortState(int state) { return state == 1 ? 2 : 1; }

// A previous index that no longer fits falls back to the first row: 4 with three rows gives 0. An
// empty list gives -1.
int SelectionAfterRefill(int previous, int count) {
  if (count <= 0) return -1;
  return previous >= 0 && previous < count ? previous : 0;
}

// Each file type adds "name|patterns|" to the text, with patterns such as "*.a;*.b". Modules
// without the file interface are skipped, so filter positions differ from module indexes: if only
// modules 0 and 2 qualify, modules holds 0, 2 and the second filter entry belongs to module 2.
FILE_FILTER BuildFileFilter(const CExchangeList &modules) {
  FILE_FILTER filter;
  iMallocHeap *heap = new iMallocHeap;
  // The texts end with a zero character; freed at once.
  auto take = [&](WCHAR *text, ULONG) {
    std::u16string out = text ? std::u16string(text) : std::u16string();
    if (text) heap->Free(text);
    return out;
  };
  for (UINT m = 0; m < modules.Count(); ++m) {
    IExchangeDataFileBased *files = nullptr;
    if (modules.Module(m)->QueryInterface(IID_IExchangeDataFileBased, reinterpret_cast<void **>(&files)) != S_OK ||
        !files)
      continue;
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (files->GetTypeName(heap, &text, &length) == S_OK && text) {
      std::u16string name = take(text, length);
      std::u16string patterns;
      // The number of extensions is not known beforehand; the first index that fails or yields no
      // text ends the list.
      for (ULONG i = 0;; ++i) {
        WCHAR *extension = nullptr;
        ULONG n = 0;
        if (files->GetExtension(i, heap, &extension, &n) != S_OK || !extension) break;
        if (!patterns.empty()) patterns += u";";
        patterns += u"*." + take(extension, n);
      }
      filter.text += name + u"|" + patterns + u"|";
      filter.modules.push_back(m);
    } else if (text) {
      heap->Free(text);
    }
    files->Release();
  }
  // Released only after the loop, because the texts are allocated and freed through this heap.
  heap->Release();
  return filter;
}

}  // namespace termpage
