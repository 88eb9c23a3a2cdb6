/*
 * Backs a settings page where each running check plug-in can be marked mandatory and given a
 * colour. Loading turns the "Plugin" elements into rows. When the dialog opens, those rows are
 * merged with the plug-ins found by walking the host's collection, and one window row is added for
 * each result. Control notifications then edit the entries directly, so saving only has to write
 * them back. Window rows and entries are tied by index alone, so the vector must not be reordered
 * or resized once the window rows exist.
 */
#include "settings/profileplugins.h"

#include <algorithm>
#include <cstring>
#include <interfaces/checkrun.h>
#include <interfaces/plugin.h>
#include <win32/commdlg.h>
#include "coretexts.h"
#include "profile.h"
#include "objects/guid.h"
#include "settings/settingstext.h"
#include "settings/settingswalks.h"
#include "objects/ask.h"

namespace {
const ProfilePageKind kPluginsKind{iProfile_PluginSettings::kTemplate, u"PluginSettings", 1462,
                                   &CLSID_iProfile_PluginSettings};

IMalloc *Heap() {
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  return heap;
}


// "#" and hexadecimal digits, else decimal; up to the first character that does not belong.
DWORD NumberOf(const std::u16string &text) {
  // Examples: "#0066FF" gives 0x0066FF, "12abc" gives 12, and "-1" gives 0xFFFFFFFF. A sign is
  // accepted only in the decimal form. Text without a leading digit gives 0.
  bool hex = !text.empty() && text[0] == u'#';
  size_t i = hex ? 1 : 0;
  bool negative = false;
  if (!hex && i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  unsigned long long value = 0;
  for (; i < text.size(); ++i) {
    WCHAR c = text[i];
    int digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else break;
    value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    // Clamping after each digit makes long input saturate instead of wrapping: "#123456789" ends
    // as 0xFFFFFFFF, and further digits keep it there.
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
  }
  return static_cast<DWORD>(negative ? (0u - value) : value);
}

// Tests for an interface only; the reference gained by asking is given back at once.
bool Answers(IUnknown *object, REFIID iid) {
  IUnknown *p = Ask<IUnknown>(object, iid);
  if (p) p->Release();
  return p != nullptr;
}

// Collects the running check plug-ins: class identifier and display name.
class iWalkPPS_InitPage final : public bSettingsWalk {
 public:
  // A node counts as a check plug-in when it answers IProcessSegments but neither
  // ISingleProcessSegments nor IProcessFilter. Nodes that are passed over return S_OK too, just
  // like collected ones.
  HRESULT Enter(INode *node) override {
    if (!Answers(node, IID_IProcessSegments) || Answers(node, IID_ISingleProcessSegments) ||
        Answers(node, IID_IProcessFilter))
      return S_OK;
    CLSID clsid{};
    IPersist *persist = Ask<IPersist>(node, IID_IPersist);
    bool known = persist && SUCCEEDED(persist->GetClassID(&clsid));
    if (persist) persist->Release();
    // Without a class identifier the node could not be matched to a stored row, so it is left out.
    if (!known) return S_OK;
    // The name stays empty when the node has no property page or the page gives no title.
    // MergePlugIns later drops such an entry.
    std::u16string name;
    if (IPropertyPage *page = Ask<IPropertyPage>(node, IID_IPropertyPage)) {
      PROPPAGEINFO info{};
      info.cb = sizeof info;
      if (SUCCEEDED(page->GetPageInfo(&info))) {
        // A non-zero help context is used as the number of a text resource and takes precedence
        // over the page's own title.
        if (info.dwHelpContext) name = CoreTexts().GetString(info.dwHelpContext, u"");
        else if (info.pszTitle) name = info.pszTitle;
        // The strings in the page info belong to the caller, so they are freed here, after the
        // title has been copied into name.
        FreePropPageInfo(&info);
      }
      page->Release();
    }
    found.push_back({clsid, std::move(name)});
    return S_OK;
  }
  std::vector<std::pair<CLSID, std::u16string>> found;
};

// Plain byte order, which differs from the order of the printed identifiers. That is enough for
// searching, as long as the sort and the binary search in MergePlugIns both use it.
bool ClsidLess(const CLSID &a, const CLSID &b) { return std::memcmp(&a, &b, sizeof(CLSID)) < 0; }
}  // namespace

// The values are COLORREFs, with blue in the high byte and red in the low one: 0x0000FF is red,
// 0xFF0000 blue. White is absent because 0xFFFFFF serves as kUserDefined.
const COLORREF iProfile_PluginSettings::kColours[kColourCount] = {
    0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x000080, 0x0066FF, 0x008080,
    0x008000, 0x808000, 0xFF0000, 0x996666, 0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0xCCCC33,
    0xFF6633, 0x800080, 0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399,
    0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC};

MessageMap iProfile_PluginSettings::map_{};
MessageMapEntry iProfile_PluginSettings::entries_[3] = {
    MapEntry(WM_SIZE, &iProfile_PluginSettings::OnPageSize),
    MapEntry(WM_MEASUREITEM, &iProfile_PluginSettings::OnMeasureItem),
    MapEntry(WM_DRAWITEM, &iProfile_PluginSettings::OnDrawItem),
};

iProfile_PluginSettings::iProfile_PluginSettings() : bDlgMultiLinePage(u"kern.profile") {
  // The two template ids registered below are the ones OnRowControl and OnRowCommand tell apart.
  LinkMessageMap(map_, entries_);
  AddTemplateId(kCheck);
  AddTemplateId(kColour);
  for (COLORREF &c : custom) c = 0xFFFFFF;
}

// The class has several COM bases, so each interface needs its own cast to yield the right
// pointer. The delegated branches return directly because the base call already counts the
// reference; reaching AddRef as well would count it twice.
HRESULT iProfile_PluginSettings::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IExtractIconW)) {
    *ppv = static_cast<IExtractIconW *>(this);
  } else if (IsEqualGuid(riid, IID_INode)) {
    *ppv = static_cast<INode *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else if (IsEqualGuid(riid, IID_IPropertyPage) || IsEqualGuid(riid, IID_IPropertyValidate) ||
             IsEqualGuid(riid, IID_IHostDepends) || IsEqualGuid(riid, IID_IWindow)) {
    return biPropertyPage::QueryInterface(riid, ppv);
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iProfile_PluginSettings::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iProfile_PluginSettings;
  return S_OK;
}

bool iProfile_PluginSettings::Create(HWND parent) {
  // The notify target is set before the window is created, since OnInitDialog adds the rows during
  // creation.
  SetNotify(this);
  ResetLayout();
  return CreateProfilePageWindow(*this, parent);
}

const DLGTEMPLATE *iProfile_PluginSettings::GetTemplate(DWORD *size) { return ProfilePageTemplate(kPluginsKind, size); }

int iProfile_PluginSettings::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return ProfilePageTitle(*this, kPluginsKind, buffer, capacity, helpContext);
}

