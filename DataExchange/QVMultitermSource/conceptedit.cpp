// The concept editor of a MultiTerm source: its panes, the entry, its write-back and its page.
#include "conceptedit.h"

#include <initializer_list>
#include <new>
#include <utility>

#include <win32/controls.h>
#include <win32/icon.h>
#include <win32/sysmetrics.h>
#include <win32/systime.h>
#include <win32/user.h>

#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "plugin.h"
#include "resources.h"
#include "source.h"
#include "windows/resize.h"
#include "objects/decimaltext.h"

namespace {

// A text for an attribute value between double quotes.
std::u16string AttributeText(const std::u16string &text) {
  std::u16string out;
  // Each source character is looked at once, so the ampersand of an entity just written is not
  // escaped again. A single quote may stay, since the value stands between double quotes.
  for (char16_t c : text) {
    if (c == u'&') out += u"&amp;";
    else if (c == u'<') out += u"&lt;";
    else if (c == u'>') out += u"&gt;";
    else if (c == u'"') out += u"&quot;";
    else out += c;
  }
  return out;
}

// The template with each placeholder in it replaced by its value, in one pass: a value that
// holds a placeholder's name stays as it is.
std::u16string Filled(const std::u16string &text,
                      std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> values) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    bool replaced = false;
    for (const auto &[name, value] : values) {
      // The first name in the list that matches at this place wins. An empty name would match
      // everywhere without moving at forward, and the loop would never end. In "a__ID__b" the
      // match at 1 moves at to 7, where "b" is copied.
      if (!name.empty() && text.compare(at, name.size(), name) == 0) {
        out += value;
        at += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[at++];
  }
  return out;
}

// The stored form of a term for element content, through the document's own encoding; false
// when the document cannot give it.
bool EscapedTerm(IQVXmlDocument *document, const std::u16string &term, std::u16string &out) {
  out.clear();
  if (!document) return false;
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ULONG n = 0;
  // Only S_OK with a text counts. The text is copied and freed before the heap it came from is
  // released; on failure out stays empty.
  const bool done = document->ConvertText(term.c_str(), heap, &text, &n) == S_OK && text;
  if (done) out.assign(text, n);
  if (text) heap->Free(text);
  heap->Release();
  return done;
}

// The term-level field values of an entry, written as level-2 rows of mtFieldsValues.
class iWalkSaveFieldsValues final : public bUnk, public INodeWalk {
 public:
  // The factory must not be null: it is referenced here without a check and held until the
  // destructor, so the walker may outlive the caller's own use of it.
  iWalkSaveFieldsValues(iTableFactory *factory, LONG conceptId)
      : factory(factory), conceptId(conceptId), heap(new iMallocHeap) {
    factory->AddRef();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_INodeWalk)) return E_NOINTERFACE;
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)

  HRESULT Enter(INode *node) override {
    IQVXmlNode *element = nullptr;
    if (!node || node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)) != S_OK || !element)
      return S_FALSE;
    WCHAR name[128];
    ULONG size = 128;
    HRESULT skip = S_FALSE;
    if (element->GetName(name, &size) == S_OK) {
      const std::u16string_view is(name);
      try {
        // The state is the nesting depth: 1 in "cG", 2 in "lG", 3 in "tG", 4 in "dG". S_OK asks
        // for the children of these containers, and Leave goes back one level for each. Nothing is
        // written here: values are only gathered, and Leave writes them when the language group
        // closes.
        switch (state) {
          case 0:
            if (is == u"$") skip = S_OK;
            else if (is == u"cG") state = 1, skip = S_OK;
            break;
          case 1:
            if (is == u"lG") state = 2, skip = S_OK;
            break;
          case 2:
            // The index name may stand before or after the terms of its group, so it is kept aside
            // and given to the records when the group is left.
            if (is == u"l") Read(element, u"type", index);
            else if (is == u"tG") state = 3, skip = S_OK;
            break;
          case 3:
            if (is == u"t") Read(element, nullptr, term);
            else if (is == u"dG") state = 4, skip = S_OK;
            break;
          case 4:
            if (is == u"d") {
              // One record per description: its type becomes the field name and its text the
              // value. Either may be empty, and the record is kept all the same.
              Record record;
              Read(element, u"type", record.field);
              Read(element, nullptr, record.value);
              records.push_back(std::move(record));
            }
            break;
          default:
            break;
        }
      } catch (...) {
        // An exception must not pass through the walk, which belongs to the document. It is
        // remembered instead, and SaveEntry asks Failed() afterwards and takes the whole save
        // back.
        failed = true;
      }
    }
    element->Release();
    return skip;
  }

  HRESULT Leave(INode *) override {
    switch (state) {
      case 4:
        state = 3;
        break;
      case 3:
        // Going backwards reaches just the records of the term being closed, since those of
        // earlier terms already have hasTerm set. If the first term left 2 records and the second
        // adds 1, only the third is touched. It is done on leaving because "t" may follow "dG".
        for (auto record = records.rbegin(); record != records.rend() && !record->hasTerm; ++record) {
          record->term = term;
          record->hasTerm = true;
        }
        term.clear();
        state = 2;
        break;
      case 2:
        // The group is complete now, so its index name is known and the rows can be written. A row
        // that fails marks the walk as failed, yet the remaining rows are still tried.
        for (Record &record : records)
          if (record.index.empty()) record.index = index;
        for (const Record &record : records)
          if (factory->InsertFieldValue(conceptId, record.index.c_str(), record.field.c_str(), record.value.c_str(),
                                        2) != S_OK)
            failed = true;
        // The gathered values are emptied so that the next language group neither writes these
        // rows again nor takes over this group's index name.
        records.clear();
        index.clear();
        term.clear();
        state = 1;
        break;
      case 1:
        state = 0;
        break;
      default:
        break;
    }
    return S_OK;
  }

  bool Failed() const { return failed; }

 private:
  struct Record {
    std::u16string index, term, field, value;
    bool hasTerm = false;
  };
  ~iWalkSaveFieldsValues() override {
    factory->Release();
    heap->Release();
  }
  void Read(IQVXmlNode *element, const WCHAR *attribute, std::u16string &out) {
    out.clear();
    WCHAR *text = nullptr;
    ULONG n = 0;
    // A null attribute means the element's own text. The buffer is freed even when the call
    // failed, and out is then empty, so the callers can't tell a missing value from an empty one.
    HRESULT hr = attribute ? element->GetAttribute(attribute, heap, &text, &n) : element->GetText(heap, &text, &n);
    if (text) {
      if (SUCCEEDED(hr)) out.assign(text, n);
      heap->Free(text);
    }
  }

  iTableFactory *factory;
  LONG conceptId;
  iMallocHeap *heap;
  int state = 0;
  std::u16string index, term;
  std::vector<Record> records;
  bool failed = false;
};

}  // namespace

