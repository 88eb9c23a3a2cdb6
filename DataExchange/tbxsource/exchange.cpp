// iExchangeTBX: connection, document, term table, values and commands of one TBX source.
#include "exchange.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "automation/dispargs.h"
#include "dialogs/filedialog.h"
#include "objects/profile.h"
#include "build.h"
#include "dataedit.h"
#include "language.h"
#include "lang/multilang.h"
#include "load.h"
#include "modobj.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"
#include "texts.h"
#include "windows/filehelpers.h"
#include <win32/shellapi.h>

namespace {

const WCHAR *const kFilterNames[] = {u"stf", u"ttf", u"spr", u"tpr", u"scs", u"tcs"};

// The six expressions of a connection in kind order.
const std::u16string &Expression(const CConnectTBX &c, int kind) {
  // Kinds run from 0 to 5 and follow TbxFilterKind in the calls to the filter factory. The default
  // arm answers kind 5, so a wider kind would silently read the last expression as well.
  // SetExpression must keep the same order.
  switch (kind) {
    case 0: return c.SourceTermFilter();
    case 1: return c.TargetTermFilter();
    case 2: return c.SourceProhibited();
    case 3: return c.TargetProhibited();
    case 4: return c.SourceCaseSensitive();
    default: return c.TargetCaseSensitive();
  }
}

// Passes on the setter's answer, which PullExpressions reads as nonzero when the stored text
// changed.
int SetExpression(CConnectTBX &c, int kind, const WCHAR *text) {
  switch (kind) {
    case 0: return c.SetSourceTermFilter(text);
    case 1: return c.SetTargetTermFilter(text);
    case 2: return c.SetSourceProhibited(text);
    case 3: return c.SetTargetProhibited(text);
    case 4: return c.SetSourceCaseSensitive(text);
    default: return c.SetTargetCaseSensitive(text);
  }
}

// A copy with room for length + 4 characters, zero-filled behind the text.
HRESULT CopyOut4(const WCHAR *text, IMalloc *allocator, WCHAR **out, ULONG *length) {
  // For "abc" n is 3: 7 characters (14 bytes) are allocated, 6 bytes copied and the last 8 bytes
  // cleared, and the reported length is 3. The outputs are written only after the allocation has
  // succeeded, and the caller frees the text with the same allocator.
  const size_t n = StrLenW(text);
  auto *copy = static_cast<WCHAR *>(allocator->Alloc(ULONG((n + 4) * sizeof(WCHAR))));
  if (!copy) return E_OUTOFMEMORY;
  if (n) std::memcpy(copy, text, n * sizeof(WCHAR));
  std::memset(copy + n, 0, 4 * sizeof(WCHAR));
  *out = copy;
  *length = ULONG(n);
  return S_OK;
}

// The first character counts when it is a space or above.
bool IsSet(const std::u16string &expression) { return !expression.empty() && expression[0] >= 32; }

}  // namespace

// ---- iRecordTBX ----

iRecordTBX::iRecordTBX(iDataTable *table, int row) { Bind(table, row); }

iRecordTBX::~iRecordTBX() {
  if (table) table->Release();
}

// IID_TbxRecordIdentity hands out the object itself rather than an interface, so code in this
// program can get back from an interface pointer to the iRecordTBX behind it.
HRESULT iRecordTBX::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordQV) || IsEqualGuid(riid, IID_IUnknown))
    *ppv = static_cast<IRecordQV *>(this);
  else if (IsEqualGuid(riid, IID_TbxRecordIdentity))
    *ppv = this;
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// Points the record at another row, so one object can serve many rows. The new table gets its
// reference before the old one loses its own; binding again to the same table therefore can't
// destroy it in between. The values are pointers to texts the table holds, which is why the record
// keeps a reference for as long as it has them.
void iRecordTBX::Bind(iDataTable *newTable, int newRow) {
  if (newTable) newTable->AddRef();
  if (table) table->Release();
  table = newTable;
  row = newRow;
  values.clear();
  if (table) table->GetRow(row, values);
}

// Answers from the values taken in Bind and doesn't go back to the table. The allocator is checked
// together with the field, so a null one gives E_INVALIDARG, while null outputs give E_POINTER.
HRESULT iRecordTBX::GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!text || !length) return E_POINTER;
  *text = nullptr;
  if (!allocator || field < 0 || size_t(field) >= values.size()) return E_INVALIDARG;
  return Guarded([&] { return CopyOut4(values[size_t(field)], allocator, text, length); });
}

// Records are read-only: a text is refused with E_NOTIMPL, and only a null one is reported as a
// bad pointer.
HRESULT iRecordTBX::SetValue(LONG, const WCHAR *text, ULONG) { return text ? E_NOTIMPL : E_POINTER; }

// ---- iRecordSetTBX ----

iRecordSetTBX::iRecordSetTBX(iDataTable *table, std::vector<int> rows) : table(table), rows(std::move(rows)) {
  if (table) table->AddRef();
}

// A client may still hold the current record, so it is emptied before the set gives up its own
// reference.
iRecordSetTBX::~iRecordSetTBX() {
  if (current) {
    current->Empty();
    current->Release();
  }
  if (table) table->Release();
}

HRESULT iRecordSetTBX::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordSetQV) || IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IRecordSetQV *>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

// Gives the record at the position without moving on. The same record object is bound to the next
// row as long as the set holds the only reference; if a client has kept it, a new one is made. The
// caller gets its own reference, separate from the one in current.
HRESULT iRecordSetTBX::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (position >= rows.size()) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    int row = rows[position];
    if (current && current->References() == 1) {
      current->Bind(table, row);
    } else {
      if (current) {
        current->Empty();  // a client's record no longer answers
        current->Release();
        current = nullptr;
      }
      current = new (std::nothrow) iRecordTBX(table, row);
      if (!current) return E_OUTOFMEMORY;
    }
    current->AddRef();
    *record = current;
    return S_OK;
  });
}