int iProfile_PluginSettings::GetHelpFile(WCHAR *buffer, int capacity) {
  return ProfilePageHelpFile(static_cast<IPersist *>(this), static_cast<IHostDepends *>(this), buffer, capacity);
}

HRESULT iProfile_PluginSettings::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  return ProfilePageIcons(kPluginsKind, large, small, iconSize);
}

void iProfile_PluginSettings::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) try {
  rows.clear();
  if (!element) return;
  // Elements without a readable class identifier are skipped; a missing colour or check attribute
  // leaves 0.
  for (IQVXmlNode *plugin = FindChildElement(element, nullptr, u"Plugin", nullptr, nullptr, Heap()); plugin;) {
    std::u16string text;
    CLSID clsid{};
    if (ReadXmlAttribute(plugin, u"clsid", text) && SUCCEEDED(CLSIDFromString(text.c_str(), &clsid))) {
      Row row{clsid, 0, 0, u""};
      if (ReadXmlAttribute(plugin, u"color", text)) row.colour = NumberOf(text);
      if (ReadXmlAttribute(plugin, u"check", text)) row.check = NumberOf(text);
      rows.push_back(row);
    }
    // The current element is the starting point of the search, so it may be released only after
    // the next one has been fetched.
    IQVXmlNode *next = FindChildElement(element, plugin, u"Plugin", nullptr, nullptr, Heap());
    plugin->Release();
    plugin = next;
  }
} catch (...) {
  // out of memory: the rows read so far stay
}

