// iTableFactory: stored-procedure calls with bound values, the query cache and the query log.
#include "tablefactory.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string_view>

#include <win32/oleauto.h>
#include <win32/wstring.h>

#include "format/printparam.h"
#include "loginpassword.h"
#include "lookuplog.h"
#include "texts.h"
#include "objects/guarded.h"
#include "objects/wipe.h"

namespace {

// Names a statement can use for the factory's own values. Placeholder tests them before the
// caller's list, so a caller's value under one of these names is not used.
constexpr const WCHAR *kTermBase = u"__TERMBASE__";
constexpr const WCHAR *kUserName = u"__USERNAME__";
constexpr const WCHAR *kPassword = u"__PASSWORD__";

bool IsSpace(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string Trimmed(const std::u16string &s) {
  size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// An optional sign, then at least one digit, within 32 bits.
bool ParseDecimal(const std::u16string &text, LONG *out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i == text.size()) return false;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + (text[i] - u'0');
    // Stopping here keeps a long run of digits from overflowing the sum. The limit is one above
    // INT_MAX so that -2147483648 gets through; the same digits without the minus sign are refused
    // by the range check below.
    if (value > 0x80000000LL) return false;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return false;
  *out = LONG(value);
  return true;
}

// N'...' with each single quote doubled: how a text value shows in the key and the log.
std::u16string Quoted(const std::u16string &text) {
  // O'Neil becomes N'O''Neil'.
  std::u16string out = u"N'";
  for (WCHAR c : text) {
    out += c;
    if (c == u'\'') out += c;
  }
  return out + u"'";
}

// A cache item let go: its table released, its key (which holds the login values) wiped.
void Forget(iTableFactory::TABLE_CACHE_ITEM &item) {
  if (item.table) item.table->Release();
  item.table = nullptr;
  Wipe(item.key);
}

}  // namespace

// Text values can hold the password, so their characters are zeroed before VariantClear frees
// them.
LOOKUP_CALL::~LOOKUP_CALL() {
  for (VARIANT &v : values) {
    if (v.vt == VT_BSTR && v.bstrVal)
      for (UINT i = 0, n = SysStringLen(v.bstrVal); i < n; ++i) v.bstrVal[i] = 0;
    VariantClear(&v);
  }
}

// A provider that does not offer a needed interface leaves info or connection null. Construction
// still succeeds, and each query then returns E_NOINTERFACE.
iTableFactory::iTableFactory(IExchangeData *given, const WCHAR *h, const WCHAR *base, const WCHAR *u,
                             const WCHAR *p0, const WCHAR *p1)
    : provider(given), heap(new (std::nothrow) iMallocHeap), host(h ? h : u""), termBase(base ? base : u""),
      user(u ? u : u""), password0(p0 ? p0 : u""), password1(p1 ? p1 : u"") {
  if (!provider) return;
  provider->AddRef();
  if (FAILED(provider->OpenSource(u"", IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)))) info = nullptr;
  if (info && FAILED(info->QueryInterface(IID_IExchangeDataDB, reinterpret_cast<void **>(&connection))))
    connection = nullptr;
}

iTableFactory::~iTableFactory() {
  // The cached tables go first, while the connection and provider they came from are still held;
  // those are then released in the reverse order of their creation.
  ClearCache();
  if (log) log->Release();
  if (connection) connection->Release();
  if (info) info->Release();
  if (provider) provider->Release();
  if (heap) heap->Release();
  Wipe(password0);
  Wipe(password1);
}

void iTableFactory::SetLog(IUnknown *sink) {
  std::lock_guard<std::recursive_mutex> held(lock);
  // The new sink is referenced before the old one is released, so setting the same sink again
  // cannot destroy it.
  if (sink) sink->AddRef();
  if (log) log->Release();
  log = sink;
}

