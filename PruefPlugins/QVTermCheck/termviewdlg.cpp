// The dialog that chooses a term book's properties for the term information view (300:
// tree 101 with check boxes, categories with their property names as children) and the
// entry's way into it.
#include <string>
#include <vector>
#include <win32/commctrl.h>
#include "datasources.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "texts.h"
#include "termview.h"
#include "windows/dlg.h"

namespace {

constexpr int kTree = 101;

std::u16string Text(const WCHAR *t) { return t ? t : u""; }

// The names one enumerator delivers (texts freed at once).
std::vector<std::u16string> PropertyNames(IPropertyENUM *properties) {
  std::vector<std::u16string> names;
  if (!properties) return names;
  iMallocHeap *heap = new iMallocHeap;
  // The entry current after Reset is read before Next is called, so the first name is not lost. A
  // failing GetCurrent ends the list and keeps the names read so far.
  if (properties->Reset() == S_OK) {
    do {
      WCHAR *name = nullptr;
      ULONG length = 0;
      if (properties->GetCurrent(heap, &name, &length) != S_OK || !name) break;
      names.emplace_back(name);
      heap->Free(name);
    } while (properties->Next() == S_OK);
  }
  heap->Release();
  return names;
}

// The field name the data source gives for a value code; empty when it gives none.
std::u16string SourceFieldName(IUnknown *source, DWORD code) {
  IExchangeDataCommand *command = nullptr;
  if (!source || source->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)) != S_OK ||
      !command)
    return std::u16string();
  WCHAR name[257] = {};
  // The size is in bytes and leaves out the last element: 514 - 2 = 512. The zeroed buffer thus
  // keeps a terminator even when the value fills the offered space.
  ULONG size = sizeof name - sizeof(WCHAR);
  std::u16string out;
  if (command->GetValue(code, name, &size) == S_OK) out = name;
  command->Release();
  return out;
}

// Shows the caller's items as a tree and writes the check marks back into them on OK. The items
// are held by reference, so they must outlive the dialog and keep their order while it runs:
// handles[i] is the tree item of items[i].
class CTermViewDialog final : public bDlg {
 public:
  CTermViewDialog(CTermViewConfig &config, std::vector<CTermViewConfig::CHOICE> &items)
      : items(items) {
    (void)config;
  }

  void OnInitDialog() override {
    bDlg::OnInitDialog();
    HWND tree = GetDlgItem(hwnd, kTree);
    if (!tree) return;
    // The check box style has to be set before the tree is filled, or the boxes may not show the
    // states given on insertion.
    SetWindowLongPtrW(tree, GWL_STYLE, GetWindowLongPtrW(tree, GWL_STYLE) | TVS_CHECKBOXES);
    HTREEITEM parent = nullptr;
    std::u16string category;
    handles.assign(items.size(), nullptr);
    for (size_t i = 0; i < items.size(); ++i) {
      // A new root node starts whenever the category changes, so items of one category must follow
      // each other. A category that came back later would get a second node.
      if (!parent || items[i].category != category) {
        category = items[i].category;
        parent = Insert(tree, TVI_ROOT, category, false);
      }
      handles[i] = Insert(tree, parent, items[i].name, items[i].checked);
      // A node can be expanded only once it has a child, so this follows the insertion.
      SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
    }
    if (!handles.empty() && handles[0]) SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(handles[0]));
  }

 protected:
  void Close(int code) override {
    // Without OK the tree stays null and the loop is skipped, which leaves the items as they were.
    // The states are read before the base class closes the dialog.
    HWND tree = code == IDOK ? GetDlgItem(hwnd, kTree) : nullptr;
    for (size_t i = 0; i < items.size() && tree; ++i) {
      const LRESULT state = SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(handles[i]), TVIS_STATEIMAGEMASK);
      // The state image number stands in bits 12 to 15, where 1 is an empty box and 2 a checked
      // one: 0x2000 shifted by 12 gives 2.
      items[i].checked = ((state & TVIS_STATEIMAGEMASK) >> 12) == 2;
    }
    bDlg::Close(code);
  }

 private:
  static HTREEITEM Insert(HWND tree, HTREEITEM parent, const std::u16string &text, bool checked) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_STATE;
    insert.item.pszText = const_cast<WCHAR *>(text.c_str());
    insert.item.stateMask = TVIS_STATEIMAGEMASK;
    insert.item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  }

  std::vector<CTermViewConfig::CHOICE> &items;
  std::vector<HTREEITEM> handles;
};

}  // namespace

