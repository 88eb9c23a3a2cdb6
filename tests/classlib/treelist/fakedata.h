// A tree-list data object built from tables, an events object that records what it hears,
// and a window that hosts a view.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <win32/win32.h>

#include "interfaces/treelist.h"
#include "objects/unk.h"

namespace treelisttest {

// Stands in for a program around the tree-list view. The view pulls titles, flags, parents and
// text from the data object's public tables, which a test fills and may also read back, since
// SetText writes into them. What the view tells goes the other way, into the vectors of the events
// object, which a test empties with Forget before the step it checks. Lifetimes differ: the data
// object deletes itself at its last Release, the events object only counts, and the host window
// ignores reference counting and ends with its C++ owner.
struct Column {
  std::u16string title;
  int flags = 0;
  int extent = -1;  // answered by GetExtent for the column when >= 0
};

class FakeData final : public ITreeListDataW {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_ITreeListData)) {
      *ppv = static_cast<ITreeListDataW *>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // The count starts at 1 for the creator, who owes one Release. The result is kept in a local
  // because the member is gone after the delete.
  ULONG Release() override {
    ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  // The length of parents sets the number of items; texts and cellFlags may be sparse and add
  // none.
  HRESULT GetSize(int *c, int *i) override {
    *c = int(columns.size());
    *i = int(parents.size());
    return S_OK;
  }
  // The pointer leads into the stored title, so it holds only until the columns are changed.
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override {
    if (column >= columns.size()) return E_INVALIDARG;
    *text = columns[column].title.c_str();
    return S_OK;
  }
  // A text in the table wins over defaultText. A generated one lives in scratch, so its pointer is
  // good only until the next generated text replaces it.
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override {
    auto at = texts.find({column, item});
    if (at != texts.end()) {
      *text = at->second.c_str();
      return S_OK;
    }
    if (!defaultText) return E_FAIL;
    scratch = defaultText(column, item);
    *text = scratch.c_str();
    return S_OK;
  }
  // The stored text hides defaultText for this cell from now on, which is how a test sees what an
  // editor committed. The text must not be null, as a string is built from it.
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) override {
    texts[{column, item}] = text;
    return S_OK;
  }
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override {
    if (column >= columns.size()) return E_INVALIDARG;
    if (item == kTreeListColumnItem) {
      *flags = columns[column].flags;
      return S_OK;
    }
    // An entry replaces the column's flags as a whole, so a check box in the tree column has to
    // name TLIF_TREE again. Without an entry the cell takes the column's flags less the sort
    // marks, which belong to the header.
    auto at = cellFlags.find({column, item});
    *flags = at != cellFlags.end() ? at->second : (columns[column].flags & ~(TLIF_SORTUP | TLIF_SORTDOWN));
    return S_OK;
  }
  HRESULT GetParent(unsigned item, unsigned *parent) override {
    if (item >= parents.size()) return E_INVALIDARG;
    // Top-level items answer S_FALSE and leave *parent untouched.
    if (parents[item] < 0) return S_FALSE;
    *parent = unsigned(parents[item]);
    return S_OK;
  }
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *color) override {
    *color = RGB(200, 0, 0);
    return S_OK;
  }
  // S_FALSE means no extent of its own, and size stays unset. Otherwise the width is the column's
  // and the height a fixed 20.
  HRESULT GetExtent(unsigned column, unsigned, int size[2]) override {
    if (column >= columns.size() || columns[column].extent < 0) return S_FALSE;
    size[0] = columns[column].extent;
    size[1] = 20;
    return S_OK;
  }
  HRESULT DrawCell(HDC dc, unsigned, unsigned item, const RECT *cell) override {
    ++drawn;
    HBRUSH brush = CreateSolidBrush(item % 3 ? RGB(90, 160, 90) : RGB(160, 90, 160));
    // The width shows the item: item 45 gives 45 % 40 = 5 pixels, items 0 and 40 an empty bar.
    RECT bar{cell->left + 3, cell->top + 3, cell->left + 3 + int(item % 40), cell->bottom - 4};
    FillRect(dc, &bar, brush);
    DeleteObject(brush);
    return S_OK;
  }

  std::vector<Column> columns;
  std::vector<int> parents;  // -1: top level
  std::map<std::pair<unsigned, unsigned>, std::u16string> texts;
  std::map<std::pair<unsigned, unsigned>, int> cellFlags;
  std::function<std::u16string(unsigned, unsigned)> defaultText;
  int drawn = 0;

 private:
  std::atomic<ULONG> refs{1};
  std::u16string scratch;
};