void iProfile_PluginSettings::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  if (!document || !element) return;
  // Removes the first child until none is left. Any failure ends the loop, because a child that
  // cannot be removed would otherwise come back as the first one forever.
  for (;;) {
    INode *first = nullptr;
    if (FAILED(element->GetFirstChild(&first)) || !first) break;
    IQVXmlNode *child = Ask<IQVXmlNode>(first, IID_IQVXmlNode);
    first->Release();
    HRESULT removed = child ? document->RemoveNode(element, child) : E_FAIL;
    if (child) child->Release();
    if (FAILED(removed)) break;
  }
  for (const Row &row : rows) {
    IQVXmlNode *plugin = nullptr;
    if (FAILED(document->CreateElement(u"Plugin", element, &plugin)) || !plugin) continue;
    // The printed identifier takes 38 characters with its braces, plus the terminating zero, so it
    // fits.
    WCHAR text[48] = {};
    StringFromGUID2(row.clsid, text, 48);
    for (WCHAR &c : text)
      if (c >= u'a' && c <= u'f') c = static_cast<WCHAR>(c - 32);
    plugin->SetAttribute(u"clsid", text, -1);
    // Both number formats are ones NumberOf reads back: the check value as signed decimal, the
    // colour as "#" and at least six hexadecimal digits, for example 0x0066FF as "#0066FF".
    _snwprintf(text, 48, u"%i", static_cast<int>(row.check));
    plugin->SetAttribute(u"check", text, -1);
    _snwprintf(text, 48, u"#%06X", static_cast<unsigned>(row.colour));
    plugin->SetAttribute(u"color", text, -1);
    plugin->Release();
  }
}

void iProfile_PluginSettings::MergePlugIns(INode *collection) try {
  // Sorting by identifier first makes the binary search below valid, and inserting at the found
  // position keeps it so.
  std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return ClsidLess(a.clsid, b.clsid); });
  // From here an empty name means "not running". Example: with A and C stored and B and C found, C
  // keeps its values and gets its name, B is inserted with zeros, and A stays nameless and is
  // erased. Of two stored rows with the same identifier only the first is named, so the second
  // goes too.
  for (Row &row : rows) row.name.clear();
  auto *walk = new (std::nothrow) iWalkPPS_InitPage;
  if (walk && collection) {
    collection->Walk(walk);
    for (auto &[clsid, name] : walk->found) {
      auto at = std::lower_bound(rows.begin(), rows.end(), clsid,
                                 [](const Row &row, const CLSID &id) { return ClsidLess(row.clsid, id); });
      if (at != rows.end() && std::memcmp(&at->clsid, &clsid, sizeof clsid) == 0)
        at->name = name;
      else
        rows.insert(at, Row{clsid, 0, 0, name});
    }
  }
  if (walk) walk->Release();
  rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Row &row) { return row.name.empty(); }), rows.end());
  std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.name < b.name; });
} catch (...) {
  // out of memory: the rows stay as they are
}

void iProfile_PluginSettings::OnInitDialog() {
  bDlgMultiLinePage::OnInitDialog();
  HWND window = GetHwnd();
  AddItem(GetDlgItem(window, kMandatoryLabel), 67);
  AddItem(GetDlgItem(window, kColourLabel), 22);
  IPlugInCollection *plugIns = nullptr;
  // Without a plug-in collection the merge is skipped: the loaded rows stay in memory, no window
  // rows appear, and saving writes them back unchanged.
  if (FAILED(QueryHostInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&plugIns))) || !plugIns) return;
  INode *node = Ask<INode>(plugIns, IID_INode);
  plugIns->Release();
  if (!node) return;
  MergePlugIns(node);
  node->Release();
  // Only now do the entries have their final order, so the index passed here can serve as the row
  // number in the later callbacks.
  for (size_t i = 0; i < rows.size(); ++i) AddRow(static_cast<int>(i), 4);
}

void iProfile_PluginSettings::OnRowControl(bDlgMultiLinePage *, int row, UINT templateId, HWND window) {
  // A row number outside the entries gives an unchecked box without a name, or colour 0.
  bool inRows = row >= 0 && static_cast<size_t>(row) < rows.size();
  if (templateId == kCheck) {
    AddItem(window, 67);
    SetWindowTextW(window, inRows ? rows[static_cast<size_t>(row)].name.c_str() : u"");
    SendMessageW(window, BM_SETCHECK, inRows && rows[static_cast<size_t>(row)].check ? BST_CHECKED : BST_UNCHECKED, 0);
  } else if (templateId == kColour) {
    AddItem(window, 22);
    FillColourBox(window, inRows ? rows[static_cast<size_t>(row)].colour : 0);
  }
}

