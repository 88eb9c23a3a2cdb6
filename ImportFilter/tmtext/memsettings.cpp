// The memory text filter's settings page: the switches of the Word round trip ("Flags") and
// the UT styles, the character styles whose text is read as tags ("utstyles").
#include <win32/user.h>
#include "lang/multilang.h"
#include "memfilter.h"
#include "objects/alloc.h"
#include "resultpage.h"
#include "settings/settingstext.h"

namespace {
// Keeps the filter's settings, flags and utStyles, in step with the settings XML and the page's
// controls. OnLoadValues fills both from the XML, FillControls shows them, and OnSaveValues writes
// them back. The buttons change utStyles at once through OnCommand and refill the combo box, while
// check boxes reach flags only when ReadControls runs, so that has to happen before saving.
enum : int {
  kGroup = 100,
  kNormalViewBox = 101,
  kShowAllBox = 102,
  kShowCodesBox = 103,
  kStylesLabel = 104,
  kStyles = 105,
  kAdd = 106,
  kRemove = 107,
  kReset = 108,
};
constexpr UINT kPageTemplate = 10001;

// The list that the reset button restores; loading does not fall back to it.
const char16_t *const kDefaultStyles[] = {u"tw4winMark",     u"tw4winError",    u"tw4winPopup", u"tw4winJump",
                                          u"tw4winExternal", u"tw4winInternal", u"tw4winTerm",  u"tw4winNone"};

// Pairs each check box with its bit in flags; filling and reading the page both go through this
// table, so a new switch needs its entry here.
const struct {
  int id;
  DWORD bit;
} kSwitches[] = {{kNormalViewBox, iQVPlugIn::kNormalView},
                 {kShowAllBox, iQVPlugIn::kShowAll},
                 {kShowCodesBox, iQVPlugIn::kShowCodes}};
}  // namespace

bool iQVPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  if (!dialogTemplate || !CreateFromTemplate(dialogTemplate, size, parent)) return false;
  static const struct {
    int id;
    DWORD flags;
  } kAnchors[] = {{kGroup, 7},        {kNormalViewBox, 7}, {kShowAllBox, 7}, {kShowCodesBox, 7}, {kStylesLabel, 7},
                  {kStyles, 15},      {kAdd, 6},           {kRemove, 6},     {kReset, 12}};
  // Runs after the dialog exists, since the controls are looked up in its window; one the template
  // lacks is passed over.
  for (const auto &anchor : kAnchors)
    if (HWND control = GetDlgItem(hwnd, anchor.id)) AddResizeItem(control, anchor.flags);
  return true;
}

const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) { return LoadModuleDialog(*texts, kPageTemplate, size); }

int iQVPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CopyPageTitle(texts->GetString(1012, u"Trados memory import"), buffer, capacity, helpContext);
}

int iQVPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity) buffer[0] = 0;
  return 0;
}

void iQVPlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  LONG value = 1;
  // Without an element or a readable value only the normal view is switched on.
  flags = element && ReadInt(element, u"Flags", &value) == S_OK ? static_cast<DWORD>(value) : kNormalView;
  if (!element) return;
  auto *heap = new iMallocHeap;
  // Without this element the current style list stays; an element with no styles in it empties the
  // list.
  if (IQVXmlNode *list = FindChildElement(element, nullptr, u"utstyles", nullptr, nullptr, heap)) {
    std::vector<std::u16string> styles;
    for (IQVXmlNode *style = FindChildElement(list, nullptr, u"style", nullptr, nullptr, heap); style;) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (SUCCEEDED(style->GetText(heap, &text, &length)) && text) {
        styles.emplace_back(text, length);
        // The text was allocated from this heap and has to go back to it.
        heap->Free(text);
      } else {
        // A style without readable text still takes its place in the list, as an empty name.
        styles.emplace_back();
      }
      // The next style is searched from the current one, so the current one may be released only
      // afterwards.
      IQVXmlNode *next = FindChildElement(list, style, u"style", nullptr, nullptr, heap);
      style->Release();
      style = next;
    }
    utStyles.swap(styles);
    list->Release();
  }
  heap->Release();
}