// Looks for the phrase anywhere in the message, folding only the letters A to Z. Adding n to the
// position, rather than subtracting it from the size, keeps the test right for a message shorter
// than the phrase.
bool iTableFactory::IsLoginFailure(const WCHAR *error) {
  // The provider gives the server's message only; a refused login reads "Login failed ...",
  // whatever the driver puts in front of it.
  if (!error) return false;
  static constexpr char16_t kLoginFailed[] = u"login failed";
  const std::u16string_view text(error);
  const size_t n = sizeof kLoginFailed / sizeof kLoginFailed[0] - 1;
  for (size_t at = 0; at + n <= text.size(); ++at) {
    size_t i = 0;
    while (i < n) {
      char16_t c = text[at + i];
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
      if (c != kLoginFailed[i]) break;
      ++i;
    }
    if (i == n) return true;
  }
  return false;
}

// Switches between the two stored password forms. Cache keys contain the form's value, so a
// statement that carries the password does not find tables fetched under the other form.
int iTableFactory::TogglePassword() {
  std::lock_guard<std::recursive_mutex> held(lock);
  passwordForm = passwordForm == 1 ? 0 : 1;
  return 1;
}

// The pointer refers to a member or to the caller's list, so it is good only while both stay
// unchanged. Null means the name is unknown.
const std::u16string *iTableFactory::Placeholder(const std::u16string &name, const LookupValues &values) const {
  if (name == kTermBase) return &termBase;
  if (name == kUserName) return &user;
  if (name == kPassword) return passwordForm == 1 ? &password1 : &password0;
  for (const auto &[own, value] : values)
    if (own == name) return &value;
  return nullptr;
}

// Turns a statement text into a call with bound values. With user bob, "EXEC Proc N'__USERNAME__',
// 5" gives the call "{call Proc(?, ?)}", the values "bob" and 5, and the key "EXEC Proc N'bob',
// 5;". Only the checked procedure name reaches the call text; every argument travels as a value.
HRESULT iTableFactory::Prepare(const WCHAR *sql, const LookupValues &values, LOOKUP_CALL &out) const {
  if (!sql) return E_POINTER;
  std::u16string text = Trimmed(sql);
  if (!text.empty() && text.back() == u';') text = Trimmed(text.substr(0, text.size() - 1));
  if (text.compare(0, 5, u"EXEC ") != 0) return E_INVALIDARG;
  text = Trimmed(text.substr(5));
  size_t end = 0;
  while (end < text.size() && !IsSpace(text[end])) ++end;
  const std::u16string procedure = text.substr(0, end);
  if (procedure.empty()) return E_INVALIDARG;
  // Letters, digits and the underscore only, so a name with a dot or brackets is refused.
  for (WCHAR c : procedure)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'))
      return E_INVALIDARG;
  std::vector<std::u16string> arguments;
  const std::u16string rest = Trimmed(text.substr(end));
  // For "1, 2" the pieces are "1" and "2", and start ends at 5, past the size of 4. A trailing
  // comma yields one more, empty piece, which is refused as a number below. Splitting happens
  // before placeholders are filled in, so commas inside a value do no harm.
  for (size_t start = 0; !rest.empty() && start <= rest.size();) {
    size_t comma = rest.find(u',', start);
    if (comma == std::u16string::npos) comma = rest.size();
    arguments.push_back(Trimmed(rest.substr(start, comma - start)));
    start = comma + 1;
  }
  out.call = u"{call " + procedure + u"(";
  // The key holds the real values, the password included, so that calls with different logins do
  // not share a table. The logged text differs from it only in the password.
  out.key = u"EXEC " + procedure;
  out.logged = out.key;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::u16string argument = arguments[i];
    // At least three units, so that the quote after N is not also taken for the closing one and
    // the length below cannot fall under zero.
    const bool isText = argument.size() >= 3 && argument.compare(0, 2, u"N'") == 0 && argument.back() == u'\'';
    if (isText) argument = argument.substr(2, argument.size() - 3);
    const std::u16string *value = Placeholder(argument, values);
    VARIANT v;
    VariantInit(&v);
    std::u16string shown;
    if (isText) {
      // A quoted argument has to be a known placeholder; a literal text in the statement is
      // refused.
      if (!value) return E_INVALIDARG;
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocStringLen(value->data(), UINT(value->size()));
      if (!v.bstrVal) return E_OUTOFMEMORY;
      shown = Quoted(*value);
    } else {
      LONG number = 0;
      // An unquoted argument is a number, or a placeholder whose value reads as one: "12" is bound
      // as 12, while "12a" fails the whole statement.
      if (!ParseDecimal(value ? *value : argument, &number)) return E_INVALIDARG;
      v.vt = VT_I4;
      v.lVal = number;
      shown = std::u16string(qv::FromUtf8(std::to_string(number)));
    }
    // From here the call owns the value, and its destructor frees it even if a later argument
    // fails.
    out.values.push_back(v);
    const WCHAR *separator = i ? u", " : u" ";
    out.call += i ? u", ?" : u"?";
    out.key += separator + shown;
    // The quotes have been stripped by now, so the comparison works for the quoted form too. The
    // placeholder's name is logged in place of the password.
    out.logged += separator + (argument == kPassword ? Quoted(kPassword) : shown);
  }
  out.call += u")}";
  out.key += u";";
  out.logged += u";";
  return S_OK;
}

