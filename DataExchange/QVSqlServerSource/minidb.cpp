// CMiniDB: runs over ADO's Connection, Recordset and Command, reached late-bound by name.
#include "minidb.h"

#include <win32/com.h>

#include "automation/dispcall.h"
#include "texts.h"

namespace {

// ColumnName and Cell return this by reference for an index out of range, so it has to have static
// lifetime; a local empty string would leave the caller with a dangling reference.
const std::u16string kEmpty;

// Owns one reference and gives it back on scope exit, which covers the early returns of the run
// methods. The pointer constructor adds its own reference, while CreateAdo writes to p directly
// because CoCreateInstance already hands over a counted one. Copying is deleted, since two holders
// of one count would release it twice.
struct DispRef {
  IDispatch *p = nullptr;
  DispRef() = default;
  explicit DispRef(IDispatch *d) : p(d) {
    if (p) p->AddRef();
  }
  DispRef(const DispRef &) = delete;
  DispRef &operator=(const DispRef &) = delete;
  ~DispRef() {
    if (p) p->Release();
  }
};

// An ADO object by programmatic identifier ("{" begins a class identifier), any context.
void CreateAdo(const char16_t *name, DispRef &out) {
  // Failure is reported only through out.p staying null, so callers test the pointer before use.
  // Pass an empty holder: a pointer already in it would be overwritten without a release.
  CLSID clsid{};
  HRESULT hr = name[0] == u'{' ? CLSIDFromString(name, &clsid) : CLSIDFromProgID(name, &clsid);
  if (FAILED(hr)) return;
  CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void **>(&out.p));
}

// A value of the provider's connection text as the provider reads it: as it is when it holds
// no separator and neither begins with a quote or brace nor begins or ends with a blank;
// otherwise in double quotes, a double quote inside doubled.
std::u16string ProviderValue(const std::u16string &value) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  // Example: the value a;b"c holds a separator and becomes "a;b""c", so the semicolon cannot start
  // a new keyword. An empty value comes back unchanged, and the empty test also guards value[0]
  // and back().
  bool quote = value.find(u';') != std::u16string::npos ||
               (!value.empty() && (value[0] == u'"' || value[0] == u'\'' || value[0] == u'{' || blank(value[0]) ||
                                   blank(value.back())));
  if (!quote) return value;
  std::u16string out = u"\"";
  for (char16_t c : value) {
    out += c;
    if (c == u'"') out += u'"';
  }
  return out + u"\"";
}

// The text of a cell: "" for null, empty and what does not convert.
std::u16string CellText(VARIANT &value) {
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) return {};
  VARIANT text;
  VariantInit(&text);
  std::u16string out;
  // The length comes from SysStringLen, so a zero character inside the value does not cut the text
  // short. The characters are copied out before VariantClear frees the converted string.
  if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)) && text.bstrVal)
    out.assign(text.bstrVal, SysStringLen(text.bstrVal));
  VariantClear(&text);
  return out;
}

void Unless(EXCEPINFO *excep) {
  if (excep) ClearExcepInfo(excep);
}

}  // namespace

const std::u16string &CMiniDB::ColumnName(unsigned column) const {
  return column < columns.size() ? columns[column].name : kEmpty;
}

// Both indexes are checked, so a column without cells (a result with names but no rows) reads as
// empty. The reference points into the result and ends with the next Reset or run.
const std::u16string &CMiniDB::Cell(unsigned column, unsigned row) const {
  if (column >= columns.size() || row >= columns[column].cells.size()) return kEmpty;
  return columns[column].cells[row];
}