void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  if (!document || !element) return;
  WriteUInt(document, element, u"Flags", flags);
  auto *heap = new iMallocHeap;
  IQVXmlNode *list = FindChildElement(element, nullptr, u"utstyles", nullptr, nullptr, heap);
  heap->Release();
  if (!list && (FAILED(document->CreateElement(u"utstyles", element, &list)) || !list)) return;
  INode *child = nullptr;
  // Old entries are removed before the current ones are written; otherwise every save would append
  // the list again.
  while (SUCCEEDED(list->GetFirstChild(&child)) && child) {
    IQVXmlNode *node = nullptr;
    child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node));
    child->Release();
    if (!node || FAILED(document->RemoveNode(list, node))) {
      if (node) node->Release();
      // Without leaving here, a child that cannot be removed would be returned as the first one
      // forever.
      break;
    }
    node->Release();
  }
  for (const std::u16string &name : utStyles) {
    IQVXmlNode *style = nullptr;
    if (FAILED(document->CreateElement(u"style", list, &style)) || !style) continue;
    style->SetText(name.c_str(), static_cast<int>(name.size()));
    style->Release();
  }
  list->Release();
}

void iQVPlugIn::FillControls(HWND window) {
  if (!window) return;
  for (const auto &box : kSwitches) CheckDlgButton(window, box.id, (flags & box.bit) ? BST_CHECKED : BST_UNCHECKED);
  FillStyles(window);
}

// Flags becomes the sum of the checked boxes; a box the page lacks keeps its bit.
void iQVPlugIn::ReadControls(HWND window) {
  if (!window || !IsWindow(window)) return;
  DWORD read = 0;
  for (const auto &box : kSwitches) {
    if (!GetDlgItem(window, box.id))
      read |= flags & box.bit;
    else if (IsDlgButtonChecked(window, box.id) == BST_CHECKED)
      read |= box.bit;
  }
  flags = read;
}

void iQVPlugIn::FillStyles(HWND window) {
  HWND combo = GetDlgItem(window, kStyles);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < utStyles.size(); ++i) {
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(utStyles[i].c_str()));
    // The item carries its index in utStyles, because a sorting combo box may show it at another
    // position. RemoveStyle relies on this index, so the box is refilled after every change to the
    // list.
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
  }
}

void iQVPlugIn::AddStyle(HWND window) {
  // Holds 255 characters and the terminator; a longer name is cut.
  WCHAR text[256] = {};
  GetDlgItemTextW(window, kStyles, text, 256);
  std::u16string name = text;
  if (name.empty()) return;
  // The comparison is exact, so names differing only in case count as two styles.
  for (const std::u16string &listed : utStyles)
    if (listed == name) return;
  utStyles.push_back(name);
  FillStyles(window);
}

void iQVPlugIn::RemoveStyle(HWND window) {
  HWND combo = GetDlgItem(window, kStyles);
  if (!combo) return;
  LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // Nothing is selected, for instance when a name was only typed.
  if (selected < 0) return;
  LRESULT index = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
  if (index < 0 || static_cast<size_t>(index) >= utStyles.size()) return;
  utStyles.erase(utStyles.begin() + index);
  FillStyles(window);
  // The same position now shows the following style: after removing position 1 of three, the
  // former third one is selected. If the last was removed, the position no longer exists and the
  // selection is cleared.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void iQVPlugIn::ResetStyles(HWND window) {
  // Only the styles return to their defaults; flags keeps its value.
  utStyles.assign(std::begin(kDefaultStyles), std::end(kDefaultStyles));
  FillControls(window);
}

void iQVPlugIn::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  const int id = LOWORD(*wParam);
  if ((id == kAdd || id == kRemove || id == kReset) && HIWORD(*wParam) == BN_CLICKED && hwnd) {
    // An exception, such as a failed allocation while the list grows, must not travel out through
    // the window procedure.
    try {
      if (id == kAdd)
        AddStyle(hwnd);
      else if (id == kRemove)
        RemoveStyle(hwnd);
      else
        ResetStyles(hwnd);
    } catch (...) {
    }
    // The click counts as handled even when the change failed; all other commands go to the base
    // class.
    SetResult(0);
    return;
  }
  bQVImportPlugin::OnCommand(wParam, lParam);
}