// The key is made by Prepare just as for a query, so the same statement and values find the same
// entry. A statement that cannot be prepared cannot have been cached, so there is nothing to drop.
void iTableFactory::Invalidate(const WCHAR *sql, const LookupValues &values) {
  std::lock_guard<std::recursive_mutex> held(lock);
  LOOKUP_CALL prepared;
  if (FAILED(Guarded([&] { return Prepare(sql, values, prepared); }))) return;
  for (size_t i = 0; i < cache.size();) {
    if (cache[i].key == prepared.key) {
      Forget(cache[i]);
      // Forget leaves the size alone, so it can still be taken off the total here.
      cachedBytes -= cache[i].size;
      cache.erase(cache.begin() + ptrdiff_t(i));
    } else {
      ++i;
    }
  }
}

void iTableFactory::ClearCache() {
  std::lock_guard<std::recursive_mutex> held(lock);
  for (TABLE_CACHE_ITEM &item : cache) Forget(item);
  cache.clear();
  cachedBytes = 0;
}

void iTableFactory::SetCacheBounds(UINT tables, size_t bytes) {
  std::lock_guard<std::recursive_mutex> held(lock);
  mostTables = tables;
  mostBytes = bytes;
  // Applied at once, so tighter bounds drop tables now and not only at the next insertion.
  TrimCache();
}

// Drops from the front, where the least recently used tables are, since hits and new entries go to
// the end. With sizes 50, 30 and 40 and a limit of 80 bytes, dropping the first leaves 70 and the
// loop stops. A table larger than the limit by itself is dropped as well.
void iTableFactory::TrimCache() {
  size_t drop = 0;
  size_t bytes = cachedBytes;
  while (drop < cache.size() && (cache.size() - drop > mostTables || bytes > mostBytes)) bytes -= cache[drop++].size;
  for (size_t i = 0; i < drop; ++i) Forget(cache[i]);
  cache.erase(cache.begin(), cache.begin() + ptrdiff_t(drop));
  cachedBytes = bytes;
}

// The cache is emptied even when the provider cannot carry out the command.
HRESULT iTableFactory::Refresh() {
  ClearCache();
  if (!provider) return E_NOINTERFACE;
  IExchangeDataCommand *command = nullptr;
  if (FAILED(provider->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command))) || !command)
    return E_NOINTERFACE;
  HRESULT hr = command->Execute(1, 0, 0);
  command->Release();
  return hr;
}