void iProfile_PluginSettings::FillColourBox(HWND box, COLORREF wanted) {
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  int selected = -1;
  auto add = [box](COLORREF colour) {
    auto index = static_cast<int>(SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"")));
    // The colour travels as item data; OnRowCommand and OnDrawItem read it from there.
    if (index >= 0) SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(colour));
    return index;
  };
  for (COLORREF colour : kColours) {
    int index = add(colour);
    if (colour == wanted && selected < 0) selected = index;
  }
  // Example: 0x123456 is not in the table, so it becomes entry 34 and is selected, with "User
  // defined" following as entry 35. Colour 0, which new plug-ins get, is not in the table either
  // and is added the same way.
  if (selected < 0 && wanted != kUserDefined) selected = add(wanted);
  int last = add(kUserDefined);
  if (selected < 0) selected = last;
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void iProfile_PluginSettings::OnRowCommand(int row, UINT templateId, WPARAM wParam, LPARAM lParam) {
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
  Row &entry = rows[static_cast<size_t>(row)];
  auto control = reinterpret_cast<HWND>(lParam);
  if (templateId == kCheck && HIWORD(wParam) == BN_CLICKED) {
    entry.check = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    NotifyDirty();
  } else if (templateId == kColour && HIWORD(wParam) == CBN_SELENDOK) {
    auto selected = SendMessageW(control, CB_GETCURSEL, 0, 0);
    if (selected < 0) return;
    auto colour = static_cast<COLORREF>(SendMessageW(control, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    // The last entry opens the colour dialog, starting from the row's colour; cancelling keeps
    // that colour. The box is then refilled so that a colour outside the table gets its own entry
    // and the selection leaves "User defined". White equals kUserDefined, so choosing it selects
    // that entry again.
    if (colour == kUserDefined) {
      CHOOSECOLORW choose{};
      choose.lStructSize = sizeof choose;
      choose.hwndOwner = GetHwnd();
      choose.rgbResult = entry.colour;
      // The custom colours live in the page object, so they are still there the next time the
      // dialog opens, for whichever row.
      choose.lpCustColors = custom;
      choose.Flags = CC_ANYCOLOR | CC_FULLOPEN | CC_RGBINIT;
      colour = ChooseColorW(&choose) ? choose.rgbResult : entry.colour;
      FillColourBox(control, colour);
    }
    // Compared before the assignment, so confirming the same colour does not mark the page as
    // changed.
    if (colour != entry.colour) NotifyDirty();
    entry.colour = colour;
  }
}

void iProfile_PluginSettings::OnMeasureItem(WPARAM *, LPARAM *lParam) {
  if (auto *item = reinterpret_cast<MEASUREITEMSTRUCT *>(*lParam)) {
    item->itemWidth = 32;
    item->itemHeight = 20;
  }
  SetResult(TRUE);
}

void iProfile_PluginSettings::OnDrawItem(WPARAM *, LPARAM *lParam) {
  auto *item = reinterpret_cast<DRAWITEMSTRUCT *>(*lParam);
  if (!item) return;
  SetResult(TRUE);
  // Windows sends item -1 for a box without a current item; there is no colour to draw then.
  if (item->itemID == static_cast<UINT>(-1)) return;
  bool selected = (item->itemState & ODS_SELECTED) != 0;
  HBRUSH back = GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  ::FillRect(item->hDC, &item->rcItem, back);
  SetTextColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  auto colour = static_cast<COLORREF>(item->itemData);
  RECT swatch = item->rcItem;
  // For an item of 100 by 20 pixels at the origin the swatch spans 2 to 34 across and 2 to 18
  // down; in a narrow box the right edge stays inside the item.
  InflateRect(&swatch, -2, -2);
  swatch.right = std::min(swatch.right, swatch.left + 32);
  if (colour == kUserDefined) {
    SetBkMode(item->hDC, TRANSPARENT);
    RECT text = item->rcItem;
    DrawTextW(item->hDC, CoreTexts().GetString(kUserDefinedText, u"User defined"), -1, &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  } else {
    HBRUSH brush = CreateSolidBrush(colour);
    ::FillRect(item->hDC, &swatch, brush);
    DeleteObject(brush);
  }
  // Two nested rectangles make a frame two pixels thick. DrawFocusRect works by XOR, so it relies
  // on the background having just been repainted; over an old frame it would erase it.
  if (item->itemState & ODS_FOCUS) {
    RECT focus = item->rcItem;
    DrawFocusRect(item->hDC, &focus);
    InflateRect(&focus, -1, -1);
    DrawFocusRect(item->hDC, &focus);
  }
}

void iProfile_PluginSettings::OnPageSize(WPARAM *wParam, LPARAM *lParam) {
  OnSize(wParam, lParam);
  // The whole page is repainted, since the layout step may have moved controls.
  InvalidateRect(GetHwnd(), nullptr, TRUE);
}

HRESULT CreatePluginSettingsPage(IPropertyPage **page) { return MakeProfilePage<iProfile_PluginSettings>(page); }