iExchangeDataEdit::iExchangeDataEdit(iMultitermSource *owner, IExchangeData *provider, IExchangeDataInfo *connection)
    : biTermPage(u"mtexdataed", MultitermTexts(), IDD_MT_EDIT_PAGE),
      owner(owner),
      pool(new CSharedStrPool),
      sourcePane(this, pool),
      targetPane(this, pool),
      entry(new CTermIDConcept(pool)) {
  // A factory needs both the provider and the connection. The other methods therefore check it for
  // null, and without it the page finds and stores nothing.
  if (provider && connection) factory = new iTableFactory(provider, connection);
}

iExchangeDataEdit::~iExchangeDataEdit() {
  // The window goes first, while panes, document and factory still exist, because its messages
  // come back to this object: OnNcDestroy may even reload the entry.
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  biPropertyPage::SetHost(nullptr);
  // The tables lie over the document and are shown in the grids, so they are cleared before either
  // is let go. The entry was built on the pool and is deleted before the pool's reference is
  // released.
  sourcePane.ClearTable();
  targetPane.ClearTable();
  sourcePane.SetGridControl(nullptr);
  targetPane.SetGridControl(nullptr);
  document.Reset();
  delete entry;
  if (factory) factory->Release();
  if (font) DeleteObject(font);
  pool->Release();
}

const WCHAR *iExchangeDataEdit::Title() { return MultitermText(IDS_MT_EDIT_TITLE); }

HRESULT iExchangeDataEdit::QueryInterface(REFIID riid, void **ppv) {
  // The page's own interfaces are asked for first; what they don't know falls to the dispatch
  // base.
  if (TermPageInterface(riid, ppv, static_cast<IExchangeDataCommand *>(this)) == S_OK) return S_OK;
  return bDispatch::QueryInterface(riid, ppv);
}

// ---- the entry ----

void iExchangeDataEdit::Bind(const EDIT_PARAMS &params) {
  // With no concept open, OpenConcept below can't take its shortcut for an unchanged id, so
  // binding the same concept again still reads it under the new languages and terms.
  conceptId = -1;
  terms[kSource] = params.sourceTerm ? params.sourceTerm : u"";
  terms[kTarget] = params.targetTerm ? params.targetTerm : u"";
  const WCHAR *languages[2] = {params.sourceLanguage, params.targetLanguage};
  for (int side = 0; side < 2; ++side) {
    indexes[side] = languages[side] ? languages[side] : u"";
    std::u16string code, name;
    // The source's page keeps a language as the index's locale: its index is then the one of
    // that locale.
    if (factory && !indexes[side].empty() && factory->LocaleOfIndexName(indexes[side].c_str(), code) == 0 &&
        factory->IndexNameOfLocale(indexes[side].c_str(), name) != 0) {
      // The given text is saved as the locale code before the index name overwrites it. If "EN" is
      // no index name but the locale of the index "English", code becomes "EN" and the index
      // "English". If neither lookup succeeds, the given text stays as the index name.
      code = indexes[side];
      indexes[side] = name;
    }
    Pane(Side(side)).SetLanguage(indexes[side].c_str(), code.c_str());
  }
  if (factory) {
    // The factory gets the names after they were resolved, and before the search below uses them.
    factory->SetSourceIndex(indexes[kSource].c_str());
    factory->SetTargetIndex(indexes[kTarget].c_str());
  }
  LONG id = params.conceptId;
  // Without a concept id the source term decides, and the first concept found is taken. If there
  // is none, id stays -1 and OpenConcept shows an empty page.
  if (id == -1 && !terms[kSource].empty() && factory) {
    std::vector<LONG> ids;
    if (factory->FindConceptsByTerm(indexes[kSource].c_str(), terms[kSource].c_str(), ids) > 0) id = ids.front();
  }
  OpenConcept(id);
}

void iExchangeDataEdit::SetFindIcons(LONG id) {
  if (!hwnd) return;
  // The icon follows what FindCommand will do: look a term up while no concept is open, rename or
  // select once one is.
  HICON icon = MultitermTexts().LoadIcon(id == -1 ? IDI_ED_FIND : IDI_ED_EDIT);
  for (int button : {IDC_ED_SOURCE_FIND, IDC_ED_TARGET_FIND})
    SendDlgItemMessageW(hwnd, button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

void iExchangeDataEdit::SetButtonIcons() {
  if (!hwnd) return;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version)) version.dwMajorVersion = 0;
  const struct {
    int button;
    UINT icon;
  } buttons[] = {{IDC_ED_SOURCE_ADD, IDI_ED_ADD},       {IDC_ED_TARGET_ADD, IDI_ED_ADD},
                 {IDC_ED_SOURCE_DELETE, IDI_ED_DELETE}, {IDC_ED_TARGET_DELETE, IDI_ED_DELETE},
                 {IDC_ED_SOURCE_FIND, 0},               {IDC_ED_TARGET_FIND, 0}};
  for (const auto &b : buttons) {
    HWND button = GetDlgItem(hwnd, b.button);
    if (!button) continue;
    if (version.dwMajorVersion != 7)
      SetWindowLongPtrW(button, GWL_STYLE, GetWindowLongPtrW(button, GWL_STYLE) | BS_ICON);
    // The two find buttons have 0 in the table because their icon depends on the open concept;
    // SetFindIcons sets it after the loop.
    if (b.icon)
      SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(MultitermTexts().LoadIcon(b.icon)));
  }
  SetFindIcons(conceptId);
}