// Item 0 is the option, and TakeChoices relies on that position. The other items follow category
// by category, as the tree needs them.
std::vector<CTermViewConfig::CHOICE> CTermViewConfig::Choices() const {
  std::vector<CHOICE> items;
  items.push_back({Text(TermText(108)), Text(TermText(109)), (options & kNoReminder) != 0});
  // Names to leave out: the book's two configured fields and the field names the source itself
  // reports for four value codes. Unknown ones are empty and are ignored in the comparison, so
  // they hide nothing.
  std::vector<std::u16string> own = {SourceField(), TargetField()};
  for (DWORD code : {15u, 16u, 21u, 22u}) own.push_back(SourceFieldName(source, code));
  for (int which = 0; which < 3; ++which) {
    // Texts 104, 105 and 106 name the common, source and target categories. A pair counts as
    // chosen only when its stored category equals this text and its name matches too.
    const std::u16string category = Text(TermText(104 + static_cast<UINT>(which)));
    for (const std::u16string &name : PropertyNames(properties[which])) {
      bool isOwn = false;
      for (const std::u16string &o : own) isOwn = isOwn || (!o.empty() && o == name);
      if (isOwn) continue;
      bool chosen = false;
      for (UINT i = 0; i < PairCount() && !chosen; ++i) chosen = category == Category(i) && name == Name(i);
      items.push_back({category, name, chosen});
    }
  }
  return items;
}

void CTermViewConfig::TakeChoices(const std::vector<CHOICE> &items) {
  // An empty list has no item 0 to read, so the configuration stays as it is.
  if (items.empty()) return;
  options = items[0].checked ? (options | kNoReminder) : (options & ~DWORD(kNoReminder));
  // The old pairs go completely, including those whose property was not offered this time.
  Clear();
  for (size_t i = 1; i < items.size(); ++i)
    if (items[i].checked) AddPair(items[i].category.c_str(), items[i].name.c_str(), 0);
}

HRESULT CTermViewConfig::Run(HWND owner) {
  return Guarded([&]() -> HRESULT {
    std::vector<CHOICE> items = Choices();
    CTermViewDialog dialog(*this, items);
    HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    DWORD size = 0;
    const auto *dialogTemplate = static_cast<const DLGTEMPLATE *>(TermTexts().LoadDialogTemplate(300, &size));
    if (!dialogTemplate) return E_FAIL;
    const int answer = dialog.DoModalIndirect(dialogTemplate, top);
    // Choices are taken over only after OK. Cancel gives S_FALSE and any other answer E_FAIL, both
    // with the configuration unchanged.
    if (answer != IDOK) return answer == IDCANCEL ? S_FALSE : E_FAIL;
    TakeChoices(items);
    return S_OK;
  });
}

HRESULT iDataSource::EditTermPropertySettings(const CExchangeList &modules, HWND owner) {
  return Guarded([&]() -> HRESULT {
    IExchangeDataCommand *command = nullptr;
    HRESULT hr = OpenSource(modules, IID_IExchangeDataCommand, reinterpret_cast<void **>(&command));
    // A success code other than S_OK, or S_OK without an object, is turned into E_FAIL, so the
    // caller does not take it for a finished dialog.
    if (hr != S_OK || !command) return FAILED(hr) ? hr : E_FAIL;
    command->SetValue(11, &sLCID, sizeof sLCID);
    command->SetValue(12, &tLCID, sizeof tLCID);
    auto name = [&](DWORD code, FIELD f) {
      const WCHAR *text = Field(f);
      ULONG n = 0;
      while (text && text[n]) ++n;
      // The length is passed in bytes without the terminator: "abc" gives 6.
      command->SetValue(code, text ? text : u"", n * sizeof(WCHAR));
    };
    name(15, F_SRC);
    name(16, F_DST);
    IPropertyENUM *found[3] = {};
    for (int i = 0; i < 3; ++i)
      if (command->GetObject(18 + static_cast<DWORD>(i), IID_IPropertyENUM, reinterpret_cast<void **>(&found[i])) !=
          S_OK)
        found[i] = nullptr;
    // SetSources takes its own references, so the local ones are released right after it and the
    // objects live on for the dialog.
    info.SetSources(command, found[0], found[1], found[2]);
    info.SetFieldNames(Field(F_SRC), Field(F_DST));
    for (IPropertyENUM *p : found)
      if (p) p->Release();
    command->Release();
    hr = info.Run(owner);
    // Lets go of the data source once the dialog is done; the chosen pairs and options are not
    // touched by this.
    info.SetSources(nullptr, nullptr, nullptr, nullptr);
    return hr;
  });
}