// Without a provider, a command interface or a message the result is the empty text, not null.
// IsLoginFailure then finds nothing, so no second login is tried.
const WCHAR *iTableFactory::LastError() {
  std::lock_guard<std::recursive_mutex> held(lock);
  IExchangeDataCommand *command = nullptr;
  if (!provider || FAILED(provider->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command))) ||
      !command)
    return keys.Empty();
  WCHAR buffer[512] = {};
  ULONG size = sizeof buffer;
  const HRESULT hr = command->GetValue(2, buffer, &size);
  command->Release();
  if (hr != S_OK) return keys.Empty();
  const ULONG length = size < 512 ? size : 511;
  // The buffer ends with this call, so the text is copied into keys. At most 511 of its 512 units
  // are taken.
  return keys.AddN(buffer, int(length));
}

HRESULT iTableFactory::Query(const WCHAR *sql, const LookupValues &values, IRecordSetQV **out, bool noCache,
                             bool refresh) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    // The whole query, retry included, under the lock: one statement per connection at a time.
    std::lock_guard<std::recursive_mutex> held(lock);
    HRESULT hr = Attempt(sql, values, out, noCache, refresh);
    if (SUCCEEDED(hr)) {
      // The form in use works: later failures are the statements' own.
      alternatePassword = false;
      return hr;
    }
    // Only a login the server refused is tried with the other password form; a statement that
    // could not be sent, or that the server refused for anything else (a condition it cannot
    // read), keeps its own error and the form that was in use.
    const bool sent = hr != E_INVALIDARG && hr != E_NOINTERFACE && hr != E_OUTOFMEMORY;
    // The other form is tried only until some query has succeeded, since success clears
    // alternatePassword.
    if (!sent || !alternatePassword || !IsLoginFailure(LastError())) return hr;
    if (TogglePassword()) {
      // The second attempt prepares the statement anew, because the password value, and with it
      // the key, may have changed. If it fails too, the switched form stays in use and a later
      // refused login switches back.
      hr = Attempt(sql, values, out, noCache, refresh);
      if (SUCCEEDED(hr)) alternatePassword = false;
    }
    return hr;
  });
}

// One try with the current password form. Past the preparation, each way out clears the login
// password from the connection, cache hits included.
HRESULT iTableFactory::Attempt(const WCHAR *sql, const LookupValues &values, IRecordSetQV **out, bool noCache,
                               bool refresh) {
  if (!connection) return E_NOINTERFACE;
  std::lock_guard<std::recursive_mutex> held(lock);
  LOOKUP_CALL prepared;
  HRESULT hr = Prepare(sql, values, prepared);
  if (FAILED(hr)) return hr;
  // The connection: the look-up database under its own login.
  const std::u16string database = LookupText(IDS_LOOKUP_DATABASE);
  std::u16string login = lookup::LoginPassword();
  connection->SetPart(1, host.c_str(), LONG(host.size()));
  connection->SetPart(2, database.c_str(), LONG(database.size()));
  connection->SetUser(database.c_str(), LONG(database.size()));
  connection->SetPassword(login.c_str(), LONG(login.size()));
  // Wiped as soon as it has been handed over, so this copy does not outlast its use.
  Wipe(login);
  connection->SetSQL(prepared.call.c_str(), LONG(prepared.call.size()));
  // Dropping the entry first makes the search below miss, so the statement runs again and its new
  // table takes the old one's place, unless noCache keeps it out.
  if (refresh) Invalidate(sql, values);
  CPrintParam shown;
  shown.AddString(prepared.logged.c_str());
  // noCache skips both the search here and the insertion after the run.
  if (!noCache) {
    for (size_t i = 0; i < cache.size(); ++i) {
      if (cache[i].key != prepared.key || !cache[i].table) continue;
      LogDebug(log, u"table( %s ) from cache", shown);
      // Now the most recently used: it moves to the end.
      std::rotate(cache.begin() + ptrdiff_t(i), cache.begin() + ptrdiff_t(i) + 1, cache.end());
      // This reference is the caller's; the cache keeps its own, so a later trim does not take the
      // table away from the caller.
      cache.back().table->AddRef();
      *out = cache.back().table;
      connection->SetPassword(u"", 0);
      return S_OK;
    }
  }
  LogDebug(log, u"query( %s )", shown);
  IExchangeDataParams *statement = nullptr;
  if (FAILED(connection->QueryInterface(IID_IExchangeDataParams, reinterpret_cast<void **>(&statement))) ||
      !statement) {
    connection->SetPassword(u"", 0);
    return E_NOINTERFACE;
  }
  IRecordSetQV *table = nullptr;
  {
    CLogScope scope(log, u"CreateTable");
    // The provider is given the address of the values, so prepared has to stay alive until the
    // parameters are reset after the run.
    hr = statement->SetParameters(ULONG(prepared.values.size()), prepared.values.data());
    if (SUCCEEDED(hr)) hr = statement->Run(IID_IRecordSetQV, reinterpret_cast<void **>(&table));
    // A run that reports success without a table counts as a failure, so a successful query comes
    // with a table.
    if (SUCCEEDED(hr) && !table) hr = E_FAIL;
    // Neither the login password nor the values stay with the provider's object.
    statement->SetParameters(0, nullptr);
    connection->SetPassword(u"", 0);
    statement->Release();
    if (SUCCEEDED(hr)) {
      // The cache takes a reference of its own, and the one from Run goes to the caller.
      if (!noCache) InsertIntoCache(prepared.key, prepared.logged, table);
      *out = table;
    } else {
      CPrintParam p;
      // The logged form of the statement is used here, not the key, which contains the password.
      p.AddString(LastError()).AddString(prepared.logged.c_str());
      LogWarning(log, u"error( %s ) sql: %s", p);
    }
  }
  return hr;
}