// Opens a concept in four ways: -1 closes the current one, without a factory only the id is noted,
// an id already open changes nothing, and any other id is read from the termbase. To read the open
// concept again, conceptId has to be set to -1 first, as Reload does. The panes are left without
// tables; FillTermList or SelectTerm fills them.
void iExchangeDataEdit::OpenConcept(LONG id) {
  // This has to compare with the old conceptId, so it comes before any of the paths below changes
  // it.
  if (id != conceptId) SetFindIcons(id);
  if (id == -1) {
    sourcePane.ClearTable();
    targetPane.ClearTable();
    document.Reset();
    conceptId = -1;
    return;
  }
  if (!factory) {
    conceptId = id;
    return;
  }
  if (id == conceptId) return;
  sourcePane.ClearTable();
  targetPane.ClearTable();
  IRecordSetQV *records = nullptr;
  ULONG rows = 0;
  if (factory->SelectConceptXml(id, &records) == S_OK && records) rows = entry->Load(records);
  if (records) records->Release();
  if (rows == 0) {
    // A concept without a stored entry gets a new one, built from the terms at hand and written
    // under the same id.
    CreateEntry(terms[kSource], terms[kTarget], id);
  } else {
    // A missing text is treated as an empty one. If LoadXml fails it leaves no document, while the
    // id below still counts as open.
    const WCHAR *xml = entry->Row(0).ConceptXML ? entry->Row(0).ConceptXML : u"";
    document.LoadXml(xml, int(std::u16string_view(xml).size()));
  }
  conceptId = id;
}

// Builds the entry from two templates: each given term fills a term group, and the groups fill the
// concept. The result is true only when the text loaded as a document, could be saved and was
// written; a false answer can still leave the loaded document in place, so AddTerm resets it in
// either case.
bool iExchangeDataEdit::CreateEntry(const std::u16string &sourceTerm, const std::u16string &targetTerm, LONG id) {
  IQVXmlDocument *made = nullptr;
  // This document is never loaded. It only lends its text conversion to EscapedTerm and is
  // released before the real one is read.
  if (CreateSiblingObject(IID_IQVXmlDocument, reinterpret_cast<void **>(&made)) != S_OK || !made) {
    document.Reset();
    return false;
  }
  std::u16string text, group;
  LoadXmlText(XML_NEW_CONCEPT, text);
  std::u16string escaped, groups[2];
  // Numbers go only to groups that are made: with both terms they are 1 and 2, with a target term
  // alone the target gets 1. A side without a term, or whose term can't be converted, leaves its
  // place in the concept empty.
  int next = 1;
  const std::u16string *sides[2] = {&sourceTerm, &targetTerm};
  for (int side = 0; side < 2; ++side) {
    if (sides[side]->empty() || !EscapedTerm(made, *sides[side], escaped)) continue;
    LoadXmlText(XML_TERM_GROUP, group);
    groups[side] = Filled(group, {{u"__ID__", DecimalText(next++)}, {u"__ENTRY__", escaped}});
  }
  made->Release();
  // The longer names first where one begins like another ("__SOURCE_TYPE__", "__SOURCE__").
  text = Filled(text, {{u"__TERMID__", DecimalText(id)},
                       {u"__SOURCE_TYPE__", AttributeText(sourcePane.Language())},
                       {u"__SOURCE_LANG__", AttributeText(sourcePane.Code())},
                       {u"__TARGET_TYPE__", AttributeText(targetPane.Language())},
                       {u"__TARGET_LANG__", AttributeText(targetPane.Code())},
                       {u"__SOURCE__", groups[kSource]},
                       {u"__TARGET__", groups[kTarget]}});
  if (document.LoadXml(text.c_str(), int(text.size())) != S_OK) return false;
  // What is written is the document saved again, not the filled template, so the stored text has
  // the same form as after later edits by SaveEntry.
  std::u16string saved;
  return document.SaveXml(saved) == S_OK && factory &&
         factory->WriteConceptXml(id, saved.c_str(), int(saved.size())) == S_OK;
}

// A side takes part only when it has both an index and a term. With two usable sides the search is
// made with both terms, with one it is made with that term alone, and with none there is no
// search. The first id found is returned, -1 when there is none.
LONG iExchangeDataEdit::FindConcept(const std::u16string &sourceTerm, const std::u16string &targetTerm) {
  if (!factory) return -1;
  std::vector<LONG> ids;
  const bool source = !indexes[kSource].empty() && !sourceTerm.empty();
  const bool target = !indexes[kTarget].empty() && !targetTerm.empty();
  if (source && target)
    factory->FindConceptsByTerms(indexes[kSource].c_str(), sourceTerm.c_str(), indexes[kTarget].c_str(),
                                 targetTerm.c_str(), ids);
  else if (source)
    factory->FindConceptsByTerm(indexes[kSource].c_str(), sourceTerm.c_str(), ids);
  else if (target)
    factory->FindConceptsByTerm(indexes[kTarget].c_str(), targetTerm.c_str(), ids);
  return ids.empty() ? -1 : ids.front();
}

// Starts the bracket around a change of the term index and the entry that belongs to it. If the
// store starts no transaction, the flag stays false and EndIndexChange relies on the undo function
// instead. Each change begun here must reach EndIndexChange, which also releases held.
iExchangeDataEdit::IndexChange iExchangeDataEdit::BeginIndexChange() {
  IndexChange change;
  if (factory) change.transaction = factory->BeginTransaction(&change.held) == S_OK;
  return change;
}