// The position moves only after S_OK. At the end, or after a failure, a repeated call therefore
// gives the same answer instead of skipping a row.
HRESULT iRecordSetTBX::GetNextRecord(IRecordQV **record) {
  HRESULT hr = GetRecord(record);
  if (hr == S_OK) ++position;
  return hr;
}

// ---- iExchangeTBX ----

MessageMap iExchangeTBX::map_{};
// Each entry joins a control id and a message to a handler. Source and target controls share one
// handler, which tells them apart by the id: 104, 106 and 107 are the source side, 111, 109 and
// 110 the target side. The window's own WM_DROPFILES uses id 0.
MessageMapEntry iExchangeTBX::entries_[9] = {
    MapEntry(MessageKey(102, WM_NOTIFY), &iExchangeTBX::OnFileEdit),
    MapEntry(MessageKey(103, WM_COMMAND), &iExchangeTBX::OnChooseFile),
    MapEntry(MessageKey(104, WM_COMMAND), &iExchangeTBX::OnExtraField),
    MapEntry(MessageKey(111, WM_COMMAND), &iExchangeTBX::OnExtraField),
    MapEntry(MessageKey(106, WM_NOTIFY), &iExchangeTBX::OnLanguage),
    MapEntry(MessageKey(109, WM_NOTIFY), &iExchangeTBX::OnLanguage),
    MapEntry(MessageKey(107, WM_NOTIFY), &iExchangeTBX::OnFieldType),
    MapEntry(MessageKey(110, WM_NOTIFY), &iExchangeTBX::OnFieldType),
    MapEntry(MessageKey(0, WM_DROPFILES), &iExchangeTBX::OnDropFiles),
};

iExchangeTBX::iExchangeTBX(IQVScriptFilterFactory *given) : biPropertyPage(u"TBX") {
  LinkMessageMap(map_, entries_);
  // The connector must exist before SetFilterFactory, which hands it to the factory as its host.
  connector = new CHostConn::iHostConnector(static_cast<IHostDepends *>(this));
  SetFilterFactory(given, false);
  // Set last, because SetFilterFactory reads it: until then a null factory leaves the expressions
  // alone, afterwards it would clear them.
  alive = true;
}

iExchangeTBX::~iExchangeTBX() {
  // With alive off, the SetFilterFactory call below detaches the factory without pulling
  // expressions, which would otherwise clear the edited ones and refresh the controls of an object
  // that is going away.
  alive = false;
  if (current) current->Release();
  if (editPage) editPage->ClearExchange();
  DropTable();
  if (document) document->Release();
  // The factory has to let go of its host before the connector is released at the end.
  SetFilterFactory(nullptr, false);
  hostLink = nullptr;
  ReleaseHostConnector(connector);
}

// The interfaces listed here share the AddRef at the end. The two base classes are asked last and
// add their own reference, so their answers return directly; letting them reach that AddRef would
// count the caller twice.
HRESULT iExchangeTBX::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordSetQV))
    *ppv = static_cast<IRecordSetQV *>(this);
  else if (IsEqualGuid(riid, IID_TbxExchangeIdentity))
    *ppv = this;
  else if (IsEqualGuid(riid, IID_IPreparePack))
    *ppv = static_cast<IPreparePack *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataInfo))
    *ppv = static_cast<IExchangeDataInfo *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataCommand))
    *ppv = static_cast<IExchangeDataCommand *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IQVScriptFilterNotify))
    *ppv = static_cast<IQVScriptFilterNotify *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    *ppv = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_ITableDataW))
    *ppv = static_cast<ITableDataW *>(this);
  else if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv)
    return S_OK;
  else
    return bDispatch::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

// The languages and the sort order describe the table being released, so they are dropped with it.
// Records and record sets hold their own references and go on working with the old table. A
// sortColumn of -1 makes the next FindRecord sort afresh.
void iExchangeTBX::DropTable() {
  if (table) table->Release();
  table = nullptr;
  languages.clear();
  sortOrder.clear();
  sortColumn = -1;
}

// Derives the two flags from the edited field types: a side counts as having an extra field
// exactly when its field type isn't empty.
void iExchangeTBX::RecomputeExtras() {
  flags &= ~DWORD(kSourceExtra | kTargetExtra);
  if (!edited.SourceFieldType().empty()) flags |= kSourceExtra;
  if (!edited.TargetFieldType().empty()) flags |= kTargetExtra;
}

// Makes c the loaded connection and builds its term table. If c equals what is already loaded, the
// table stays and only the edited copy and its flags follow. Otherwise the old table goes first,
// so a missing file leaves no table and kLoaded off. The argument must not be the edited member
// itself, which is written here while c is still being read; callers pass a copy.
HRESULT iExchangeTBX::Load(const CConnectTBX &c) {
  if ((flags & kLoaded) && c.Equals(loaded)) {
    edited = c;
    RecomputeExtras();
    return S_OK;
  }
  flags &= ~DWORD(kLoaded);
  DropTable();
  if (!FileExists(c.GetFileName())) return TBX_FILE_MISSING;
  edited = c;
  if (LoadDocument(c.GetFileName()) == S_OK) {
    bool wanted = false;
    // Only the term filters and prohibited expressions (kinds 0 to 3) cause a factory to be made.
    // The case expressions alone don't, but they are pushed along with the others when a factory
    // is there.
    for (int k = 0; k < 4; ++k) wanted = wanted || IsSet(Expression(c, k));
    if (wanted) EnsureFilterFactory();
    IQVXmlNode *root = nullptr;
    if (SUCCEEDED(document->GetRoot(&root)) && root) {
      DWORD mode = c.GetOptions() | TBX_MODE_PROPERTIES;
      if (!c.SourceFieldType().empty() || !c.TargetFieldType().empty()) mode |= TBX_MODE_PROPERTIES | TBX_MODE_CHOSEN;
      CWalkBuildArray *walker = nullptr;
      if (factory) {
        // PushExpressions reads the edited connection, not c, so it relies on the assignment made
        // above. It has to run before the walk, so that the factory holds this connection's
        // expressions while terms are being filtered.
        PushExpressions();
        walker = new CWalkBuildArrayFilter(factory, mode, c.SourceLanguage().c_str(), c.SourceFieldType().c_str(),
                                           c.TargetLanguage().c_str(), c.TargetFieldType().c_str());
      } else {
        walker = new CWalkBuildArray(mode, c.SourceLanguage().c_str(), c.SourceFieldType().c_str(),
                                     c.TargetLanguage().c_str(), c.TargetFieldType().c_str());
      }
      walker->Walk(root, TBX_DOCUMENT);
      // DropTable has set table to null, so the result overwrites no reference. The walker can be
      // released straight after it.
      walker->GetResult(&table, &languages);
      walker->Release();
      root->Release();
    }
  }
  // The flags start again from nothing, so the extra-field bits are recomputed. The notification
  // comes last because it formats the loaded connection.
  flags = 0;
  loaded = c;
  flags |= kLoaded;
  RecomputeExtras();
  NotifyConnection();
  return S_OK;
}

