// iProfile_PagePath: the named folders of the profile in a three-column tree-list view
// (kind, folder, a browse button). Edits go into the page's own folder table at once; the
// table is read from and written to the page's "Path" elements.
#pragma once
#include <string>
#include <vector>
#include "interfaces/drawframe.h"
#include "interfaces/treelist.h"
#include "settings/profilepage.h"

class iTreeListView;

class iProfile_PagePath final : public bProfilePage, public ITreeListDataW {
 public:
  enum : UINT { kTemplate = 11701 };
  static constexpr int kViewStyle = 14;

  // One named folder (as the profile's folder table holds it).
  struct _PATH_ARRAY_ITEM {
    std::u16string name;
    std::u16string path;
    DWORD flags;  // bit 1: not editable
    int wellKnown;
  };

  // The view's events: only a left-button release in the browse column is answered.
  class EVENTS final : public ITreeListEvents {
   public:
    explicit EVENTS(iProfile_PagePath *page) : page(page) {}
    HRESULT QueryInterface(REFIID, void **ppv) override {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    ULONG AddRef() override { return page->AddRef(); }
    ULONG Release() override { return page->Release(); }
    HRESULT OnUnselect(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT OnSelectItem(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT OnSelectionChanged(ITreeListView *, const unsigned *, unsigned) override { return E_NOTIMPL; }
    HRESULT OnMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) override;
    HRESULT OnCollapsed(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT OnExpanded(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT CellEvent(ITreeListView *, unsigned, unsigned) override { return E_NOTIMPL; }
    HRESULT OnHeaderClick(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT OnCreated(HWND) override { return E_NOTIMPL; }
    HRESULT OnDestroyed(HWND) override { return E_NOTIMPL; }
    HRESULT OnBeforeLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }
    HRESULT OnAfterLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }

   private:
    iProfile_PagePath *page;
  };

  iProfile_PagePath();
  ~iProfile_PagePath() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnNcDestroy() override;

  // ---- the tree-list data ----
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) override;
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned, unsigned *) override { return E_NOTIMPL; }
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *) override { return E_NOTIMPL; }
  HRESULT GetExtent(unsigned column, unsigned item, int size[2]) override;
  HRESULT DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;

  // The folder dialog for a row; the chosen folder goes into the row.
  HRESULT BrowseRow(unsigned item);
  // The row map from the table: every well-known folder that is missing is added, then
  // only the folders shown in the user mode are kept.
  void BuildRows();

  const std::vector<_PATH_ARRAY_ITEM> &Table() const { return table; }
  const std::vector<unsigned> &Rows() const { return rows; }
  // The drawing interface (none while the page has no window; tests give one).
  void SetDrawFrame(IDrawFrame *frame);
  int UserModeValue() const { return pageUserMode; }

  void OnPageSize(WPARAM *wParam, LPARAM *lParam);

 private:
  bool Shown(const _PATH_ARRAY_ITEM &entry) const;
  // The table entry of a row; the row number itself past the row map.
  unsigned EntryOf(unsigned item) const { return item < rows.size() ? rows[item] : item; }
  void ReleaseView();

  std::vector<_PATH_ARRAY_ITEM> table;
  std::vector<unsigned> rows;
  EVENTS events{this};
  int pageUserMode = 0;
  iTreeListView *view = nullptr;
  IDrawFrame *drawFrame = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[1];
};

HRESULT CreatePathsPage(IPropertyPage **page);