// With a transaction, a saved change is committed, and a failed save or commit is rolled back
// without calling undo. Without one, undo runs only when the save failed. For example, saved true
// with a failing commit gives a rollback and false, so the caller must trust the return value and
// not its own saved flag.
bool iExchangeDataEdit::EndIndexChange(IndexChange &change, bool saved, const std::function<HRESULT()> &undo) {
  bool committed = saved;
  if (change.transaction) {
    if (saved) committed = factory->CommitTransaction() == S_OK;
    if (!committed) factory->RollbackTransaction();
  } else if (!saved && undo) {
    Guarded([&]() -> HRESULT { return undo(); });
  }
  if (change.held) change.held->Release();
  // The emptied change has no transaction and no held object, so ending it a second time would
  // neither commit nor release anything again.
  change = {};
  return committed;
}

// No index change comes before this save, so SaveEntry opens its own and there is nothing to undo.
bool iExchangeDataEdit::SaveConcept() { return SaveEntry(nullptr, {}); }

// Writes the open document and rebuilds its field rows. A caller that already changed the index
// passes its open change as outer together with the step that reverses it; this method ends that
// change on every path, so the caller must not end it again.
bool iExchangeDataEdit::SaveEntry(IndexChange *outer, const std::function<HRESULT()> &undo) {
  IndexChange own;
  IndexChange &change = outer ? *outer : own;
  if (!Editable()) {
    // No entry to write: a term change of the index stands alone.
    EndIndexChange(change, true, nullptr);
    return false;
  }
  // The index change of a term, the entry, the removal of its field values and their new rows go
  // together or not at all: a store without transactions reports a failure in between, the index
  // change is taken back and the entry is read again.
  if (!outer) change = BeginIndexChange();
  std::u16string text;
  HRESULT hr = document.SaveXml(text);
  // Each step runs only if the one before it succeeded. The old field rows are deleted before the
  // walk inserts the new ones, otherwise the removal would take the new rows too.
  if (hr == S_OK) hr = factory->UpdateConceptXml(conceptId, text.c_str(), int(text.size()));
  if (hr == S_OK) hr = factory->DeleteFieldValues(conceptId);
  if (hr == S_OK) {
    auto *walker = new iWalkSaveFieldsValues(factory, conceptId);
    IQVXmlNode *root = nullptr;
    if (document.Document()->GetRoot(&root) == S_OK && root) {
      root->Walk(walker);
      root->Release();
    } else {
      hr = E_FAIL;
    }
    // The walk can't return its errors, so they are asked for here, before the walker's reference
    // is released.
    if (walker->Failed()) hr = E_FAIL;
    walker->Release();
  }
  // After a failure the document in memory no longer matches the termbase, so the entry is read
  // again and the user's unsaved change disappears from the page.
  if (!EndIndexChange(change, hr == S_OK, undo)) {
    ShowStatus(IDS_MT_UPDATE_FAILED, ED_ICON_ERROR);
    Reload();
    return false;
  }
  UpdateCommandStates();
  return true;
}

void iExchangeDataEdit::Reload() {
  const LONG id = conceptId;
  // Tables over the old document go first: the document is read again.
  sourcePane.ClearTable();
  targetPane.ClearTable();
  document.Reset();
  // OpenConcept returns at once for the id that is already open; -1 forces it to read the entry.
  conceptId = -1;
  OpenConcept(id);
  // The panes lost their tables above. A remembered term is selected again only if it is still in
  // the pane's list, which is not reloaded here; RefreshAll does that as well.
  for (Side side : {kSource, kTarget})
    if (!terms[side].empty() && Pane(side).FindTerm(terms[side].c_str()) >= 0)
      Pane(side).SelectTerm(terms[side].c_str(), factory, document.Document());
}

void iExchangeDataEdit::RefreshAll() {
  Reload();
  FillTermList(kSource);
  FillTermList(kTarget);
}

// Reloads one side's terms and selects one, so that box, terms[side] and the pane's table agree.
// The remembered term is preferred and the first entry is the fallback. With no term left the
// table is cleared, while terms[side] keeps its text.
void iExchangeDataEdit::FillTermList(Side side) {
  CEditLanguageData &pane = Pane(side);
  pane.LoadTerms(factory, conceptId);
  CTermIDItems &items = pane.Terms();
  HWND combo = hwnd ? GetDlgItem(hwnd, side == kSource ? IDC_ED_SOURCE_TERMS : IDC_ED_TARGET_TERMS) : nullptr;
  std::u16string chosen;
  bool found = false;
  if (combo) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (ULONG i = 0; i < items.GetRowCount(); ++i) {
      const WCHAR *word = items.Row(i).Word ? items.Row(i).Word : u"";
      LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(word));
      // The box may order its entries differently from the list, so each entry carries its row
      // number. If row 2 lands at position 0, position 0 holds 2. OnCommand uses the same number
      // when the user selects an entry.
      if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(i));
    }
    LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0), selected = -1;
    for (LRESULT i = 0; i < count; ++i) {
      LRESULT row = SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0);
      if (row >= 0 && ULONG(row) < items.GetRowCount() && items.Row(ULONG(row)).Word &&
          terms[side] == items.Row(ULONG(row)).Word)
        selected = i;
    }
    // The fallback is the first entry as the box shows it, which need not be row 0 of the list.
    // For an empty box selected stays -1, and CB_SETCURSEL then clears the selection.
    if (selected < 0 && count > 0) selected = 0;
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selected), 0);
    if (selected >= 0) {
      LRESULT row = SendMessageW(combo, CB_GETITEMDATA, WPARAM(selected), 0);
      if (row >= 0 && ULONG(row) < items.GetRowCount() && items.Row(ULONG(row)).Word) {
        chosen = items.Row(ULONG(row)).Word;
        found = true;
      }
    }
  } else {
    // Without a window the list itself is searched, so scripted use before the page is shown
    // selects a term in the same way, with row 0 as the fallback.
    for (ULONG i = 0; i < items.GetRowCount(); ++i)
      if (items.Row(i).Word && terms[side] == items.Row(i).Word) {
        chosen = items.Row(i).Word;
        found = true;
      }
    if (!found && items.GetRowCount() > 0 && items.Row(0).Word) {
      chosen = items.Row(0).Word;
      found = true;
    }
  }
  if (found) {
    // After a fallback the remembered term changes too, so later saves and renames refer to the
    // term that is shown.
    terms[side] = chosen;
    pane.SelectTerm(chosen.c_str(), factory, document.Document());
  } else {
    pane.ClearTable();
  }
}