// Keeps the parsed document for its path, so a connection that differs only in languages or
// filters builds a new table without parsing the file again. The path is remembered even when
// loading fails, but the shortcut also asks for a document, so the next call tries again.
HRESULT iExchangeTBX::LoadDocument(const WCHAR *path) {
  std::u16string wanted = path ? path : u"";
  if (!documentPath.empty() && documentPath == wanted && document) return S_OK;
  if (document) document->Release();
  document = nullptr;
  documentPath = wanted;
  // The hr of E_FAIL stands for both a file that can't be opened and a content that gives no
  // document. The stream is released in either case.
  auto *stream = new iStreamFile(nullptr, false);
  HRESULT hr = E_FAIL;
  // Open answers 0 when the file is open and 1 when not.
  if (stream->Open(wanted.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0) {
    IQVXmlDocument *made = nullptr;
    if (LoadTbxDocument(stream, 0, &made, nullptr) == S_OK && made) {
      document = made;
      hr = S_OK;
    }
  }
  stream->Release();
  return hr;
}

// Checks that the edited file exists even when a document is already held, and loads one only if
// there is none. The caller gets a reference of its own and must release it.
HRESULT iExchangeTBX::GetDocument(IQVXmlDocument **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!FileExists(edited.GetFileName())) return TBX_FILE_MISSING;
  if (!document) {
    HRESULT hr = LoadDocument(edited.GetFileName());
    if (FAILED(hr)) return hr;
    if (!document) return E_FAIL;
  }
  document->AddRef();
  *out = document;
  return S_OK;
}

// The returned document carries a reference the caller must release; null stands for every failure
// of GetDocument.
IQVXmlDocument *iExchangeTBX::Document() {
  IQVXmlDocument *doc = nullptr;
  if (GetDocument(&doc) != S_OK) return nullptr;
  return doc;
}

// A name set in the descriptor, by SetValue or by a script, goes before the language of the edited
// connection. Side 0 is the source and any other value the target.
std::u16string iExchangeTBX::SideLanguage(int side) const {
  const LANGUAGE_DESCRIPTOR &descriptor = side == 0 ? sourceDescriptor : targetDescriptor;
  if (!descriptor.name.empty()) return descriptor.name;
  return side == 0 ? edited.SourceLanguage() : edited.TargetLanguage();
}

HRESULT iExchangeTBX::SaveDocument(IQVXmlDocument *doc) {
  if (!doc) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The file the document was read from; the edited file part may name another one.
    const std::u16string &path = documentPath.empty() ? std::u16string(edited.GetFileName()) : documentPath;
    // The path is empty only when no document path has been recorded and the edited connection
    // names no file either.
    if (path.empty()) return E_FAIL;
    return SaveXmlDocumentToFile(doc, path.c_str());
  });
}

// Tells the host about the loaded connection, not the edited one, and only if the host offers
// IDataSourceNotify. The text is a local copy, so the host can use the pointer only during the
// call.
void iExchangeTBX::NotifyConnection() {
  if (!hostLink) return;
  IDataSourceNotify *notify = nullptr;
  if (SUCCEEDED(hostLink->QueryInterface(IID_IDataSourceNotify, reinterpret_cast<void **>(&notify))) && notify) {
    std::u16string text = loaded.Format();
    notify->ConnectionChanged(static_cast<IExchangeDataInfo *>(this), text.c_str(), ULONG(text.size()));
    notify->Release();
  }
}

void iExchangeTBX::PushExpressions() {
  if (!factory) return;
  for (int k = 0; k < 6; ++k) {
    const std::u16string &text = Expression(edited, k);
    factory->SetExpression(TbxFilterKind(k), text.c_str(), LONG(text.size()));
  }
}