// Records what the view tells; a reflect function makes it answer ITreeListReflectCommand.
class Events final : public ITreeListEvents {
 public:
  struct Mouse {
    unsigned message, column, item;
    bool operator==(const Mouse &) const = default;
  };
  // The command interface is offered only while reflect is set, so the answer can change during a
  // test.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_ITreeListEvents)) {
      *ppv = static_cast<ITreeListEvents *>(this);
    } else if (IsEqualGuid(riid, IID_ITreeListReflectCommand) && reflect) {
      *ppv = static_cast<ITreeListReflectCommand *>(&reflector);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  HRESULT OnUnselect(ITreeListView *, unsigned item) override {
    unselected.push_back(item);
    return S_OK;
  }
  HRESULT OnSelectItem(ITreeListView *, unsigned) override { return S_OK; }
  HRESULT OnSelectionChanged(ITreeListView *, const unsigned *items, unsigned count) override {
    // The items are copied, so the record outlasts the caller's array. The callback runs
    // afterwards and already finds this entry.
    selections.emplace_back(items, items + count);
    if (onSelectionChanged) onSelectionChanged();
    return S_OK;
  }
  HRESULT OnMouse(ITreeListView *, unsigned message, unsigned column, unsigned item) override {
    mouse.push_back(Mouse{message, column, item});
    return mouseAnswer;
  }
  HRESULT OnCollapsed(ITreeListView *, unsigned item) override {
    collapsed.push_back(item);
    return S_OK;
  }
  HRESULT OnExpanded(ITreeListView *, unsigned item) override {
    expanded.push_back(item);
    return S_OK;
  }
  HRESULT CellEvent(ITreeListView *, unsigned column, unsigned item) override {
    cellEvents.emplace_back(column, item);
    return S_OK;
  }
  HRESULT OnHeaderClick(ITreeListView *, unsigned column) override {
    headerClicks.push_back(column);
    return S_OK;
  }
  HRESULT OnCreated(HWND) override { return S_OK; }
  HRESULT OnDestroyed(HWND) override { return S_OK; }
  HRESULT OnBeforeLayout(ITreeListView *, ITreeListDataW *) override { return S_OK; }
  HRESULT OnAfterLayout(ITreeListView *, ITreeListDataW *) override { return S_OK; }

  // Clears the records only; mouseAnswer, reflect and onSelectionChanged stay as the test set
  // them.
  void Forget() {
    unselected.clear();
    selections.clear();
    mouse.clear();
    cellEvents.clear();
    headerClicks.clear();
    expanded.clear();
    collapsed.clear();
  }

  std::vector<unsigned> expanded, collapsed, unselected, headerClicks;
  std::vector<std::vector<unsigned>> selections;
  std::vector<Mouse> mouse;
  std::vector<std::pair<unsigned, unsigned>> cellEvents;
  HRESULT mouseAnswer = S_OK;
  std::function<void()> onSelectionChanged;
  std::function<HRESULT(unsigned)> reflect;

 private:
  // A second interface of the same object: identity and count are forwarded to the owner, so both
  // pointers lead to one IUnknown.
  struct Reflector final : ITreeListReflectCommand {
    explicit Reflector(Events *owner) : owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void **ppv) override { return owner->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return owner->AddRef(); }
    ULONG Release() override { return owner->Release(); }
    // An empty std::function throws when called, so reflect must stay set while the view may use
    // this interface.
    HRESULT IsReflected(unsigned command) override { return owner->reflect(command); }
    Events *owner;
  };
  std::atomic<ULONG> refs{1};
  Reflector reflector{this};
};

// A top-level window that hands its handle out through IWindow.
class Host final : public IWindow {
 public:
  Host(int width, int height) {
    window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 30, 30, width, height, nullptr, nullptr,
                             nullptr, nullptr);
  }
  ~Host() { DestroyWindow(window); }
  // Hands out the pointer without counting, which fits the constant AddRef and Release below:
  // whoever made the Host must keep it longer than its users.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IWindow)) {
      *ppv = static_cast<IWindow *>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetWindow(HWND *out) override {
    *out = window;
    return S_OK;
  }
  HRESULT Create() override { return E_NOTIMPL; }
  // The leading :: picks the Win32 function; without it the name would find this method.
  HRESULT GetWindowRect(RECT *r) override { return ::GetWindowRect(window, r) ? S_OK : E_FAIL; }
  HRESULT Move(RECT *) override { return E_NOTIMPL; }
  HWND window;
};

}  // namespace treelisttest