// ---- term operations ----

void iExchangeDataEdit::AddTerm(Side side, const std::u16string &text) {
  CEditLanguageData &pane = Pane(side);
  if (pane.FindTerm(text.c_str()) >= 0) {
    ShowStatus(IDS_MT_ENTRY_EXISTS, ED_ICON_INFORMATION);
    return;
  }
  // A copy is passed because AddTerm may put a new concept's id into it. conceptId must keep the
  // old value until OpenConcept, which compares the two.
  LONG id = conceptId;
  IndexChange change = BeginIndexChange();
  const int added = pane.AddTerm(text.c_str(), &id, factory, document.Document());
  if (added == 0) {
    EndIndexChange(change, false, nullptr);
    ShowStatus(IDS_MT_UPDATE_FAILED, ED_ICON_ERROR);
    return;
  }
  const std::u16string index = pane.Language();
  // The values are captured by copy, since the pane and the terms may change before the undo runs.
  // It removes exactly the index row that was just added.
  auto undo = [this, index, text, id]() -> HRESULT { return factory->DeleteIndexTerm(index.c_str(), text.c_str(), id); };
  // A result of 2 means that the term came with a concept of its own, which still needs an entry.
  // It is created with this term alone, on the side where it was entered. Other results above 0 go
  // to the document already open, which SaveEntry then writes.
  if (added == 2) {
    const bool written =
        CreateEntry(side == kSource ? text : std::u16string(), side == kTarget ? text : std::u16string(), id);
    // CreateEntry loaded its document into the page. It is dropped so that OpenConcept reads the
    // new entry from the termbase.
    document.Reset();
    if (!EndIndexChange(change, written, undo)) {
      // The concept was not made: no index row, no entry.
      ShowStatus(IDS_MT_UPDATE_FAILED, ED_ICON_ERROR);
      FillTermList(kSource);
      FillTermList(kTarget);
      UpdateCommandStates();
      return;
    }
    terms[side] = text;
    // The new concept has no term on the other side, so the term remembered there would belong to
    // a different one.
    terms[side == kSource ? kTarget : kSource].clear();
    OpenConcept(id);
  } else {
    terms[side] = text;
    // SaveEntry ends the change, reports a failure and reloads the entry itself, so its result
    // needs no handling here.
    SaveEntry(&change, undo);
  }
  FillTermList(kSource);
  FillTermList(kTarget);
  UpdateCommandStates();
}

void iExchangeDataEdit::DeleteTerm(Side side, const std::u16string &text) {
  CEditLanguageData &pane = Pane(side);
  if (pane.FindTerm(text.c_str()) < 0) return;
  // DeleteTerm gets no document, so the pane must first be set to the term by SelectTerm, which
  // does get it. This is left out when the pane already shows that term.
  if (!pane.Table() || terms[side] != text) pane.SelectTerm(text.c_str(), factory, document.Document());
  IndexChange change = BeginIndexChange();
  if (pane.DeleteTerm(text.c_str(), conceptId, factory) == 0) {
    EndIndexChange(change, false, nullptr);
    ShowStatus(IDS_MT_UPDATE_FAILED, ED_ICON_NONE);
    return;
  }
  const std::u16string index = pane.Language();
  const LONG id = conceptId;
  // The index row is gone by now. If the entry can't be saved and there is no transaction, the row
  // is inserted again for the same concept.
  SaveEntry(&change, [this, index, text, id]() -> HRESULT {
    return factory->InsertIndexTerm(index.c_str(), text.c_str(), id);
  });
  // With no remembered term, FillTermList falls back to the first one that remains.
  terms[side].clear();
  pane.ClearTable();
  FillTermList(kSource);
  FillTermList(kTarget);
  UpdateCommandStates();
}

// A text that is already a term of this side is selected and the entry saved. Any other text
// renames the current term. The steps follow AddTerm: begin the index change, change the index,
// save the entry with an undo, refill both lists.
void iExchangeDataEdit::RenameOrSelect(Side side, const std::u16string &text) {
  CEditLanguageData &pane = Pane(side);
  if (pane.FindTerm(text.c_str()) >= 0) {
    terms[side] = text;
    pane.SelectTerm(text.c_str(), factory, document.Document());
    SaveConcept();
    // Saving may have cleared the pane's table through a reload, so the term is selected again if
    // the table is missing.
    if (!pane.Table()) pane.SelectTerm(text.c_str(), factory, document.Document());
    UpdateCommandStates();
    return;
  }
  // A rename needs a current row. If the pane has none, the remembered term is selected to supply
  // it.
  if (pane.CurrentIndex() < 0 && !terms[side].empty()) pane.SelectTerm(terms[side].c_str(), factory, document.Document());
  std::u16string oldTerm;
  const int current = pane.CurrentIndex();
  if (current >= 0 && ULONG(current) < pane.Terms().GetRowCount()) {
    const RECORD_TERMITEM &row = pane.Terms().Row(ULONG(current));
    // The old word is copied before RenameTerm replaces it in the row; the undo below needs it to
    // name the index row back.
    if (row.TermID != 0 && row.Word) oldTerm = row.Word;
  }
  IndexChange change = BeginIndexChange();
  if (pane.RenameTerm(text.c_str(), conceptId, factory) == 0) {
    EndIndexChange(change, false, nullptr);
    ShowStatus(IDS_MT_UPDATE_FAILED, ED_ICON_NONE);
    FillTermList(side);
    return;
  }
  terms[side] = text;
  const std::u16string index = pane.Language();
  const LONG id = conceptId;
  SaveEntry(&change, [this, index, text, oldTerm, id]() -> HRESULT {
    // The new text comes first as the name to change and the old one second as the name to
    // restore, the reverse of the rename just made.
    return factory->RenameIndexTerm(index.c_str(), text.c_str(), oldTerm.c_str(), id);
  });
  FillTermList(kSource);
  FillTermList(kTarget);
  UpdateCommandStates();
}