// Replaces the factory and ties it to this object through the connector. With push the new factory
// receives the edited expressions; without it the edited ones are taken from the factory. Once the
// object is alive, setting null without push empties all six, as PullExpressions then finds no
// factory to ask.
void iExchangeTBX::SetFilterFactory(IQVScriptFilterFactory *given, bool push) {
  if (factory) {
    IHostDepends *depends = nullptr;
    if (SUCCEEDED(factory->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
      // The old factory may live on with other owners, so it is cut off from this host before the
      // reference is given up.
      depends->SetHost(nullptr);
      depends->Release();
    }
    factory->Release();
  }
  factory = given;
  if (factory) {
    factory->AddRef();
    IHostDepends *depends = nullptr;
    if (SUCCEEDED(factory->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
      depends->SetHost(connector);
      depends->Release();
    }
  }
  if (push && factory)
    PushExpressions();
  else if (!push && alive)
    PullExpressions();
  else if (!push && factory)  // in the constructor: take the factory's expressions
    PullExpressions();
}

// Makes the factory on first need. It is set with push, so the expressions already edited go into
// it; a pull would overwrite them with those of the new factory. SetFilterFactory takes its own
// reference, hence the release of the one from creation.
HRESULT iExchangeTBX::EnsureFilterFactory() {
  if (!factory) {
    IQVScriptFilterFactory *made = nullptr;
    if (SUCCEEDED(CreateModuleObject(IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&made))) && made) {
      SetFilterFactory(made, true);
      made->Release();
    }
  }
  return factory ? S_OK : E_FAIL;
}

// Copies the six expressions from the factory into the edited connection. An expression that can't
// be read, or a missing factory, counts as empty. Nothing is loaded here; the controls are
// refreshed if at least one text changed.
void iExchangeTBX::PullExpressions() {
  bool changed = false;
  for (int k = 0; k < 6; ++k) {
    std::u16string text;
    if (factory) {
      ULONG count = 0;
      // The first call passes no buffer and only learns the size. With a count of 5 the buffer
      // gets 6 zeroed characters and the second call is told 5; at most 5 are taken, and zeros at
      // the end are cut in case the count included a terminator.
      if (factory->GetExpression(TbxFilterKind(k), nullptr, &count) == TYPE_E_BUFFERTOOSMALL && count) {
        std::vector<WCHAR> buffer(count + 1, 0);
        ULONG room = count;
        if (SUCCEEDED(factory->GetExpression(TbxFilterKind(k), buffer.data(), &room)))
          text.assign(buffer.data(), std::min<size_t>(room, count));
        while (!text.empty() && text.back() == 0) text.pop_back();
      }
    }
    // SetExpression stands first in the condition on purpose: with changed in front, the
    // short-circuit would skip the remaining expressions after the first change.
    changed = SetExpression(edited, k, text.c_str()) != 0 || changed;
  }
  if (changed) RefreshControls();
}

// Keeps a list of row numbers in the column's text order; the rows themselves don't move, so row
// numbers held elsewhere stay valid. The last sorted column is remembered and not sorted twice. A
// column outside the table clears the order.
void iExchangeTBX::SortByColumn(int column) {
  if (column == sortColumn) return;
  if (table && column >= 0 && column < table->ColumnCount()) {
    table->SortRows(column, sortOrder);
    sortColumn = column;
  } else {
    sortOrder.clear();
    sortColumn = -1;
  }
}

// ---- IRecordSetQV ----

HRESULT iExchangeTBX::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  if (!table) return E_FAIL;
  if (field < 0 || field >= table->ColumnCount()) return E_INVALIDARG;
  return Guarded([&] { return CopyOut4(table->GetColumnName(int(field)), allocator, text, length); });
}

// Finds the rows whose cell equals the text by binary search in the sort order. If rows 0, 1 and 2
// hold "b", "a" and "b", the order is 1, 0, 2; for "b" the range starts at the second entry and
// ends behind the third, giving rows 0 and 2. This needs SortRows to order texts just as the
// comparison of string views does, by code units.
HRESULT iExchangeTBX::FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                                 IRecordSetQV **records) {
  if (!records) return E_POINTER;
  *records = nullptr;
  if (!table) return E_FAIL;
  if (field < 0 || field >= table->ColumnCount()) return E_INVALIDARG;
  if (!text || !match) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    if (int(field) != sortColumn) SortByColumn(int(field));
    const std::u16string_view wanted(text);
    auto cell = [&](int row) { return std::u16string_view(table->GetCell(int(field), row)); };
    auto lower = std::lower_bound(sortOrder.begin(), sortOrder.end(), wanted,
                                  [&](int row, std::u16string_view t) { return cell(row) < t; });
    if (lower == sortOrder.end() || cell(*lower) != wanted) return S_FALSE;
    auto upper = std::upper_bound(lower, sortOrder.end(), wanted,
                                  [&](std::u16string_view t, int row) { return t < cell(row); });
    std::vector<int> taken;
    for (auto at = lower; at != upper; ++at) {
      // A nonzero answer from the callback ends the collection: rows taken before it are kept, and
      // later equal rows aren't offered at all.
      if (match(table->GetCell(int(field), *at), text, user)) break;
      taken.push_back(*at);
    }
    if (taken.empty()) return S_FALSE;
    // The set takes its own table reference, so it stays usable after another connection has been
    // loaded.
    auto *found = new (std::nothrow) iRecordSetTBX(table, std::move(taken));
    if (!found) return E_OUTOFMEMORY;
    *records = found;
    return S_OK;
  });
}

// Makes a separate record with row -1, which is no row of the table, and leaves the current record
// untouched. Its first reference goes to the caller.
HRESULT iExchangeTBX::NewRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (!table) return E_FAIL;
  auto *made = new (std::nothrow) iRecordTBX(table, -1);
  if (!made) return E_OUTOFMEMORY;
  *record = made;
  return S_OK;
}

// The term table can't be changed through records, so adding ends in E_NOTIMPL; without a table it
// is E_FAIL.
HRESULT iExchangeTBX::AddRecord(IRecordQV *record) {
  if (!record) return E_INVALIDARG;
  return table ? E_NOTIMPL : E_FAIL;
}

HRESULT iExchangeTBX::UpdateRecord(IRecordQV *record) { return record ? E_NOTIMPL : E_INVALIDARG; }

HRESULT iExchangeTBX::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = table ? ULONG(table->RowCount()) : 0;
  return S_OK;
}

// The position is stored even when it lies outside the table. S_FALSE reports that, and GetRecord
// then fails until a valid position is set.
HRESULT iExchangeTBX::MoveTo(ULONG at) {
  position = at;
  return table && at < ULONG(table->RowCount()) ? S_OK : S_FALSE;
}