// The interface text's placeholders filled by hand, so that a text of the interface language
// cannot ask for arguments that are not there: the first "%s" is the host, the second the
// database, any further one stays empty; "%%" is one percent sign.
std::u16string CMiniDB::ConnectionString() const {
  const std::u16string text = SqlServerText(IDS_SQL_CONNECTION);
  const std::u16string *values[] = {&host, &database};
  size_t next = 0;
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size() && (text[i + 1] == u's' || text[i + 1] == u'%')) {
      // The increment consumes both characters of the pair, so "%%s" yields a literal "%s" and
      // takes no value. Only the template is scanned: a host that itself contains "%s" is copied
      // as it is and cannot pull in the database.
      if (text[++i] == u'%') out += u'%';
      else if (next < 2) out += ProviderValue(*values[next++]);
      continue;
    }
    out += text[i];
  }
  return out;
}

// Drops the result and gives back the COM initialisation counted by Initialise. Run and
// RunWithParameters both call this before Initialise, which keeps the count at one or below. The
// parts and the error text survive.
void CMiniDB::Reset() {
  if (comInits > 0) {
    CoUninitialize();
    --comInits;
  }
  columns.clear();
  rows = 0;
  currentRow = 0;
}

bool CMiniDB::Initialise() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (hr == S_OK) ++comInits;
  // RPC_E_CHANGED_MODE means the thread already uses COM under another threading model. COM is
  // usable then, so the run goes on, but nothing was initialised here and nothing may be counted.
  return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
}

void CMiniDB::SetError(const EXCEPINFO &excep) {
  error = excep.bstrDescription ? std::u16string(excep.bstrDescription, SysStringLen(excep.bstrDescription)) : u"";
  // The text a driver gives back never carries the connection text or its password.
  const std::u16string connection = ConnectionString();
  for (size_t at = error.find(connection); at != std::u16string::npos; at = error.find(connection, at))
    error.erase(at, connection.size());
  // The search resumes 8 characters on, just past the mask. Without that step a password such as
  // "*" would be found again inside its own replacement and the loop would not end.
  if (!password.empty())
    for (size_t at = error.find(password); at != std::u16string::npos; at = error.find(password, at + 8))
      error.replace(at, password.size(), u"********");
}

void CMiniDB::SetParts(const char16_t *h, const char16_t *d, const char16_t *s, const char16_t *u,
                       const char16_t *p) {
  host = h ? h : u"";
  database = d ? d : u"";
  sql = s ? s : u"";
  user = u ? u : u"";
  password = p ? p : u"";
}

unsigned CMiniDB::Query(const char16_t *h, const char16_t *d, const char16_t *s, const char16_t *u,
                        const char16_t *p) {
  const std::u16string parts[5] = {h ? h : u"", d ? d : u"", s ? s : u"", u ? u : u"", p ? p : u""};
  // The comparison is with the stored parts, not with the last successful run. Repeating the same
  // parts after a failed connection therefore gives 0 without another attempt; call Run directly
  // to force one.
  if (parts[0] == host && parts[1] == database && parts[2] == sql && parts[3] == user && parts[4] == password)
    return ColumnCount();
  SetParts(h, d, s, u, p);
  return Run();
}

// COM stays initialised on return and is given back by the next Reset or the destructor, so the
// holders below release their objects while it is still up.
unsigned CMiniDB::Run() {
  Reset();
  currentRow = 0;
  if (!Initialise()) return 0;
  DispRef connection, records;
  CreateAdo(u"ADODB.Connection", connection);
  CreateAdo(u"ADODB.Recordset", records);
  if (!connection.p || !records.p) return 0;
  // Has to precede Open, because ADO accepts this property only while the connection is closed.
  CDispProperty(connection.p, u"ConnectionTimeout").PutInt(timeOut);
  CDispCall open(connection.p, u"Open");
  // User and password travel as separate arguments, so the connection text holds only what the
  // template and the two placeholders supply.
  open.AddString(ConnectionString().c_str()).AddString(user.c_str()).AddString(password.c_str()).AddInt(-1);
  if (FAILED(open.Call())) {
    SetError(open.ExceptionInfo());
    return 0;
  }
  unsigned result = 0;
  CDispCall query(records.p, u"Open");
  query.AddString(sql.c_str()).AddObject(connection.p).AddInt(cursorType).AddInt(lockType).AddInt(1);
  if (FAILED(query.Call())) {
    SetError(query.ExceptionInfo());
  } else {
    // Copies everything into columns as text, so the result stays readable after the record set
    // and the connection are closed.
    ReadResult(records.p);
    CDispCall(records.p, u"Close").Call();
    result = 1;
  }
  CDispCall(connection.p, u"Close").Call();
  return result;
}