void iExchangeDataEdit::FindCommand(Side side, const std::u16string &text) {
  if (conceptId != -1) {
    RenameOrSelect(side, text);
    return;
  }
  // The text of the pressed side comes from the caller, that of the other side from its box, so a
  // search can use both terms together.
  const std::u16string source = side == kSource ? text : ComboText(kSource);
  const std::u16string target = side == kTarget ? text : ComboText(kTarget);
  const LONG id = FindConcept(source, target);
  if (id == -1) {
    ShowStatus(IDS_MT_TERM_NOT_FOUND, ED_ICON_WARNING);
    return;
  }
  terms[kSource] = source;
  terms[kTarget] = target;
  OpenConcept(id);
  FillTermList(kSource);
  FillTermList(kTarget);
  ShowStatus(IDS_MT_ENTRY_EXISTS, ED_ICON_INFORMATION);
}

void iExchangeDataEdit::AddCommand(Side side, const std::u16string &text) {
  // With no concept open, one that already has these terms is opened instead of a second one being
  // made. When both boxes are filled, both terms have to match; a concept that shares just one of
  // them doesn't stop the addition.
  if (conceptId == -1) {
    const std::u16string source = side == kSource ? text : ComboText(kSource);
    const std::u16string target = side == kTarget ? text : ComboText(kTarget);
    const LONG id = FindConcept(source, target);
    if (id != -1) {
      terms[kSource] = source;
      terms[kTarget] = target;
      OpenConcept(id);
      FillTermList(kSource);
      FillTermList(kTarget);
      ShowStatus(IDS_MT_ENTRY_EXISTS, ED_ICON_INFORMATION);
      return;
    }
  }
  AddTerm(side, text);
}

// ---- status line ----

void iExchangeDataEdit::ShowStatus(UINT text, EditStatusIcon icon) {
  // The text and icon are stored before the window is checked, so they are kept even while the
  // page isn't shown. An empty text always goes with no icon.
  statusText = text ? MultitermText(text) : u"";
  statusIcon = statusText.empty() ? ED_ICON_NONE : icon;
  if (!hwnd || !IsWindow(hwnd)) return;
  SetDlgItemTextW(hwnd, IDC_ED_STATUS, statusText.c_str());
  // The table is indexed by EditStatusIcon, so its order has to follow that enumeration.
  static const WCHAR *const kIcons[] = {nullptr, IDI_HAND, IDI_INFORMATION, IDI_EXCLAMATION};
  HICON shown = kIcons[statusIcon] ? LoadIconW(nullptr, kIcons[statusIcon]) : nullptr;
  SendDlgItemMessageW(hwnd, IDC_ED_STATUS_ICON, STM_SETICON, WPARAM(shown), 0);
  // Setting a timer with the same id restarts it, so a new message gets its full time even if an
  // older one is still showing.
  if (!statusText.empty()) SetTimer(hwnd, ED_STATUS_TIMER, ED_STATUS_MS, nullptr);
}

void iExchangeDataEdit::ClearStatus() {
  // Win32 timers repeat until they are killed; without this the status would be cleared again at
  // each interval.
  if (hwnd && IsWindow(hwnd)) KillTimer(hwnd, ED_STATUS_TIMER);
  ShowStatus(0, ED_ICON_NONE);
}

// ---- scripting ----

HRESULT iExchangeDataEdit::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  // The page's own members come first, and names it doesn't know are passed to the dispatch base.
  // InvokeEx divides the ids in the same way.
  if (MemberId(name, grfdex, id) == S_OK) return S_OK;
  return bDispatch::GetDispID(name, grfdex, id);
}

HRESULT iExchangeDataEdit::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                    EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = MemberOf(id);
  if (member < 0) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    switch (member) {
      case kDoModal:
        if (!(flags & DISPATCH_METHOD)) return DISP_E_BADCALLEE;
        if (result) {
          HWND parent = nullptr;
          if (params && params->cArgs > 0) {
            VARIANT number;
            VariantInit(&number);
            // Arguments in rgvarg are stored last to first, so cArgs - 1 is the first one. If it
            // doesn't convert to a number, the dialog simply has no parent.
            if (VariantChangeType(&number, &params->rgvarg[params->cArgs - 1], 0, VT_I4) == S_OK)
              parent = reinterpret_cast<HWND>(LONG_PTR(number.lVal));
          }
          const int code = DoModal(parent);
          VariantInit(result);
          result->vt = VT_I4;
          result->lVal = code;
        }
        return S_OK;
      case kLeft:
      case kTop:
      case kRight:
      case kBottom: {
        // The member is turned into an index from 0 for left to 3 for bottom, so these four member
        // ids have to stay consecutive and in this order.
        const int index = member - kLeft;
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && params && params->cArgs > 0;
        int value = 0;
        if (put) {
          VARIANT number;
          VariantInit(&number);
          if (VariantChangeType(&number, &params->rgvarg[0], 0, VT_I4) != S_OK) return DISP_E_TYPEMISMATCH;
          value = number.lVal;
        }
        const int answer = UserValue(index, value, put);
        if (result) {
          VariantInit(result);
          result->vt = VT_I4;
          result->lVal = answer;
        }
        return S_OK;
      }
      case kSourceTerm:
      case kTargetTerm: {
        const Side side = member == kSourceTerm ? kSource : kTarget;
        if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && params && params->cArgs > 0) {
          VARIANT text;
          VariantInit(&text);
          if (VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR) != S_OK) return DISP_E_BADVARTYPE;
          // The string is copied before VariantClear frees it; a null BSTR stands for an empty
          // term.
          terms[side] = text.bstrVal ? text.bstrVal : u"";
          VariantClear(&text);
          const LONG found = FindConcept(terms[kSource], terms[kTarget]);
          // Setting a term looks for the concept of both terms. If none is found, found is -1 and
          // the open concept is closed.
          if (found != conceptId) OpenConcept(found);
          FillTermList(kSource);
          FillTermList(kTarget);
        }
        // The value is read after the lists were refilled, so a put may answer with another term:
        // the first of the opened concept when the one set isn't in its list.
        return result ? VariantSetString(result, terms[side].c_str()) : S_OK;
      }
      case kApply:
        if (!(flags & DISPATCH_METHOD)) return DISP_E_BADCALLEE;
        Apply();
        if (result) VariantInit(result);
        return S_OK;
      case kSourceFont:
      case kTargetFont:
        // The font members are accepted but carry no value: the result is an empty variant, and a
        // value put is ignored.
        if (result) VariantInit(result);
        return S_OK;
      case kUserLevel: {
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && params && params->cArgs > 0;
        if (put) {
          VARIANT number;
          VariantInit(&number);
          if (VariantChangeType(&number, &params->rgvarg[0], 0, VT_I4) != S_OK) return DISP_E_TYPEMISMATCH;
          userMode = DWORD(number.lVal);
        }
        if (result) {
          VariantInit(result);
          result->vt = VT_I4;
          result->lVal = LONG(userMode);
        }
        return S_OK;
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  });
}

