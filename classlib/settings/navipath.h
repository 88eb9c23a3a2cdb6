// CINWPushNavi: the walk that finds the path from a settings root down to a page, and the
// page titles along it as the settings dialog's header shows them.
#pragma once
#include <string>
#include <vector>
#include <interfaces/node.h>
#include <interfaces/translate.h>
#include <win32/proppage.h>
#include <win32/win32.h>
#include "objects/unk.h"

class bMultiLangModule;

class CINWPushNavi : public bUnk, public INodeWalk {
 public:
  explicit CINWPushNavi(IPropertyPage *target);
  ~CINWPushNavi() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  // Root-most first, the target last; empty when the target is not in the tree.
  const std::vector<INode *> &Path() const { return path; }

 private:
  IPropertyPage *target;
  int depth = 0;
  std::vector<INode *> path;  // counted
};

// The title of a page as the navigation shows it: the interface text in the help-context
// field when there is one, else the page title translated in the group (the core's
// "kern.plugins" unless named). False when the page gives no information.
bool NavigationTitle(IUnknown *node, bMultiLangModule *texts, ITranslateStringW *translator, std::u16string &title,
                     const WCHAR *group = u"kern.plugins");

// The titles from the root down to the page, joined by " / "; empty without a root.
std::u16string NavigationPath(INode *root, IPropertyPage *page, bMultiLangModule *texts, ITranslateStringW *translator,
                              const WCHAR *group = u"kern.plugins");

// CINWBuildNaviMenu: adds a walked node and its direct children to a menu: the node's item
// becomes a popup that repeats it, a separator, then one item per child page; the marked
// node carries a radio mark. Unchecked optional nodes and pages of no size get no item.
class CINWBuildNaviMenu : public bUnk, public INodeWalk {
 public:
  CINWBuildNaviMenu(HMENU menu, UINT lastCommand, bMultiLangModule *texts, ITranslateStringW *translator,
                    const WCHAR *group = u"kern.plugins");
  ~CINWBuildNaviMenu() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  void SetMarked(INode *node) { marked = node; }
  UINT LastCommand() const { return command; }

 private:
  static constexpr UINT kNoItem = 0xFFFFFFFF;

  INode *marked = nullptr;
  bMultiLangModule *texts;
  ITranslateStringW *translator;
  const WCHAR *group;
  int depth = 0;
  std::vector<HMENU> menus;
  std::vector<UINT> positions;
  UINT command;
};

// Fills the menu with one popup per level of the path to the current page (commands from
// firstCommand + 1 on); the menu.
HMENU BuildNavigationMenu(INode *root, IPropertyPage *current, UINT firstCommand, HMENU menu, bMultiLangModule *texts,
                          ITranslateStringW *translator, const WCHAR *group = u"kern.plugins");