HRESULT iExchangeTBX::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (!table || position >= ULONG(table->RowCount())) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    // Same reuse as in the record set: the object is bound to the new row only while no client
    // holds it.
    if (current && current->References() == 1) {
      current->Bind(table, int(position));
    } else {
      if (current) current->Release();  // a client's record keeps its values
      current = new (std::nothrow) iRecordTBX(table, int(position));
      if (!current) return E_OUTOFMEMORY;
    }
    current->AddRef();
    *record = current;
    return S_OK;
  });
}

// ---- IPreparePack ----

HRESULT iExchangeTBX::GetFileName(ULONG index, WCHAR *buffer, ULONG *count) {
  if (index != 0) return E_INVALIDARG;
  if (!buffer || !count) return E_POINTER;
  std::u16string_view file(edited.GetFileName());
  // The count comes in as room in characters and must include the terminator: a name of 10
  // characters needs at least 11. It goes out as the length without the terminator, and isn't
  // changed when the buffer is too small.
  if (file.size() >= *count) return TYPE_E_BUFFERTOOSMALL;
  std::copy(file.begin(), file.end(), buffer);
  buffer[file.size()] = 0;
  *count = ULONG(file.size());
  return S_OK;
}

HRESULT iExchangeTBX::SetFileName(ULONG index, const WCHAR *path) {
  if (index != 0 || !path) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    edited.SetFileName(path);
    // The whole edited connection goes through its text form, so languages, field types and
    // filters travel with the new name into SetConnection, which loads it.
    std::u16string text = edited.Format();
    SetConnection(text.c_str());
    return S_OK;
  });
}

// ---- IExchangeDataInfo ----

HRESULT iExchangeTBX::GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  // Gives the edited connection, which may hold changes that haven't been loaded yet.
  return Guarded([&]() -> HRESULT {
    std::u16string formatted = edited.Format();
    int n = 0;
    HRESULT hr = AllocStringCopy(text, &n, allocator, formatted.c_str(), int(formatted.size()));
    *length = SUCCEEDED(hr) ? ULONG(n) : 0;
    return hr;
  });
}

// A null or empty text is accepted and changes nothing. Otherwise the answer is that of Load, but
// the controls are refreshed and the page is marked dirty whatever it was.
HRESULT iExchangeTBX::SetConnection(const WCHAR *text) {
  if (!text || !*text) return S_OK;
  return Guarded([&]() -> HRESULT {
    CConnectTBX c;
    c.Parse(text);
    HRESULT hr = Load(c);
    RefreshControls();
    if (pageSite) pageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
    return hr;
  });
}

// ---- ITableDataW ----

HRESULT iExchangeTBX::GetSize(int *columns, int *rows) {
  if (!columns || !rows) return E_POINTER;
  if (!table) return E_FAIL;
  *columns = table->ColumnCount();
  *rows = table->RowCount();
  return S_OK;
}

// Gives an empty text instead of null. The pointer belongs to the table, so the caller must
// neither free it nor keep it past the next load.
const WCHAR *iExchangeTBX::GetText(int column, int row) {
  if (!table) return u"";
  const WCHAR *cell = table->GetCell(column, row);
  return cell ? cell : u"";
}

HRESULT iExchangeTBX::GetCellFlags(int, int, int *cellFlags) {
  if (cellFlags) *cellFlags = 0;
  return S_OK;
}

const WCHAR *iExchangeTBX::GetColumnTitle(int column) {
  if (!table) return u"";
  const WCHAR *name = table->GetColumnName(column);
  return name ? name : u"";
}

// ---- IExchangeDataCommand ----

HRESULT iExchangeTBX::SetValue(DWORD code, const void *data, ULONG size) {
  if (!data) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    switch (code) {
      case 11:
      case 12: {
        if (size < 4) return E_INVALIDARG;
        LONG value = 0;
        // Copied byte by byte because the caller's data needn't be aligned for a LONG.
        std::memcpy(&value, data, 4);
        (code == 11 ? sourceDescriptor : targetDescriptor).locale = LCID(value);
        return S_OK;
      }
      case 15:
      case 16: {
        // The size is in bytes and may include a terminator: 12 bytes holding "de-DE" and a zero
        // give 6 characters, and 5 after the trim.
        std::u16string text(static_cast<const WCHAR *>(data), size / 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        (code == 15 ? sourceDescriptor : targetDescriptor).name = text;
        return S_OK;
      }
      default: return E_INVALIDARG;
    }
  });
}

// Sizes are in bytes. The buffer must have room for the terminator, but the size reported back
// leaves it out: "true" needs 10 bytes and reports 8. The size must not be null; GetValue has
// checked it.
HRESULT iExchangeTBX::GetTextValue(const std::u16string &text, void *buffer, ULONG *size) {
  ULONG needed = ULONG((text.size() + 1) * 2);
  if (!buffer || *size < needed) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, text.c_str(), needed);
  *size = ULONG(text.size() * 2);
  return S_OK;
}

// The column whose name equals the language exactly, or -1. The table must exist, which GetValue
// checks first.
int iExchangeTBX::LoadedColumn(const std::u16string &language) {
  for (int i = 0; i < table->ColumnCount(); ++i)
    if (language == table->GetColumnName(i)) return i;
  return -1;
}