// ---- IExchangeDataCommand ----

HRESULT iExchangeDataEdit::SetValue(DWORD what, const void *value, ULONG) {
  if (!value) return E_POINTER;
  // 5 sets the source term and 6 the target term; the value is read as a zero-terminated text and
  // its size is ignored. A concept is searched for only while none is open; otherwise just the
  // remembered term changes.
  if (what != 5 && what != 6) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    const Side side = what == 5 ? kSource : kTarget;
    terms[side] = static_cast<const WCHAR *>(value);
    if (conceptId == -1 && factory && !terms[side].empty()) {
      std::vector<LONG> ids;
      if (factory->FindConceptsByTerm(indexes[side].c_str(), terms[side].c_str(), ids) > 0) OpenConcept(ids.front());
    }
    return S_OK;
  });
}

HRESULT iExchangeDataEdit::GetValue(DWORD what, void *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (what != 1 && what != 4) return E_INVALIDARG;
  // The size is in bytes, at least 4 for a LONG on input and set to the bytes written on output.
  if (*size < sizeof(LONG)) return TYPE_E_BUFFERTOOSMALL;
  *static_cast<LONG *>(buffer) = 1;
  *size = sizeof(LONG);
  return S_OK;
}

HRESULT iExchangeDataEdit::GetObject(DWORD what, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (what != 1) return E_INVALIDARG;
  return QueryInterface(riid, out);
}

HRESULT iExchangeDataEdit::Execute(DWORD command, DWORD_PTR, DWORD_PTR) {
  if (command != 1) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    RefreshAll();
    return S_OK;
  });
}

// ---- the page ----

HRESULT iExchangeDataEdit::Apply() {
  // The result of the save is not passed on: the base page's Apply runs in either case, and a
  // failure shows in the status line.
  Guarded([&]() -> HRESULT {
    // A source term given while no concept is open is added as "F6" adds it.
    if (conceptId == -1 && factory && !terms[kSource].empty()) AddCommand(kSource, terms[kSource]);
    else SaveConcept();
    return S_OK;
  });
  return biPropertyPage::Apply();
}

HRESULT iExchangeDataEdit::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The page's host is asked first, then the owning source, and only then is a new object created.
  // An answer counts only if it is S_OK and also gives an object, so an empty success moves on to
  // the next.
  if (biPropertyPage::QueryHostInterface(riid, ppv) == S_OK && *ppv) return S_OK;
  if (owner && static_cast<IHostDepends *>(owner)->QueryHostInterface(riid, ppv) == S_OK && *ppv) return S_OK;
  return CreateSiblingObject(riid, ppv);
}

HRESULT iExchangeDataEdit::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // A key goes to the property grid of the pane that holds the focus.
    HWND focus = GetFocus();
    for (Side side : {kSource, kTarget}) {
      ITableEdit *grid = Pane(side).Grid();
      HWND window = nullptr;
      // The focus may be in the grid itself or in a child window such as an open cell editor; both
      // count as this grid.
      if (grid && grid->GetWindow(&window) == S_OK && window && (focus == window || IsChild(window, focus)))
        return grid->TranslateAccelerator(msg);
    }
    return biPropertyPage::TranslateAccelerator(msg);
  });
}

std::u16string iExchangeDataEdit::ComboText(Side side) const {
  std::u16string text;
  HWND combo = hwnd ? GetDlgItem(hwnd, side == kSource ? IDC_ED_SOURCE_TERMS : IDC_ED_TARGET_TERMS) : nullptr;
  // What the user typed is in the box and reaches terms only through a command. Without a box the
  // remembered term takes its place.
  if (combo) ReadWindowText(combo, text);
  else text = terms[side];
  return text;
}

void iExchangeDataEdit::UpdateCommandStates() {
  if (!hwnd || !IsWindow(hwnd)) return;
  const bool editable = Editable();
  SetDlgItemTextW(hwnd, IDC_ED_SOURCE_LABEL, indexes[kSource].c_str());
  SetDlgItemTextW(hwnd, IDC_ED_TARGET_LABEL, indexes[kTarget].c_str());
  for (Side side : {kSource, kTarget}) {
    // Adding and finding need an editable entry, or a text in the box while no concept is open.
    // Deleting needs the editable entry. A concept that is open but not editable therefore has all
    // three buttons disabled.
    const bool lookUp = editable || (conceptId == -1 && !ComboText(side).empty());
    const int add = side == kSource ? IDC_ED_SOURCE_ADD : IDC_ED_TARGET_ADD;
    const int find = side == kSource ? IDC_ED_SOURCE_FIND : IDC_ED_TARGET_FIND;
    const int remove = side == kSource ? IDC_ED_SOURCE_DELETE : IDC_ED_TARGET_DELETE;
    EnableWindow(GetDlgItem(hwnd, add), lookUp);
    EnableWindow(GetDlgItem(hwnd, find), lookUp);
    EnableWindow(GetDlgItem(hwnd, remove), editable);
  }
}