// Fills names and types first, then the cells in one GetRows call. A query without rows thus still
// leaves its columns, with a row count of 0. A failing field or GetRows call clears the columns,
// so no partial result remains.
void CMiniDB::ReadResult(IDispatch *records) {
  rows = 0;
  columns.clear();
  CDispProperty fields(records, u"Fields");
  IDispatch *list = fields.GetDispatch();
  if (!list) return;
  const int count = CDispProperty(list, u"Count").GetInt();
  for (int i = 0; i < count; ++i) {
    CDispCall item(list, u"Item");
    item.AddInt(i);
    if (FAILED(item.CallGet()) || !item.ResultDispatch()) {
      SetError(item.ExceptionInfo());
      columns.clear();
      return;
    }
    COLINFO column;
    CDispProperty name(item.ResultDispatch(), u"Name");
    column.name = name.GetString();
    column.type = CDispProperty(item.ResultDispatch(), u"Type").GetInt();
    columns.push_back(std::move(column));
  }
  CDispProperty atEnd(records, u"EOF");
  if (atEnd.GetInt() != 0) return;  // no row: GetRows would fail with no current record
  CDispCall get(records, u"GetRows");
  if (FAILED(get.CallGet())) {
    SetError(get.ExceptionInfo());
    columns.clear();
    return;
  }
  const VARIANT &array = get.Result();
  if (array.vt != (VT_ARRAY | VT_VARIANT) || !array.parray || SafeArrayGetDim(array.parray) != 2) return;
  LONG lastField = -1, lastRow = -1;
  // SafeArray dimensions count from 1; GetRows puts fields in the first and rows in the second. An
  // upper bound of 2 in the second dimension means rows 0 to 2, hence 3 rows.
  SafeArrayGetUBound(array.parray, 1, &lastField);
  SafeArrayGetUBound(array.parray, 2, &lastRow);
  rows = unsigned(lastRow + 1);
  // Every column gets its full number of cells up front, so a cell that cannot be fetched stays
  // empty and the column lengths always match the row count.
  for (COLINFO &column : columns) column.cells.assign(rows, std::u16string());
  for (LONG f = 0; f <= lastField && size_t(f) < columns.size(); ++f) {
    for (LONG r = 0; r <= lastRow; ++r) {
      LONG at[2] = {f, r};
      VARIANT cell;
      VariantInit(&cell);
      // SafeArrayGetElement delivers a copy of the element, which is why each cell is cleared
      // after its text is taken.
      if (SUCCEEDED(SafeArrayGetElement(array.parray, at, &cell))) columns[f].cells[r] = CellText(cell);
      VariantClear(&cell);
    }
  }
}

HRESULT CMiniDB::ExecuteCommand(const char16_t *command, size_t length, EXCEPINFO *excep) {
  currentRow = 0;
  // With an initialisation already counted, S_FALSE stands in for the call's result, so the end of
  // the method leaves that initialisation to Reset.
  const bool counted = comInits > 0;
  HRESULT init = counted ? S_FALSE : CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HRESULT result = E_FAIL;
  {
    // The inner block makes the holders release both objects before CoUninitialize runs below.
    DispRef connection, records;
    CreateAdo(u"ADODB.Connection", connection);
    CreateAdo(u"ADODB.Recordset", records);
    if (connection.p && records.p && command) {
      CDispCall open(connection.p, u"Open");
      open.AddString(ConnectionString().c_str()).AddString(user.c_str()).AddString(password.c_str()).AddInt(-1);
      if (SUCCEEDED(open.Call())) {
        const std::u16string text(command, length);
        CDispCall run(records.p, u"Open");
        run.AddString(text.c_str()).AddObject(connection.p).AddInt(0).AddInt(1).AddInt(1);
        if (SUCCEEDED(run.Call())) result = S_OK;
        CDispCall(connection.p, u"Close").Call();
      }
    }
  }
  if (!counted && init == S_OK) CoUninitialize();
  Unless(excep);
  return result;
}