// Texts return directly through GetTextValue; numbers leave the switch and are written as 4 bytes
// below. Codes 15 and 16 answer the languages of the loaded connection, not the descriptor names
// that SetValue stores under the same codes.
HRESULT iExchangeTBX::GetValue(DWORD code, void *buffer, ULONG *size) {
  if (!size) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    LONG number = 0;
    switch (code) {
      case 1: case 4: case 18: case 19: case 20: number = 1; break;
      case 25: number = 0; break;
      case 13:
      case 14:
        if (!table) return E_INVALIDARG;
        number = LoadedColumn(code == 13 ? loaded.SourceLanguage() : loaded.TargetLanguage());
        break;
      case 15: return GetTextValue(loaded.SourceLanguage(), buffer, size);
      case 16: return GetTextValue(loaded.TargetLanguage(), buffer, size);
      case 21: return GetTextValue(u"SourceProhibited", buffer, size);
      case 22: return GetTextValue(u"TargetProhibited", buffer, size);
      case 23: case 24: case 28: case 29: return GetTextValue(u"true", buffer, size);
      case 26: return GetTextValue(u"SourceCase", buffer, size);
      case 27: return GetTextValue(u"TargetCase", buffer, size);
      default: return E_INVALIDARG;
    }
    if (!buffer || *size < 4) return TYPE_E_BUFFERTOOSMALL;
    std::memcpy(buffer, &number, 4);
    *size = 4;
    return S_OK;
  });
}

// Kind 1 gives the data edit page, offering the one already known to CreateDataEditPage and
// remembering the page that comes back. Kinds 18 to 20 give a new property enumerator, for 19 and
// 20 with the names of the source and target descriptor language. Without a table the enumerator
// is still returned, with no names added.
HRESULT iExchangeTBX::GetObject(DWORD kind, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    if (kind == 1) {
      iExchangeTBXDataEdit *page = nullptr;
      HRESULT hr = iExchangeTBXDataEdit::CreateDataEditPage(this, editPage, &page);
      if (FAILED(hr)) return hr;
      editPage = page;
      return page->QueryInterface(riid, out);
    }
    if (kind < 18 || kind > 20) return E_INVALIDARG;
    if (!IsEqualGuid(riid, IID_IPropertyENUM)) return E_NOINTERFACE;
    auto *made = new (std::nothrow) iTBXPropertyENUM(kind == 18 ? static_cast<ITbxExchange *>(this) : nullptr);
    if (!made) return E_OUTOFMEMORY;
    if (table) {
      const WCHAR *language = kind == 18 ? u"" : kind == 19 ? sourceDescriptor.name.c_str()
                                                            : targetDescriptor.name.c_str();
      made->AddNamesOf(table, language);
    }
    *out = static_cast<IPropertyENUM *>(made);
    return S_OK;
  });
}

HRESULT iExchangeTBX::Execute(DWORD command, DWORD_PTR, DWORD_PTR) {
  if (command != 1) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // Load writes the edited connection, so it gets a copy to read from.
    CConnectTBX copy = edited;
    return Load(copy);
  });
}

// Pulls all six expressions whatever the GUID says. The table isn't rebuilt here; the changed
// connection takes effect at the next load.
HRESULT iExchangeTBX::FilterChanged(REFGUID) {
  return Guarded([&]() -> HRESULT {
    PullExpressions();
    return S_OK;
  });
}

// The filter factory is the next node behind this one, and asking for it creates the factory if
// there is none.
HRESULT iExchangeTBX::GetNext(INode **node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  return Guarded([&]() -> HRESULT {
    if (FAILED(EnsureFilterFactory())) return E_FAIL;
    return factory->QueryInterface(IID_INode, reinterpret_cast<void **>(node));
  });
}

// Answers the filter dispatch itself, with a new object for each request built on the table and
// edited languages of that moment. Other interfaces go on to the base class.
HRESULT iExchangeTBX::QueryHostInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IQVScriptFilterDispatch)) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return Guarded([&]() -> HRESULT {
      auto *external = new (std::nothrow) iFilterExternal(table, static_cast<IRecordSetQV *>(this),
                                                          edited.SourceLanguage().c_str(),
                                                          edited.TargetLanguage().c_str());
      if (!external) return E_OUTOFMEMORY;
      *ppv = external->AsFilterDispatch();
      return S_OK;
    });
  }
  return biPropertyPage::QueryHostInterface(riid, ppv);
}

// A side passes if the table has a column for either its loaded or its edited language, so a
// changed choice doesn't fail as long as the loaded one is present. FindColumn is told not to
// create columns. E_FAIL means nothing is loaded, S_FALSE that a side has no column.
HRESULT iExchangeTBX::Validate() {
  if (!(flags & kLoaded) || !table) return E_FAIL;
  auto names = [&](const std::u16string &a, const std::u16string &b) {
    return table->FindColumn(a.c_str(), false) >= 0 || table->FindColumn(b.c_str(), false) >= 0;
  };
  if (!names(loaded.SourceLanguage(), edited.SourceLanguage())) return S_FALSE;
  if (!names(loaded.TargetLanguage(), edited.TargetLanguage())) return S_FALSE;
  return S_OK;
}

// ---- scripting: Edit, SourceLanguage, TargetLanguage ----

HRESULT iExchangeTBX::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iExchangeTBX::InvokeEx(DISPID id, LCID lcid, WORD wFlags, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *excep, IServiceProvider *caller) {
  // Members 0 to 2 are handled here; other ids belong to the base class.
  int member = IndexFromDispId(id);
  if (member < 0 || member > 2) return bDispatch::InvokeEx(id, lcid, wFlags, params, result, excep, caller);
  return Guarded([&] { return Invoke(member, wFlags, params, result); });
}

