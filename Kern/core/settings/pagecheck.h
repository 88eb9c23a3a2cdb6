// biPageCheckPlugins: the settings page that lists the plug-ins below a node of the plug-in
// tree with a check box each. It keeps the plug-ins' checked state in step with the boxes,
// reads and writes the configuration's list of active modules ("Active" with one "File" per
// module), asks a plug-in that needs setting up for its settings when it is checked, and
// shows each module's file name and version. With the helpers the plug-in pages share.
#pragma once
#include <string>
#include <vector>
#include <interfaces/node.h>
#include <interfaces/xmldom.h>
#include "objects/unk.h"
#include "project/pageplugins.h"
#include "settings/dlgsettings.h"
#include "windows/checklist.h"

// ---- helpers of the plug-in pages ----

// The part of a path after its last separator ("\" or "/"); the whole text without one.
const WCHAR *FileNameOf(const WCHAR *path);
// A readable title from a module's file name: the characters up to the first "." (or the
// end), a space before every character that is not a lower-case letter and is followed by
// one (not at the start); at most size - 1 characters and the closing zero. The length.
int TitleFromFileName(const WCHAR *fileName, WCHAR *buffer, int size);
// IPersist::GetClassID of the object (a zero id when it fails); 0 without IPersist, else 1.
int GetClassIdOf(IUnknown *object, CLSID *classId);
// The "FileVersion" text of the module's version resource (at most size - 1 characters);
// empty when it has none. The length.
int FileVersionText(const WCHAR *path, WCHAR *buffer, int size);
// The module's file version, followed by " / " and the version the configuration recorded
// (text 1 of the node's IOptionalElementInfo) when that is set and differs; empty when the
// module has no version resource.
std::u16string VersionText(IUnknown *node, const WCHAR *path);
// The module path of a plug-in node (IOptionalElement's file name); empty without one.
std::u16string ModulePathOf(IUnknown *node);

// Collects the plug-ins right below the node it walks: the root is passed through, every
// other node is taken when it answers IPlugIn (one reference, in order) and its children
// are skipped.
class CListFillWalk final : public bUnk, public INodeWalk {
 public:
  CListFillWalk() = default;
  ~CListFillWalk() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *) override { return S_OK; }

  const tArr<INode *> &Nodes() const { return nodes; }

 private:
  bool atRoot = true;
  tArr<INode *> nodes;
};

// The plug-ins below a root, each with one reference, released with the holder.
struct CollectedPlugIns {
  tArr<INode *> nodes;
  explicit CollectedPlugIns(INode *root);
  ~CollectedPlugIns();
  CollectedPlugIns(const CollectedPlugIns &) = delete;
  CollectedPlugIns &operator=(const CollectedPlugIns &) = delete;
  UINT Count() const { return nodes.Count(); }
  INode *operator[](UINT i) const { return nodes[i]; }
};

// One row of the plug-in list.
struct PluginsListItem {
  std::u16string title;
  std::u16string fileName;
  std::u16string version;
  CLSID classId{};
  int checked = 0;
  int enabled = 0;
};

class biPageCheckPlugins : public biPagePlugins {
 public:
  enum : UINT {
    kHeader = 101,
    kList = 102,
    kListMenu = 11002,
    kSelectAll = 201,
    kUnselectAll = 202,
    kSetAllChecked = 0x8020,
  };

  biPageCheckPlugins();
  ~biPageCheckPlugins() override;

  // ---- the values: the list of active modules below the page's settings node ----
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override { InitValues(document, element); }
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override { StoreValues(document, element); }
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}
  // Checks exactly the plug-ins the list names (by module name, or by class id) and enables
  // them; without a list every plug-in keeps its state.
  virtual void InitValues(IQVXmlDocument *document, IQVXmlNode *node);
  // Writes one "File" per checked plug-in, replacing the list.
  virtual void StoreValues(IQVXmlDocument *document, IQVXmlNode *node);

  // ---- the list's hooks ----
  // The rows to show: the order may be compacted; the number of rows kept.
  virtual int FilterRows(HWND list, const PluginsListItem *rows, unsigned *order, int count);
  virtual int AdjustRows(HWND list, const PluginsListItem *rows, unsigned *order, int count);
  // Non-zero: one plug-in is chosen instead of any number checked.
  virtual int UsesSingleChoice() { return 0; }

  HRESULT SetObjects(ULONG count, IUnknown **objects) override;
  HRESULT SetHost(IUnknown *host) override;

  // Fills the list with the plug-ins below the root (with details: module and version);
  // the class ids of the rows shown, in row order, when asked for.
  void FillList(HWND list, BOOL details, std::vector<CLSID> *classIds);
  // A row's check changed (row -1: several): every plug-in follows its row, a newly
  // checked plug-in may ask for its settings first.
  void OnListChanged(HWND list, int row, int state);
  // The plug-in follows the row's state when it may be switched; the row follows the
  // plug-in. True when the row's state changed.
  bool SyncCheck(INode *plugIn, DWORD *state);
  // The state a newly checked plug-in ends in: one that needs settings first runs its
  // settings dialog and stays checked only when its settings are valid then.
  int ConfigureOnCheck(INode *plugIn, int checked);
  void SetAllChecked(int value);

  const std::vector<PluginsListItem> &Rows() const { return rows; }
  const std::vector<unsigned> &RowOrder() const { return order; }
  int ShownRows() const { return shown; }
  IQVXmlNode *SettingsNode() const { return xmlNode; }

  // ---- handlers ----
  void OnListNotify(WPARAM *wParam, LPARAM *lParam);
  void OnSetAllChecked(WPARAM *wParam, LPARAM *lParam);
  void OnNcDestroy() override;

 protected:
  // The plug-in's settings dialog over the page: 1 when its settings are valid afterwards.
  virtual int RunPluginSettings(INode *plugIn);
  // The list's context menu at the screen point: the command chosen, 0 for none.
  virtual UINT TrackListMenu(HWND list, POINT point);
  const WCHAR *TranslatePluginText(const WCHAR *text);
  LRESULT CustomDrawList(HWND list, NMLVCUSTOMDRAW *draw);
  HWND ListWindow() const;

  CSelectionColors colors;
  std::vector<PluginsListItem> rows;
  std::vector<unsigned> order;
  int shown = 0;
  IQVXmlNode *xmlNode = nullptr;
  IQVXmlDocument *xmlDocument = nullptr;
  CChoiceList choice;
  HWND filledList = nullptr;

 private:
  void KeepXml(IQVXmlDocument *document, IQVXmlNode *node);
  void ReleaseXml();
  // The plug-in of a shown row; null for another row.
  INode *PlugInOfRow(const CollectedPlugIns &plugIns, int row) const;

  static MessageMap map_;
  static MessageMapEntry entries_[2];
};