// Walks the whole table to estimate its memory and, if there is a log, writes each cell to it. The
// size is needed for the cache limit, so the walk takes place without a log too. A table that
// cannot be counted or rewound measures 0.
size_t iTableFactory::DumpAndMeasure(IRecordSetQV *table) {
  ULONG count = 0;
  if (FAILED(table->GetRecordCount(&count)) || FAILED(table->MoveTo(0)) || !heap) return 0;
  size_t size = 0;
  for (ULONG r = 0; r < count; ++r) {
    IRecordQV *record = nullptr;
    if (FAILED(table->GetNextRecord(&record)) || !record) break;
    for (LONG field = 0; field < 4096; ++field) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      // The number of fields is not asked for: the first field that cannot be read ends the row,
      // with 4096 as the upper bound.
      if (FAILED(record->GetValue(field, heap, &text, &length))) break;
      // A cell of 3 characters counts (3 + 1) * 2 = 8 bytes plus one string object; a null text
      // counts as an empty one.
      size += (size_t(text ? length : 0) + 1) * sizeof(WCHAR) + sizeof(std::u16string);
      if (log) {
        std::u16string cell(text ? text : u"", text ? length : 0);
        CPrintParam p;
        p.AddString(cell.c_str());
        LogText(log, u"%s;", p);
      }
      if (text) heap->Free(text);
    }
    record->Release();
    if (log) LogText(log, u"\r\n", CPrintParam());
  }
  // The walk has moved the table's position, so it is set back for the caller to start at the
  // first row.
  table->MoveTo(0);
  return size;
}

void iTableFactory::InsertIntoCache(const std::u16string &key, const std::u16string &logged, IRecordSetQV *table) {
  if (log) {
    CPrintParam p;
    p.AddString(logged.c_str());
    LogInfo(log, u"sql: %s", p);
  }
  // The key and the item itself are counted too, so even an empty table uses up some of the byte
  // limit.
  const size_t size = DumpAndMeasure(table) + (key.size() + 1) * sizeof(WCHAR) + sizeof(TABLE_CACHE_ITEM);
  cache.push_back(TABLE_CACHE_ITEM{key, table, size});
  // Must come before TrimCache, which may drop this very entry and release its reference; the
  // caller's reference then remains.
  table->AddRef();
  cachedBytes += size;
  TrimCache();
}