// Member 0 gives the edit page, or VT_NULL if there is none. Its reference moves into the result,
// and is released when the caller wants no result. Members 1 and 2 read the source and target
// language, after setting it if an argument is given.
HRESULT iExchangeTBX::Invoke(int member, WORD, DISPPARAMS *params, VARIANT *result) {
  if (result) VariantInit(result);
  if (member == 0) {
    IDispatch *edit = nullptr;
    if (SUCCEEDED(GetObject(1, IID_IDispatch, reinterpret_cast<void **>(&edit))) && edit) {
      if (result) {
        result->vt = VT_DISPATCH;
        result->pdispVal = edit;
      } else {
        edit->Release();
      }
    } else if (result) {
      result->vt = VT_NULL;
    }
    return S_OK;
  }
  LANGUAGE_DESCRIPTOR &descriptor = member == 1 ? sourceDescriptor : targetDescriptor;
  // An argument alone decides that this is a write; the invoke flags aren't looked at. A value
  // that can't be turned into a string leaves the language as it was.
  if (params && params->cArgs > 0) {
    VARIANT text;
    VariantInit(&text);
    if (SUCCEEDED(VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR))) {
      // The name goes into both the descriptor and the edited connection, so SideLanguage and the
      // next load agree. Nothing is loaded at this point.
      descriptor.name = text.bstrVal ? text.bstrVal : u"";
      if (member == 1)
        edited.SetSourceLanguage(descriptor.name.c_str());
      else
        edited.SetTargetLanguage(descriptor.name.c_str());
    }
    VariantClear(&text);
  }
  if (result) {
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(descriptor.name.c_str());
    if (!result->bstrVal) {
      // The type is reset so the caller doesn't take a null pointer for a valid string.
      result->vt = VT_EMPTY;
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

// ---- the connection page ----

const DLGTEMPLATE *iExchangeTBX::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = TbxTexts().LoadDialogTemplate(IDD_TBX_CONNECTION_PAGE, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iExchangeTBX::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  if (!dialogTemplate || !CreateFromTemplate(dialogTemplate, size, parent)) return false;
  for (int id : {102, 106, 107, 109, 110})
    if (HWND control = GetDlgItem(hwnd, id)) AddResizeItem(control, 1 | 2 | 4);
  if (HWND button = GetDlgItem(hwnd, 103)) AddResizeItem(button, 2 | 4);
  // The controls can be filled only now; earlier refreshes, such as those from SetConnection
  // before the page was shown, return without a window.
  RefreshControls();
  return true;
}

int iExchangeTBX::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, TbxText(IDS_TBX_NAME), capacity);
}

int iExchangeTBX::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// Writes the file name and the two extra-field boxes. A field type list can be used only while its
// box is checked.
void iExchangeTBX::FillControls(HWND window) {
  if (!window) return;
  SetDlgItemTextW(window, 102, edited.GetFileName());
  CheckDlgButton(window, 104, (flags & kSourceExtra) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, 111, (flags & kTargetExtra) ? BST_CHECKED : BST_UNCHECKED);
  if (HWND box = GetDlgItem(window, 107)) EnableWindow(box, (flags & kSourceExtra) != 0);
  if (HWND box = GetDlgItem(window, 110)) EnableWindow(box, (flags & kTargetExtra) != 0);
}

// Takes the file name and the two check boxes into the edited state. The languages and field types
// aren't read here, as their own handlers store them. The buffer includes the terminator, so a
// path is cut after 1279 characters.
void iExchangeTBX::ReadControls(HWND window) {
  if (!window) return;
  WCHAR path[1280] = {};
  GetDlgItemTextW(window, 102, path, 1280);
  edited.SetFileName(path);
  flags = IsDlgButtonChecked(window, 104) == BST_CHECKED ? flags | kSourceExtra : flags & ~DWORD(kSourceExtra);
  flags = IsDlgButtonChecked(window, 111) == BST_CHECKED ? flags | kTargetExtra : flags & ~DWORD(kTargetExtra);
}

// Redrawing is off during the refill to avoid flicker. The selection uses the index in texts, so
// it needs a box that keeps the order of insertion. CB_SETCURSEL sends no selection notification,
// so filling a list doesn't set off OnLanguage or OnFieldType.
void iExchangeTBX::FillCombo(int id, const std::vector<const WCHAR *> &texts, const std::u16string &selection) {
  HWND box = GetDlgItem(hwnd, id);
  if (!box) return;
  SendMessageW(box, WM_SETREDRAW, FALSE, 0);
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < texts.size(); ++i) {
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
    if (!selection.empty() && selection == texts[i]) SendMessageW(box, CB_SETCURSEL, WPARAM(i), 0);
  }
  SendMessageW(box, WM_SETREDRAW, TRUE, 0);
}

// The field types of a language are the properties whose first text equals it. The pointers belong
// to the table and are good only until it is dropped.
std::vector<const WCHAR *> iExchangeTBX::FieldTypes(const std::u16string &language) const {
  std::vector<const WCHAR *> texts;
  if (!table) return texts;
  std::vector<int> indexes;
  table->FindProperties(language.c_str(), indexes);
  for (int i : indexes) texts.push_back(table->GetPropertyValue(i));
  return texts;
}

// Empty when nothing is selected. CB_GETLBTEXT also writes a terminator, so a text of 4 characters
// gets room for 5 and is then cut back to 4.
std::u16string iExchangeTBX::ComboSelection(int id) const {
  HWND box = GetDlgItem(hwnd, id);
  if (!box) return {};
  LRESULT at = SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (at < 0) return {};
  LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, WPARAM(at), 0);
  if (length < 0) return {};
  std::u16string text(size_t(length) + 1, u'\0');
  SendMessageW(box, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(length));
  return text;
}

// Field type lists are filled only for sides with an extra field; OnExtraField fills the others
// when their box gets checked.
void iExchangeTBX::RefreshControls() {
  if (!hwnd || !IsWindow(hwnd)) return;
  FillCombo(106, languages, edited.SourceLanguage());
  FillCombo(109, languages, edited.TargetLanguage());
  if (flags & kSourceExtra) FillCombo(107, FieldTypes(edited.SourceLanguage()), edited.SourceFieldType());
  if (flags & kTargetExtra) FillCombo(110, FieldTypes(edited.TargetLanguage()), edited.TargetFieldType());
  FillControls(hwnd);
}