void iExchangeDataEdit::OnInitDialog() {
  InitPage();
  Guarded([&]() -> HRESULT {
    // The font of the term boxes and grids: the profile's, else the icon titles' a third larger.
    LOGFONTW description{};
    bool described = false;
    IProfileW *profile = nullptr;
    if (QueryHostProfile(Host(), &profile) == S_OK && profile) {
      described = profile->GetValue(2, &description, sizeof description) == S_OK;
      profile->Release();
    } else if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof description, &description, 0)) {
      // The height is scaled by 4/3 with its sign kept, so -12 becomes -16.
      description.lfHeight = MulDiv(description.lfHeight, 4, 3);
      described = true;
    }
    if (described) {
      if (font) DeleteObject(font);
      font = CreateFontIndirectW(&description);
    }
    SetButtonIcons();
    const struct {
      Side side;
      int place;
    } grids[] = {{kSource, IDC_ED_SOURCE_GRID}, {kTarget, IDC_ED_TARGET_GRID}};
    for (const auto &grid : grids) {
      HWND place = GetDlgItem(hwnd, grid.place);
      if (!place) continue;
      ITableEdit *control = nullptr;
      RECT rect{};
      ::GetWindowRect(place, &rect);
      // The placeholder's rectangle is in screen coordinates, while a child window is created in
      // those of its parent. The rectangle is mapped as two points, its top left and bottom right
      // corners.
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&rect), 2);
      if (QueryHostInterface(IID_ITableEdit, reinterpret_cast<void **>(&control)) == S_OK && control &&
          control->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, IDC_ED_GRID, hwnd, &rect) == S_OK) {
        HWND window = nullptr;
        if (control->GetWindow(&window) == S_OK && window) {
          // The grid takes the placeholder's position in the window order, and so in the tab
          // order. This has to happen before the placeholder is destroyed below.
          SetWindowPos(window, place, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
          AddResizeItem(window, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT | RESIZE_BOTTOM);
          Pane(grid.side).SetGridControl(control);
          if (font) SendMessageW(window, WM_SETFONT, WPARAM(font), TRUE);
        }
      }
      if (control) control->Release();
      DestroyWindow(place);
    }
    if (font)
      for (int id : {IDC_ED_SOURCE_TERMS, IDC_ED_TARGET_TERMS})
        SendDlgItemMessageW(hwnd, id, WM_SETFONT, WPARAM(font), TRUE);
    // The lists are filled only now because they need the grids set above to show the selected
    // term's table.
    RefreshAll();
    UpdateCommandStates();
    return S_OK;
  });
  pageFlags |= PPF_FILLED;
}

void iExchangeDataEdit::OnNcDestroy() {
  // Changes a pane made since the page opened are read back from the termbase.
  if (Changed()) Reload();
  // The page's own cleanup comes before the base class handles the end of the window.
  ClearResizeItems();
  biTermPage::OnNcDestroy();
}

void iExchangeDataEdit::OnTimer(WPARAM *wParam, LPARAM *lParam) {
  if (*wParam == ED_STATUS_TIMER) {
    ClearStatus();
    return;
  }
  biTermPage::OnTimer(wParam, lParam);
}

void iExchangeDataEdit::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  const UINT id = LOWORD(*wParam), code = HIWORD(*wParam);
  Guarded([&]() -> HRESULT {
    switch (id) {
      case IDC_ED_SOURCE_TERMS:
      case IDC_ED_TARGET_TERMS: {
        const Side side = id == IDC_ED_SOURCE_TERMS ? kSource : kTarget;
        // Typing can fill or empty the box, which decides whether adding and finding are possible
        // while no concept is open.
        if (code == CBN_EDITCHANGE) UpdateCommandStates();
        if (code == CBN_SELCHANGE) {
          HWND combo = reinterpret_cast<HWND>(*lParam);
          LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
          // The entry's item data is its row in the pane's list, as FillTermList stored it; its
          // position in the box may differ.
          LRESULT row = at >= 0 ? SendMessageW(combo, CB_GETITEMDATA, WPARAM(at), 0) : -1;
          CTermIDItems &items = Pane(side).Terms();
          if (row >= 0 && ULONG(row) < items.GetRowCount() && items.Row(ULONG(row)).Word) {
            terms[side] = items.Row(ULONG(row)).Word;
            Pane(side).SelectTerm(terms[side].c_str(), factory, document.Document());
          } else {
            Pane(side).ClearTable();
          }
        }
        return S_OK;
      }
      case IDC_ED_SOURCE_ADD:
      case IDC_ED_TARGET_ADD:
        if (code == BN_CLICKED) AddCommand(id == IDC_ED_SOURCE_ADD ? kSource : kTarget, ComboText(id == IDC_ED_SOURCE_ADD ? kSource : kTarget));
        return S_OK;
      case IDC_ED_SOURCE_DELETE:
      case IDC_ED_TARGET_DELETE:
        if (code == BN_CLICKED) {
          const Side side = id == IDC_ED_SOURCE_DELETE ? kSource : kTarget;
          DeleteTerm(side, ComboText(side));
        }
        return S_OK;
      case IDC_ED_SOURCE_FIND:
      case IDC_ED_TARGET_FIND:
        if (code == BN_CLICKED) {
          const Side side = id == IDC_ED_SOURCE_FIND ? kSource : kTarget;
          FindCommand(side, ComboText(side));
        }
        return S_OK;
      case IDC_ED_REFRESH:
        // The owner refreshes its data first, and the page reads again only if that succeeded.
        if (code == BN_CLICKED && owner &&
            static_cast<IExchangeDataCommand *>(owner)->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0) == S_OK)
          RefreshAll();
        return S_OK;
      case IDC_ED_NEW_TERM:
        if (code == BN_CLICKED) {
          terms[kSource].clear();
          terms[kTarget].clear();
          // The terms are cleared first and the concept is closed, so RefreshAll loads both lists
          // for no concept and has no old term to select.
          OpenConcept(-1);
          RefreshAll();
          UpdateCommandStates();
        }
        return S_OK;
      default:
        return S_OK;
    }
  });
  biTermPage::OnCommand(wParam, lParam);
}