HRESULT CMiniDB::RunWithParameters(const std::u16string &text, const std::vector<VARIANT> &values) {
  // Checked before Reset, so a value of an unsupported type leaves the previous result in place.
  for (const VARIANT &v : values)
    if (v.vt != VT_I4 && v.vt != VT_BSTR && v.vt != VT_EMPTY && v.vt != VT_NULL) return E_INVALIDARG;
  Reset();
  if (!Initialise()) return E_FAIL;
  DispRef connection, command;
  CreateAdo(u"ADODB.Connection", connection);
  CreateAdo(u"ADODB.Command", command);
  if (!connection.p || !command.p) return E_FAIL;
  CDispProperty(connection.p, u"ConnectionTimeout").PutInt(timeOut);
  CDispCall open(connection.p, u"Open");
  open.AddString(ConnectionString().c_str()).AddString(user.c_str()).AddString(password.c_str()).AddInt(-1);
  if (FAILED(open.Call())) {
    SetError(open.ExceptionInfo());
    return E_FAIL;
  }
  HRESULT result = E_FAIL;
  CDispProperty(command.p, u"ActiveConnection").PutObject(connection.p);
  CDispProperty(command.p, u"CommandText").PutString(text.c_str());
  CDispProperty parameters(command.p, u"Parameters");
  IDispatch *list = parameters.GetDispatch();
  bool bound = list != nullptr;
  for (size_t i = 0; bound && i < values.size(); ++i) {
    const VARIANT &v = values[i];
    const bool number = v.vt == VT_I4;
    const UINT size = v.vt == VT_BSTR && v.bstrVal ? SysStringLen(v.bstrVal) : 0;
    CDispCall make(command.p, u"CreateParameter");
    // A shallow copy that only lets the type be changed: the string still belongs to the caller,
    // so it must not be cleared here. Empty is passed on as NULL.
    VARIANT value = v;
    if (value.vt == VT_EMPTY) value.vt = VT_NULL;
    // The size is the string's length but at least 1: "abc" gives 3, while an empty string, a null
    // or a number gives 1. The name is empty because markers are matched by the order of the
    // Append calls.
    make.AddString(u"").AddInt(number ? 3 : 202).AddInt(1).AddInt(INT(size > 0 ? size : 1)).AddVariant(value);
    if (FAILED(make.CallGet()) || !make.ResultDispatch()) {
      SetError(make.ExceptionInfo());
      bound = false;
      break;
    }
    CDispCall append(list, u"Append");
    append.AddObject(make.ResultDispatch());
    if (FAILED(append.Call())) {
      SetError(append.ExceptionInfo());
      bound = false;
    }
  }
  if (bound) {
    CDispCall run(command.p, u"Execute");
    if (FAILED(run.CallGet())) {
      SetError(run.ExceptionInfo());
    } else {
      result = S_OK;
      IDispatch *records = run.ResultDispatch();
      // A statement that returns no rows gives a closed record set, and reading or closing that
      // would fail. It still counts as success, with the result left empty by Reset.
      if (records && CDispProperty(records, u"State").GetInt() == 1) {
        ReadResult(records);
        CDispCall(records, u"Close").Call();
      }
    }
  }
  CDispCall(connection.p, u"Close").Call();
  return result;
}