// Control notifications arrive as WM_NOTIFY records (the class library's command routing).
namespace {
// The handler gets a pointer to the message's lParam, which in turn holds the address of the
// NMHDR; either may be null, and the code is then 0.
UINT NotifyCode(LPARAM *lParam) { return lParam && *lParam ? reinterpret_cast<NMHDR *>(*lParam)->code : 0; }
UINT NotifyId(LPARAM *lParam) { return lParam && *lParam ? UINT(reinterpret_cast<NMHDR *>(*lParam)->idFrom) : 0; }
}  // namespace

void iExchangeTBX::OnFileEdit(WPARAM *, LPARAM *lParam) {
  if (NotifyCode(lParam) != EN_CHANGE) return;
  Guarded([&]() -> HRESULT {
    ReadControls(hwnd);
    // This runs on each change while a path is being typed, so only a name that exists as a file
    // leads to a load.
    if (FileExists(edited.GetFileName())) ApplyConnection(edited);
    return S_OK;
  });
}

void iExchangeTBX::OnChooseFile(WPARAM *wParam, LPARAM *) {
  if (HIWORD(*wParam) != BN_CLICKED) return;
  Guarded([&]() -> HRESULT {
    // Picks up what is typed in the page first, so the dialog starts from the current name and a
    // cancel loses nothing.
    ReadControls(hwnd);
    CFileOpen dialog(host);
    dialog.SetOwner(hwnd);
    IProfileW *profile = nullptr;
    if (host && SUCCEEDED(QueryHostProfile(host, &profile)) && profile) {
      std::u16string folder = ReadProfilePath(profile, u"WordLists", 1024);
      profile->Release();
      if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
    }
    dialog.SetFilter(TbxText(IDS_TBX_FILE_FILTER));
    if (*edited.GetFileName()) dialog.SetInitialPath(edited.GetFileName());
    if (dialog.DoModal() != 1) return S_FALSE;
    std::u16string chosen = dialog.GetSelectedFile(0);
    // Choosing the same file again changes nothing and doesn't mark the page dirty.
    if (chosen.empty() || chosen == edited.GetFileName()) return S_FALSE;
    edited.SetFileName(chosen.c_str());
    FillControls(hwnd);
    ApplyConnection(edited);
    return S_OK;
  });
}

void iExchangeTBX::OnExtraField(WPARAM *wParam, LPARAM *) {
  if (HIWORD(*wParam) != BN_CLICKED) return;
  const bool target = LOWORD(*wParam) == 111;
  Guarded([&]() -> HRESULT {
    // The clicked box has already changed its state, so after this the flag tells the new one: set
    // means the list must be filled, clear means the side's field type is dropped. No load follows
    // here; Apply or the next applied change brings it in.
    ReadControls(hwnd);
    if (flags & (target ? kTargetExtra : kSourceExtra)) {
      if (target)
        FillCombo(110, FieldTypes(edited.TargetLanguage()), edited.TargetFieldType());
      else
        FillCombo(107, FieldTypes(edited.SourceLanguage()), edited.SourceFieldType());
    } else if (target) {
      edited.SetTargetFieldType(u"");
    } else {
      edited.SetSourceFieldType(u"");
    }
    FillControls(hwnd);
    return S_OK;
  });
}

void iExchangeTBX::OnLanguage(WPARAM *, LPARAM *lParam) {
  if (NotifyCode(lParam) != CBN_SELENDOK) return;
  const bool target = NotifyId(lParam) == 109;
  Guarded([&]() -> HRESULT {
    std::u16string chosen = ComboSelection(target ? 109 : 106);
    int changed = target ? edited.SetTargetLanguage(chosen.c_str()) : edited.SetSourceLanguage(chosen.c_str());
    // The load comes before the list is filled, because the field types are read from the table
    // and the load replaces it.
    if (changed) ApplyConnection(edited);
    FillCombo(target ? 110 : 107, FieldTypes(target ? edited.TargetLanguage() : edited.SourceLanguage()), u"");
    return S_OK;
  });
}

void iExchangeTBX::OnFieldType(WPARAM *, LPARAM *lParam) {
  if (NotifyCode(lParam) != CBN_SELENDOK) return;
  const bool target = NotifyId(lParam) == 110;
  Guarded([&]() -> HRESULT {
    std::u16string chosen = ComboSelection(target ? 110 : 107);
    int changed = target ? edited.SetTargetFieldType(chosen.c_str()) : edited.SetSourceFieldType(chosen.c_str());
    if (changed) ApplyConnection(edited);
    return S_OK;
  });
}

void iExchangeTBX::OnDropFiles(WPARAM *wParam, LPARAM *) {
  Guarded([&]() -> HRESULT {
    WCHAR path[1281] = {};
    // Only the first dropped file is used. The buffer holds 1280 characters and the terminator.
    if (DragQueryFileW(reinterpret_cast<HDROP>(*wParam), 0, path, 1281) == 0) return S_FALSE;
    edited.SetFileName(path);
    FillControls(hwnd);
    ApplyConnection(edited);
    return S_OK;
  });
}

// Loads c if it differs from the loaded connection, and marks the page dirty either way. Handlers
// pass the edited member itself, so it is copied before Load starts to write to it.
void iExchangeTBX::ApplyConnection(const CConnectTBX &c) {
  if (!c.Equals(loaded)) {
    CConnectTBX copy = c;
    Load(copy);
    RefreshControls();
  }
  if (pageSite) pageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

HRESULT iExchangeTBX::Apply() {
  return Guarded([&]() -> HRESULT {
    // Without a window the edited connection stands as it is; with one, the controls have the last
    // word before the comparison decides whether to load.
    if (hwnd && IsWindow(hwnd)) ReadControls(hwnd);
    if (!edited.Equals(loaded)) {
      CConnectTBX copy = edited;
      Load(copy);
    }
    return biPropertyPage::Apply();
  });
}
