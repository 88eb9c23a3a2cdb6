// CINWFillSettingsTree: the walk that turns a settings tree into the dialog's tree view and
// page list: one item per shown node, its page activated in the page area (or taken over
// from the previous fill), the largest page size and the tree's icons.
#pragma once
#include <interfaces/node.h>
#include <interfaces/translate.h>
#include <win32/win32.h>
#include "objects/unk.h"
#include "settings/dlgsettings.h"
#include "windows/treefill.h"

class CINWFillSettingsTree : public bUnk, public INodeWalk {
 public:
  struct Params {
    bDlgSettings *dialog;
    HWND tree;
    HWND pageArea;
    IPropertyPage *placeholder;
    tArr<PP_SHOW> *newList;
    tArr<PP_SHOW> *oldList;
    SIZE *size;
    int icons;
    int advanced;
  };
  static constexpr UINT kUnknownText = 1222;
  static constexpr UINT kFirstIcon = 110;

  explicit CINWFillSettingsTree(const Params &params);
  ~CINWFillSettingsTree() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  // Holds one reference (null: none).
  void SetTranslator(ITranslateStringW *value);
  void SetPageRect(const RECT &rect) { pageRect = rect; }
  // The translation group of the titles (the core's "kern.plugins" unless set; not owned).
  void SetTitleGroup(const WCHAR *value) { group = value ? value : u"kern.plugins"; }
  // Closes the top level: items left over from the previous fill are deleted.
  void Finish();
  int Activated() const { return activated; }
  // The caller owns the list from here on.
  HIMAGELIST TakeImageList() {
    HIMAGELIST list = images;
    images = nullptr;
    return list;
  }

 private:
  bool ActivateAndTitle(IPropertyPage *page);
  int OldIndex(IPropertyPage *page) const;

  ITranslateStringW *translator = nullptr;
  const WCHAR *group = u"kern.plugins";
  RECT pageRect{};
  int activated = 0;
  HIMAGELIST images = nullptr;
  int iconSize = 16;
  bDlgSettings *dialog;
  IPropertyPage *placeholder;
  tArr<PP_SHOW> *newList;
  tArr<PP_SHOW> *oldList;
  SIZE *size;
  HWND tree;
  HWND pageArea;
  int advanced;
  CTreeFillCursor cursor;
};
