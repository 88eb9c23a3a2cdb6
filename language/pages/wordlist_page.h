// biPageEditWordList: the page that edits one word-list table of a language in place, in
// the widgets module's tree-list grid, and the nine word-list pages. Every cell goes
// straight to the language object's table; the language writes it when it is stored.
#pragma once
#include <interfaces/drawframe.h>
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>
#include "objects/node.h"
#include "objects/unk.h"
#include "windows/proppage.h"

class iParseTable;

class biPageEditWordList : public bUnk, public biPropertyPage, public biOptional, public biNode, public IPersist {
 public:
  // What tells the nine pages apart.
  struct Kind {
    DWORD key;
    const WCHAR *name;
    UINT titleText;
    GUID classId;
    // Shown columns: the table column each stands for and its title text (none: the
    // table's own columns and titles).
    int shownCount;
    int tableColumn[3];
    UINT columnTitle[3];
    // Shown column 0 takes only the digits 0 to 9.
    bool digitsInFirst;
  };

  class iDataHandler;
  class iEventHandler;

  biPageEditWordList(iParseTable *language, const Kind &kind);
  ~biPageEditWordList() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // Forgets the language object, then releases the page.
  virtual void Detach();
  virtual DWORD GetTableKey() { return kind.key; }
  // The table operations the handlers reach.
  virtual void GetTableSize(int *columns, int *rows);
  virtual int SetTableSize(int columns, int rows);
  // 1 when the table took a changed text (the dirty mark is set then), else 0.
  virtual int SetCellText(int column, int row, const WCHAR *text);
  virtual const WCHAR *GetCellText(int column, int row);
  virtual const WCHAR *GetColumnTitle(int column);

  // The page's FillControls: the language's table under the key, attached afresh.
  void AttachTable();
  void UpdateFont();
  // Selecting the last row adds an empty row below it.
  void OnSelectionChanged(const unsigned *items, unsigned count);

  // ---- hooks ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  // The page name (which is also the window text) and its title text number.
  int GetTitle(WCHAR *buffer, int capacity, DWORD *textNumber) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override { marks &= ~kDirty; }
  void FillControls(HWND) override { AttachTable(); }
  void ReadControls(HWND) override {}
  void OnInitDialog() override;
  HRESULT IsPageDirty() override { return (marks & kDirty) ? S_OK : S_FALSE; }
  HRESULT SetHost(IUnknown *newHost) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  HRESULT GetClassID(CLSID *clsid) override;
  void WindowDestroyed(WPARAM *wParam, LPARAM *lParam);

  // The handlers as the list control holds them.
  ITreeListDataW *DataHandler() const;
  ITreeListEvents *EventHandler() const;
  ITreeListView *ListControl() const { return list; }
  bool HasTable() const { return table != nullptr; }
  iParseTable *Language() const { return language; }

 protected:
  enum : DWORD { kDirty = 1 };
  // The table column a shown column stands for; -1 for none.
  int TableColumn(int shown) const;

  iParseTable *language;
  const Kind &kind;
  ITreeListView *list = nullptr;
  IDrawFrame *frame = nullptr;
  iDataHandler *data = nullptr;
  iEventHandler *events = nullptr;
  ITableDataW *table = nullptr;
  HFONT font = nullptr;
  DWORD marks = 0;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[2];
};

// The nine pages: each a biPageEditWordList of its kind.
class iPageEditWordList_Prefix : public biPageEditWordList {
 public:
  explicit iPageEditWordList_Prefix(iParseTable *language);
};
class iPageEditWordList_Suffix : public biPageEditWordList {
 public:
  explicit iPageEditWordList_Suffix(iParseTable *language);
};
class iPageEditWordList_Numbers : public biPageEditWordList {
 public:
  explicit iPageEditWordList_Numbers(iParseTable *language);
};
class iPageEditWordList_Weekdays : public biPageEditWordList {
 public:
  explicit iPageEditWordList_Weekdays(iParseTable *language);
};
class iPageEditWordList_Months : public biPageEditWordList {
 public:
  explicit iPageEditWordList_Months(iParseTable *language);
};
class iPageEditWordList_NonTranslating : public biPageEditWordList {
 public:
  explicit iPageEditWordList_NonTranslating(iParseTable *language);
};
class iPageEditWordList_Captions : public biPageEditWordList {
 public:
  explicit iPageEditWordList_Captions(iParseTable *language);
};
class iPageEditWordList_Morphology : public biPageEditWordList {
 public:
  explicit iPageEditWordList_Morphology(iParseTable *language);
};
class iPageEditWordList_Abbreviations : public biPageEditWordList {
 public:
  explicit iPageEditWordList_Abbreviations(iParseTable *language);
};
