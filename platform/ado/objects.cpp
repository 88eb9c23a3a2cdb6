/*
 * Answers ADO's Connection, Recordset and Command calls over an ODBC layer, reading each result
 * whole into memory. A call enters through AdoObject::InvokeEx and lands in the class's Call,
 * which picks the work by member number and leaves through Refuse when it cannot go on. Statements
 * meet in RunInto, which needs an open connection and fills a Result that the record set shares
 * with its Fields and Field objects. Connection states, error lists and parameters are held by
 * shared pointer too, so several objects see the same data. Two mutex-guarded tables recognise
 * connections and parameters that callers hand back.
 */
#include "ado/objects.h"
#include "ado/types.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <vector>
#include <win32/com.h>
#include <win32/wstring.h>

#include "ado/connstring.h"
#include "db/odbc.h"
#include "office/common/dispatch.h"

namespace qv::ado {
namespace {

using qv::office::Args;
using qv::office::Dispatch;
using qv::office::Member;
using qv::office::Refuse;
using qv::office::Session;
using qv::office::SetBool;
using qv::office::SetLong;
using qv::office::SetObject;
using qv::office::SetText;

// These numbers, and those of the next two enums, are ADO's published ones: callers pass and
// compare them as plain integers, so they cannot be renumbered.
enum : int32_t { adStateClosed = 0, adStateOpen = 1 };
enum : int32_t { adCmdText = 1, adCmdUnknown = 8 };
enum : int32_t { adParamInput = 1 };

// Member numbers (shared by all classes: each class lists the ones it has).
enum : DISPID {
  // Counting starts at 1 because 0 is DISPID_VALUE, which classes list for their default member.
  // One number may carry different names: kSize is DefinedSize on a field and Size on a parameter.
  kConnectionTimeout = 1, kOpen, kClose, kExecute, kState, kErrors, kFields, kGetRows, kEOF, kBOF, kMoveNext,
  kCount, kItem, kName, kType, kValue, kDescription, kNumber, kNativeError, kSQLState, kSource, kActiveConnection,
  kCommandText, kCommandType, kCreateParameter, kParameters, kAppend, kDirection, kSize, kRecordCount, kMoveFirst,
  kCommandTimeout,
};

// Gives a fresh session to an object made from outside; objects made while answering a call get
// the session() of the object that answered, so they share one.
std::shared_ptr<Session> NewSession() { return std::make_shared<Session>(u"ADODB"); }

// Every failure of a call also becomes the thread's error object, which callers that are not
// scripts read (GetErrorInfo).
class AdoObject : public Dispatch {
 public:
  using Dispatch::Dispatch;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override {
    EXCEPINFO local{};
    // A caller may pass no EXCEPINFO. The local one then receives the texts, so that the error
    // object below can still be filled.
    EXCEPINFO *info = excep ? excep : &local;
    HRESULT hr = Dispatch::InvokeEx(id, lcid, flags, params, result, info, caller);
    // Only this result is passed on to the thread's error object; a call that ends with another
    // HRESULT does not touch that object here.
    if (hr == DISP_E_EXCEPTION) {
      ICreateErrorInfo *create = nullptr;
      if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
        create->SetDescription(info->bstrDescription);
        create->SetSource(info->bstrSource);
        IErrorInfo *error = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&error))) && error) {
          // SetErrorInfo takes a reference of its own, so both references held here are released
          // afterwards.
          SetErrorInfo(0, error);
          error->Release();
        }
        create->Release();
      }
    }
    // The strings in a caller's EXCEPINFO belong to the caller; only those of the local one are
    // freed here.
    if (info == &local) {
      SysFreeString(local.bstrSource);
      SysFreeString(local.bstrDescription);
      SysFreeString(local.bstrHelpFile);
    }
    return hr;
  }
};

// The object a VARIANT holds as IDispatch (one reference for the caller), or null.
IDispatch *DispatchOf(const VARIANT &v) {
  // A by-reference VARIANT fails this test as well and gives null. A non-null answer carries a
  // reference that the caller must release, on its failure paths too.
  if ((v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) || !v.punkVal) return nullptr;
  IDispatch *d = nullptr;
  if (FAILED(v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&d)))) return nullptr;
  return d;
}

// --- Errors ---------------------------------------------------------------------------------

struct ErrorRecord {
  std::u16string description, sqlState, source;
  // Neither Fail nor OpenState sets this, so a script reads Number as -2147467259 (0x80004005) and
  // has to tell failures apart by SQLState and NativeError.
  int32_t number = int32_t(E_FAIL);
  int32_t native = 0;
};
using ErrorList = std::shared_ptr<std::vector<ErrorRecord>>;

// One entry of an Errors collection, copied when it is asked for: a later call that clears the
// connection's list neither changes nor invalidates it.
class ErrorObject final : public AdoObject {
 public:
  ErrorObject(std::shared_ptr<Session> s, ErrorRecord record) : AdoObject(std::move(s)), record_(std::move(record)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Description", kDescription, 0}, {u"Number", kNumber, 0},
                                      {u"NativeError", kNativeError, 0}, {u"SQLState", kSQLState, 0},
                                      {u"Source", kSource, 0}, {u"_Default", DISPID_VALUE, 0}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &, VARIANT *result) override {
    if (put) Refuse(u"The property is read-only.", DISP_E_MEMBERNOTFOUND);
    switch (id) {
      case DISPID_VALUE:
      case kDescription: return SetText(result, record_.description);
      case kNumber: return SetLong(result, record_.number);
      case kNativeError: return SetLong(result, record_.native);
      case kSQLState: return SetText(result, record_.sqlState);
      case kSource: return SetText(result, record_.source);
    }
    Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
  }

 private:
  ErrorRecord record_;
};

// Shares the connection's list instead of copying it, so a collection fetched earlier shows the
// errors of the latest call that filled or cleared the list.
class ErrorsObject final : public AdoObject {
 public:
  ErrorsObject(std::shared_ptr<Session> s, ErrorList list) : AdoObject(std::move(s)), list_(std::move(list)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Count", kCount, 0}, {u"Item", kItem, 1}, {u"_Default", DISPID_VALUE, 1}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put) Refuse(u"The property is read-only.", DISP_E_MEMBERNOTFOUND);
    if (id == kCount) return SetLong(result, int32_t(list_->size()));
    int32_t index = args.Long(0);
    // Numbers start at 0. The sign is tested before the cast, which would turn -1 into a huge
    // size_t.
    if (index < 0 || size_t(index) >= list_->size()) Refuse(u"There is no error of that number.", DISP_E_BADINDEX);
    SetObject(result, new ErrorObject(session(), (*list_)[size_t(index)]));
  }

 private:
  ErrorList list_;
};

// Fills `errors` from a failed ODBC call and refuses the call with the first message.
[[noreturn]] void Fail(const ErrorList &errors, const qv::odbc::Status &status) {
  // The list describes one failure at a time, so entries of an earlier one go first. The vector is
  // emptied in place and not replaced, because ErrorsObject instances share it.
  errors->clear();
  for (const auto &d : status.diagnostics) {
    ErrorRecord r;
    r.description = d.message;
    r.sqlState = d.state;
    r.native = d.native;
    r.source = u"ODBC";
    errors->push_back(std::move(r));
  }
  // The list has to be complete before this line, since Refuse does not return. A status without a
  // text still gives the caller a message.
  Refuse(status.Message().empty() ? std::u16string(u"The database call failed.") : status.Message());
}

// --- Connection -----------------------------------------------------------------------------

struct ConnectionState {
  qv::odbc::Connection odbc;
  // Behind a shared pointer of its own, so that an ErrorsObject can go on using the list after the
  // connection state is gone.
  ErrorList errors = std::make_shared<std::vector<ErrorRecord>>();
  // Seconds to wait while opening, unless the connection text names its own. OpenState reads it,
  // so a change counts from the next Open.
  int32_t timeout = 15;
  // Seconds each statement may take (0: no bound); ADO's default unless the user's setting
  // says otherwise.
  int32_t commandTimeout = DefaultCommandTimeout();
};
using SharedConnection = std::shared_ptr<ConnectionState>;

class ConnectionObject;
// Held for every use of gLive: insertion, lookup and removal.
std::mutex gLiveMutex;
std::set<const ConnectionObject *> gLive;  // the module's connection objects, to recognise them

class RecordsetObject;
// Declared ahead because ConnectionObject's Execute needs it before RecordsetObject is defined. It
// returns an object with one reference for the caller, or throws.
Dispatch *OpenedRecordset(std::shared_ptr<Session> session, const SharedConnection &connection,
                          const std::u16string &sql, const std::vector<qv::odbc::Value> &parameters,
                          int32_t timeout);

class ConnectionObject final : public AdoObject {
 public:
  explicit ConnectionObject(std::shared_ptr<Session> s) : AdoObject(std::move(s)) {
    std::lock_guard lock(gLiveMutex);
    // state_ is already made when this body runs, so an entry of gLive has a usable state from the
    // start.
    gLive.insert(this);
  }
  const SharedConnection &state() const { return state_; }

  // Finds the state behind `object`, or null for an object of another kind. The caller's pointer
  // could be anything, so its address is compared and it is never cast or called. Both sides must
  // be the same base pointer, hence the cast through IDispatchEx, which NewConnection uses too. No
  // reference to `object` is taken; the returned shared pointer keeps the state alive by itself.
  static SharedConnection From(IDispatch *object) {
    std::lock_guard lock(gLiveMutex);
    for (const ConnectionObject *c : gLive)
      if (static_cast<IDispatch *>(static_cast<IDispatchEx *>(const_cast<ConnectionObject *>(c))) == object)
        return c->state_;
    return nullptr;
  }

  // Opens `state` with an ADO connection text.
  static void OpenState(const SharedConnection &state, const std::u16string &text, std::u16string user,
                        std::u16string password) {
    std::u16string why;
    auto target = MapConnectionText(text, SqlServerDriver(), &why);
    if (!target) {
      state->errors->clear();
      // The text was turned down before the driver was asked, so there are no ODBC diagnostics.
      // One entry with the general SQLSTATE HY000 and the source ADODB stands in for them.
      state->errors->push_back({why, u"HY000", u"ADODB"});
      Refuse(why);
    }
    // Arguments of Open win over the text: with the user "a" given and "User ID=b" in the text,
    // "a" is used. An empty argument counts as not given, so it cannot blank out the text's value.
    if (user.empty()) user = target->user;
    if (password.empty()) password = target->password;
    // Clamped before the cast, because -1 would become 4294967295 seconds.
    uint32_t timeout = uint32_t(std::max(state->timeout, 0));
    // A time-out in the text wins: with ConnectionTimeout at 15, "Connect Timeout=30" waits 30
    // seconds. WStrToIntValue reads it, so "9999" counts as 3600 and a text that does not begin
    // with a digit as 0.
    if (!target->timeout.empty()) timeout = uint32_t(std::max(0, int(WStrToIntValue(target->timeout))));
    // The statements' bound also bounds every wait for the server's answer, where the driver
    // needs that said at the connection.
    qv::odbc::Status status =
        state->odbc.Open(target->text, user, password, timeout, uint32_t(std::max(state->commandTimeout, 0)));
    std::fill(password.begin(), password.end(), u'\0');
    if (!status) Fail(state->errors, status);
    // Drops what an earlier failed attempt left, so that Errors does not report it for an open
    // connection.
    state->errors->clear();
  }

 protected:
  // The entry leaves gLive in the body, while state_ still exists. From reads state_ under the
  // same lock, so it cannot meet a connection whose members are already destroyed.
  ~ConnectionObject() override {
    std::lock_guard lock(gLiveMutex);
    gLive.erase(this);
  }
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"ConnectionTimeout", kConnectionTimeout, 0}, {u"Open", kOpen, 4},
                                      {u"Close", kClose, 0}, {u"Execute", kExecute, 3}, {u"State", kState, 0},
                                      {u"Errors", kErrors, 0}, {u"CommandTimeout", kCommandTimeout, 0}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    // Refuses writes to the other members in one place, so the cases after the two time-outs need
    // not look at `put`.
    if (put && id != kConnectionTimeout && id != kCommandTimeout)
      Refuse(u"The property is read-only.", DISP_E_MEMBERNOTFOUND);
    switch (id) {
      case kCommandTimeout:
        if (put) {
          int32_t value = Args::AsLong(args.Value());
          if (value < 0) Refuse(u"The time-out cannot be negative.", E_INVALIDARG);
          // Later statements run through this connection take the new value. The bound handed to
          // the driver by OpenState is the one in force at that moment and is not renewed here.
          state_->commandTimeout = value;
          return;
        }
        return SetLong(result, state_->commandTimeout);
      case kConnectionTimeout:
        if (put) {
          int32_t value = Args::AsLong(args.Value());
          if (value < 0) Refuse(u"The time-out cannot be negative.", E_INVALIDARG);
          state_->timeout = value;
          return;
        }
        return SetLong(result, state_->timeout);
      case kOpen: {
        if (state_->odbc.IsOpen()) Refuse(u"The connection is already open.");
        std::u16string text = args.Has(0) ? args.Text(0) : std::u16string();
        OpenState(state_, text, args.Has(1) ? args.Text(1) : std::u16string(),
                  args.Has(2) ? args.Text(2) : std::u16string());
        return;
      }
      case kClose:
        if (!state_->odbc.IsOpen()) Refuse(u"The connection is not open.");
        // Record sets already loaded stay readable, because their rows are in memory. Commands
        // that share this state are refused in RunInto until it is open again.
        state_->odbc.Close();
        return;
      case kExecute: {
        if (!state_->odbc.IsOpen()) Refuse(u"The connection is not open.");
        // Runs without parameters and under the connection's own time-out. A statement that gives
        // no columns also returns a record set, whose State is then 0.
        return SetObject(result, OpenedRecordset(session(), state_, args.Text(0), {}, state_->commandTimeout));
      }
      case kState: return SetLong(result, state_->odbc.IsOpen() ? adStateOpen : adStateClosed);
      case kErrors: return SetObject(result, new ErrorsObject(session(), state_->errors));
    }
    Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
  }

 private:
  // Reads the leading digits of `text` as a number of at most 3600. "30" gives 3, then 30; "5s"
  // stops at the letter and gives 5; "9999" reaches 999, then 9999, and returns 3600. Leaving at
  // the cap also keeps v * 10 from overflowing on a long run of digits.
  static int32_t WStrToIntValue(const std::u16string &text) {
    int32_t v = 0;
    for (char16_t c : text) {
      if (c < u'0' || c > u'9') break;
      v = v * 10 + (c - u'0');
      if (v > 3600) return 3600;
    }
    return v;
  }
  // Never replaced during the object's life, so commands and record sets that hold it see Close
  // and a later Open of this connection.
  SharedConnection state_ = std::make_shared<ConnectionState>();
};

// --- Fields ---------------------------------------------------------------------------------

// A whole result held in memory: forward-only and read-only record sets are all the callers
// ask for, and they read everything at once.
struct Result {
  std::vector<qv::odbc::Column> columns;
  // Each row has one cell for each entry of `columns`, so one column index serves both.
  std::vector<std::vector<qv::odbc::Cell>> rows;
  // Index of the current row. It equals rows.size() once the last row has been passed, and at once
  // in an empty set; EOF tests just that.
  size_t current = 0;
  // False until a load succeeds, after Close, and after a statement that gave no columns.
  bool open = false;
};
using SharedResult = std::shared_ptr<Result>;

int32_t AdoType(const qv::odbc::Column &c) { return AdoTypeOf(c.sqlType); }

// A cell as the VARIANT ADO gives for its type.
void CellValue(const qv::odbc::Column &column, const qv::odbc::Cell &cell, VARIANT *out) {
  // `out` must be an initialised VARIANT, because its old content is freed here. The slots of the
  // new array that GetRows passes meet this, being empty.
  VariantClear(out);
  if (cell.null) {
    out->vt = VT_NULL;
    return;
  }
  const int32_t type = AdoType(column);
  // Takes one optional sign and then digits only: "-12" gives -12, while "-" and "1.5" fail. After
  // a failure the cell is returned in its text form at the end of the function, not as a wrong
  // number.
  auto asInteger = [&](int64_t *v) {
    if (cell.text.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (cell.text[0] == u'-' || cell.text[0] == u'+') negative = cell.text[i++] == u'-';
    if (i >= cell.text.size()) return false;
    int64_t value = 0;
    for (; i < cell.text.size(); ++i) {
      char16_t ch = cell.text[i];
      if (ch < u'0' || ch > u'9') return false;
      // Leaves room for one more digit: 922337203685477579 can still grow to 9223372036854775799,
      // which int64 holds. A larger value with another digit to come fails, and the cell stays
      // text.
      if (value > (INT64_MAX - 9) / 10) return false;
      value = value * 10 + (ch - u'0');
    }
    *v = negative ? -value : value;
    return true;
  };
  switch (type) {
    case adSmallInt:
    case adInteger:
    case adTinyInt: {
      int64_t v = 0;
      // These types share VT_I4. A number outside its range is not cut down to 32 bits but falls
      // through to the text form.
      if (asInteger(&v) && v >= INT32_MIN && v <= INT32_MAX) {
        out->vt = VT_I4;
        out->lVal = int32_t(v);
        return;
      }
      break;
    }
    case adBigInt: {
      int64_t v = 0;
      if (asInteger(&v)) {
        out->vt = VT_I8;
        out->llVal = v;
        return;
      }
      break;
    }
    case adBoolean:
      out->vt = VT_BOOL;
      // This case has no way back to the text form: whatever is neither "1" nor "true" in some
      // letter case becomes false.
      out->boolVal = (cell.text == u"1" || _wcsicmp(cell.text.c_str(), u"true") == 0) ? VARIANT_TRUE : VARIANT_FALSE;
      return;
    case adSingle:
    case adDouble: {
      // The conversion below runs under US English (0x0409) and not the user's locale, so "1.5" is
      // read as 1.5 even where the user's decimal sign is a comma.
      VARIANT text;
      VariantInit(&text);
      text.vt = VT_BSTR;
      text.bstrVal = SysAllocStringLen(cell.text.data(), UINT(cell.text.size()));
      // The driver writes numbers in the C locale's form.
      HRESULT hr = VariantChangeTypeEx(out, &text, 0x0409, 0, VT_R8);
      VariantClear(&text);
      if (SUCCEEDED(hr)) return;
      // The text could not be read as a number. `out` is made empty again before the text form is
      // stored in it.
      VariantInit(out);
      break;
    }
    case adBinary:
    case adVarBinary:
    case adLongVarBinary: {
      // The array is handed to `out` and is freed when that VARIANT is cleared. A cell of no bytes
      // that is not null gives an array of no elements, so callers can tell it from VT_NULL.
      SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, ULONG(cell.bytes.size()));
      if (!array) throw std::bad_alloc();
      void *data = nullptr;
      if (SUCCEEDED(SafeArrayAccessData(array, &data)) && data) {
        std::copy(cell.bytes.begin(), cell.bytes.end(), static_cast<char *>(data));
        SafeArrayUnaccessData(array);
      }
      out->vt = VT_ARRAY | VT_UI1;
      out->parray = array;
      return;
    }
    default: break;
  }
  // Text, and what is kept in its text form (dates, exact numbers).
  BSTR b = SysAllocStringLen(cell.text.data(), UINT(cell.text.size()));
  // An empty text still gives a BSTR, so null means that memory ran out.
  if (!b) throw std::bad_alloc();
  out->vt = VT_BSTR;
  out->bstrVal = b;
}

void CheckRow(const Result &r) {
  // Guards the uses that need a current row, Field's Value and MoveNext. An empty set is open but
  // fails the next test at once, because current 0 already equals rows.size().
  if (!r.open) Refuse(u"The record set is closed.");
  if (r.current >= r.rows.size()) Refuse(u"Either BOF or EOF is true, or the current record has been deleted.");
}

// Stands for a column, not for a value: the row is looked up at each read of Value, so one Field
// object that a caller keeps follows MoveNext, MoveFirst and GetRows.
class FieldObject final : public AdoObject {
 public:
  FieldObject(std::shared_ptr<Session> s, SharedResult r, size_t index)
      : AdoObject(std::move(s)), result_(std::move(r)), index_(index) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Name", kName, 0}, {u"Type", kType, 0}, {u"Value", kValue, 0},
                                      {u"_Default", DISPID_VALUE, 0}, {u"DefinedSize", kSize, 0}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &, VARIANT *result) override {
    if (put) Refuse(u"The record set is read-only.", DISP_E_MEMBERNOTFOUND);
    const auto &column = result_->columns[index_];
    switch (id) {
      case kName: return SetText(result, column.name);
      case kType: return SetLong(result, AdoType(column));
      // A driver can report a size beyond 32 bits; it is held at 2147483647 so that it does not
      // wrap to a negative number.
      case kSize: return SetLong(result, int32_t(std::min<uint64_t>(column.size, INT32_MAX)));
      case kValue:
      case DISPID_VALUE:
        // Must come before the row is indexed: at EOF `current` points one past the last row.
        CheckRow(*result_);
        return CellValue(column, result_->rows[result_->current][index_], result);
    }
    Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
  }

 private:
  SharedResult result_;
  size_t index_;
};

// Field `which` (a number or a name) of `result`.
size_t FieldIndex(const Result &result, const VARIANT &which) {
  // A string is taken as a name even when it reads "0". Case is ignored, and of several columns
  // with the same name the first is found.
  if (which.vt == VT_BSTR) {
    for (size_t i = 0; i < result.columns.size(); ++i)
      if (_wcsicmp(result.columns[i].name.c_str(), which.bstrVal ? which.bstrVal : u"") == 0) return i;
    Refuse(u"Item cannot be found in the collection corresponding to the requested name or ordinal.", DISP_E_BADINDEX);
  }
  // Anything but a string is read as a number counted from 0, so with 3 columns 0 to 2 are
  // accepted.
  int32_t index = Args::AsLong(which);
  if (index < 0 || size_t(index) >= result.columns.size())
    Refuse(u"Item cannot be found in the collection corresponding to the requested name or ordinal.", DISP_E_BADINDEX);
  return size_t(index);
}

// Shares the record set's Result, so a collection fetched earlier refuses after Close and shows
// the new columns after another Open.
class FieldsObject final : public AdoObject {
 public:
  FieldsObject(std::shared_ptr<Session> s, SharedResult r) : AdoObject(std::move(s)), result_(std::move(r)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Count", kCount, 0}, {u"Item", kItem, 1}, {u"_Default", DISPID_VALUE, 1}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put) Refuse(u"The property is read-only.", DISP_E_MEMBERNOTFOUND);
    if (!result_->open) Refuse(u"The record set is closed.");
    if (id == kCount) return SetLong(result, int32_t(result_->columns.size()));
    if (!args.Has(0)) Refuse(u"An argument is missing.", DISP_E_PARAMNOTFOUND);
    // The name or number is resolved now; the Field object keeps just the index.
    SetObject(result, new FieldObject(session(), result_, FieldIndex(*result_, args.At(0))));
  }

 private:
  SharedResult result_;
};

// --- Recordset ------------------------------------------------------------------------------

// Runs `sql` on `connection` within `timeout` seconds (0: no bound) and reads its whole result
// into `result`.
void RunInto(const SharedConnection &connection, const std::u16string &sql,
             const std::vector<qv::odbc::Value> &parameters, int32_t timeout, Result *result) {
  // Statements of connections, commands and record sets all come through here, so this also
  // catches a command whose connection was closed after it was assigned.
  if (!connection->odbc.IsOpen()) Refuse(u"The connection is not open.");
  qv::odbc::Statement statement(connection->odbc);
  if (!statement.Valid()) Refuse(u"The statement could not be made.", E_OUTOFMEMORY);
  // Clamped at 0 for the same reason as in OpenState: a negative number cast to unsigned would be
  // a bound of many years.
  statement.SetTimeout(uint32_t(std::max(timeout, 0)));
  qv::odbc::Status status = statement.Execute(sql, parameters);
  if (!status) Fail(connection->errors, status);
  // The result is built aside and moved over at the end. If a fetch fails halfway, Fail throws and
  // *result keeps what it held.
  Result fresh;
  fresh.columns = statement.Columns();
  for (;;) {
    // Fetch gives false both at the end of the rows and on a failure; `status` tells the two
    // apart. Without the test below, a broken read would pass for a short result.
    if (!statement.Fetch(&status)) {
      if (!status) Fail(connection->errors, status);
      break;
    }
    std::vector<qv::odbc::Cell> row(fresh.columns.size());
    for (size_t c = 0; c < row.size(); ++c) statement.Read(c, &row[c]);
    fresh.rows.push_back(std::move(row));
  }
  // A statement that gives no rows (an insert, a table made) leaves the set closed, as ADO does.
  fresh.open = !fresh.columns.empty();
  // Reached only after the whole result was read, so an error that came up between two rows stays
  // in the list.
  connection->errors->clear();
  *result = std::move(fresh);
}

class RecordsetObject final : public AdoObject {
 public:
  explicit RecordsetObject(std::shared_ptr<Session> s) : AdoObject(std::move(s)) {}
  void Load(const SharedConnection &connection, const std::u16string &sql,
            const std::vector<qv::odbc::Value> &parameters, int32_t timeout) {
    // Refills the shared Result in place, so Fields objects handed out before show the new data.
    // If this throws, connection_ is left as it was.
    RunInto(connection, sql, parameters, timeout, result_.get());
    connection_ = connection;
  }

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Open", kOpen, 5},        {u"Close", kClose, 0},
                                      {u"Fields", kFields, 0},    {u"_Default", DISPID_VALUE, 0},
                                      {u"GetRows", kGetRows, 3},  {u"EOF", kEOF, 0},
                                      {u"BOF", kBOF, 0},          {u"MoveNext", kMoveNext, 0},
                                      {u"MoveFirst", kMoveFirst, 0}, {u"State", kState, 0},
                                      {u"RecordCount", kRecordCount, 0}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put) Refuse(u"The property is read-only.", DISP_E_MEMBERNOTFOUND);
    Result &r = *result_;
    switch (id) {
      case kOpen: {
        if (r.open) Refuse(u"The record set is already open.");
        std::u16string sql = args.Text(0);
        if (!args.Has(1)) Refuse(u"The record set has no active connection.");
        const VARIANT &active = args.At(1);
        SharedConnection connection;
        if (active.vt == VT_DISPATCH || active.vt == VT_UNKNOWN) {
          if (IDispatch *d = DispatchOf(active)) {
            // Takes the shared state, after which the object itself is no longer needed and the
            // reference from DispatchOf can go.
            connection = ConnectionObject::From(d);
            d->Release();
          }
          // Also reached when the VARIANT held a null pointer, or an object that gives no
          // IDispatch.
          if (!connection) Refuse(u"The active connection is not a connection of this module.", E_INVALIDARG);
        } else {
          // A connection text: the record set opens a connection of its own.
          connection = std::make_shared<ConnectionState>();
          ConnectionObject::OpenState(connection, Args::AsText(active), {}, {});
        }
        if (args.Has(4)) {
          // Only the low byte is looked at: -1 becomes 255 and passes, as do 1 and 8, while 2
          // (adCmdTable) is refused.
          int32_t options = args.Long(4) & 0xFF;
          if (options != adCmdText && options != adCmdUnknown && options != 0xFF)
            Refuse(u"Only command texts are supported as the source.", E_INVALIDARG);
        }
        // Uses the time-out of the connection given; a connection made above from a text still has
        // the default one.
        Load(connection, sql, {}, connection->commandTimeout);
        return;
      }
      case kClose:
        // After this test the Result is emptied in place and not replaced, because Fields objects
        // share it and refuse once `open` is false.
        if (!r.open) Refuse(u"The record set is closed.");
        *result_ = Result{};
        connection_.reset();
        return;
      case kFields:
      case DISPID_VALUE: return SetObject(result, new FieldsObject(session(), result_));
      case kGetRows: return GetRows(args, result);
      case kEOF:
        if (!r.open) Refuse(u"The record set is closed.");
        return SetBool(result, r.current >= r.rows.size());
      case kBOF:
        if (!r.open) Refuse(u"The record set is closed.");
        // No member moves to a place before the first row, so BOF is true only when there are no
        // rows.
        return SetBool(result, r.rows.empty());
      case kMoveNext:
        CheckRow(r);
        // May step from the last row to rows.size(), which is EOF; one more MoveNext is then
        // refused by CheckRow.
        ++r.current;
        return;
      case kMoveFirst:
        if (!r.open) Refuse(u"The record set is closed.");
        // Possible because the rows stay in memory; nothing is sent to the server again. In an
        // empty set EOF stays true.
        r.current = 0;
        return;
      case kState: return SetLong(result, r.open ? adStateOpen : adStateClosed);
      case kRecordCount:
        if (!r.open) Refuse(u"The record set is closed.");
        return SetLong(result, -1);  // forward-only: not known, as ADO answers
    }
    Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
  }

 private:
  // GetRows(rows = -1, start, fields): a (field, row) array of the rows from the current one.
  void GetRows(const Args &args, VARIANT *result) {
    Result &r = *result_;
    if (!r.open) Refuse(u"The record set is closed.");
    // A missing or negative number takes all rows that are left; 0 gives an array without rows and
    // leaves the current row where it is.
    int32_t wanted = args.Has(0) ? args.Long(0) : -1;
    if (args.Has(1)) {
      // Forward-only sets know one start: the current record (0).
      if (Args::AsLong(args.At(1)) != 0) Refuse(u"Only the current record can be the start.", E_INVALIDARG);
    }
    // Columns to copy, in the caller's order; a column may be listed twice. They are resolved
    // before the array is made, so a refused name leaves no array to destroy.
    std::vector<size_t> fields;
    if (args.Has(2)) {
      const VARIANT &which = args.At(2);
      if (which.vt & VT_ARRAY) {
        SAFEARRAY *list = which.parray;
        LONG lo = 0, hi = -1;
        if (!list || SafeArrayGetDim(list) != 1 || FAILED(SafeArrayGetLBound(list, 1, &lo)) ||
            FAILED(SafeArrayGetUBound(list, 1, &hi)))
          Refuse(u"The field list cannot be read.", E_INVALIDARG);
        for (LONG i = lo; i <= hi; ++i) {
          VARIANT item;
          VariantInit(&item);
          if (FAILED(SafeArrayGetElement(list, &i, &item))) Refuse(u"The field list cannot be read.", E_INVALIDARG);
          size_t index = 0;
          // FieldIndex leaves by an exception when the name is unknown, and `item` may own a
          // string that has to be freed first.
          try {
            index = FieldIndex(r, item);
          } catch (...) {
            VariantClear(&item);
            throw;
          }
          VariantClear(&item);
          fields.push_back(index);
        }
      } else {
        fields.push_back(FieldIndex(r, which));
      }
    } else {
      for (size_t i = 0; i < r.columns.size(); ++i) fields.push_back(i);
    }
    if (r.current >= r.rows.size())
      Refuse(u"Either BOF or EOF is true, or the current record has been deleted.");
    // With 5 rows and current at 3, 2 rows are available. Asking for 10 then gives 2, and asking
    // for 1 gives 1, so the copy below cannot run past the last row.
    size_t available = r.rows.size() - r.current;
    size_t count = wanted < 0 ? available : std::min<size_t>(available, size_t(wanted));
    // The first dimension counts fields and the second rows, both from 0: 3 fields and 2 rows give
    // the indexes (0..2, 0..1), in the order that `at` uses below.
    SAFEARRAYBOUND bounds[2] = {{ULONG(fields.size()), 0}, {ULONG(count), 0}};
    SAFEARRAY *array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) throw std::bad_alloc();
    for (size_t row = 0; row < count; ++row) {
      for (size_t f = 0; f < fields.size(); ++f) {
        LONG at[2] = {LONG(f), LONG(row)};
        VARIANT *slot = nullptr;
        if (FAILED(SafeArrayPtrOfIndex(array, at, reinterpret_cast<void **>(&slot))) || !slot) {
          // The array is not yet in `result`, so it must be destroyed here before Refuse leaves
          // the function.
          SafeArrayDestroy(array);
          Refuse(u"The rows could not be copied.", E_FAIL);
        }
        // CellValue writes straight into the array's slot, so destroying the array also frees the
        // cells filled so far.
        try {
          CellValue(r.columns[fields[f]], r.rows[r.current + row][fields[f]], slot);
        } catch (...) {
          SafeArrayDestroy(array);
          throw;
        }
      }
    }
    // Moved only after everything is copied, so after a failed call the same rows can be asked for
    // again. Reading all rows ends at rows.size(), which is EOF.
    r.current += count;
    VariantClear(result);
    result->vt = VT_ARRAY | VT_VARIANT;
    result->parray = array;
  }

  SharedResult result_ = std::make_shared<Result>();
  // Not read again after Load: it keeps the state alive while the set is open, above all a
  // connection that Open made from a text and that has no other holder.
  SharedConnection connection_;
};

Dispatch *OpenedRecordset(std::shared_ptr<Session> session, const SharedConnection &connection,
                          const std::u16string &sql, const std::vector<qv::odbc::Value> &parameters,
                          int32_t timeout) {
  auto *set = new RecordsetObject(std::move(session));
  // Load throws when the statement is refused. The new object then has no other owner, so its one
  // reference is given back before the exception goes on.
  try {
    set->Load(connection, sql, parameters, timeout);
  } catch (...) {
    set->Release();
    throw;
  }
  return set;
}

// --- Command --------------------------------------------------------------------------------

struct ParameterState {
  std::u16string name;
  // adEmpty means that no type was given; BindValue then goes by the type of the value itself.
  int32_t type = adEmpty;
  int32_t direction = adParamInput;
  int32_t size = 0;
  // Owned by this struct and cleared by its destructor. States are passed around by shared
  // pointer; a plain copy of the struct would have the same string freed twice.
  VARIANT value;
  ParameterState() { VariantInit(&value); }
  ~ParameterState() { VariantClear(&value); }
};
using SharedParameter = std::shared_ptr<ParameterState>;
using ParameterList = std::shared_ptr<std::vector<SharedParameter>>;

std::mutex gParameterMutex;
// Pairs an object's IDispatch address with its state, so that Append can recognise a caller's
// object without casting it. Several objects may stand here with the same state.
std::vector<std::pair<IDispatch *, SharedParameter>> gParameters;  // live parameter objects

class ParameterObject final : public AdoObject {
 public:
  ParameterObject(std::shared_ptr<Session> s, SharedParameter p) : AdoObject(std::move(s)), p_(std::move(p)) {
    std::lock_guard lock(gParameterMutex);
    gParameters.emplace_back(static_cast<IDispatch *>(static_cast<IDispatchEx *>(this)), p_);
  }
  // The table holds the state itself, so the object is not touched here. Null means that `d` is
  // not a live parameter object of this module.
  static SharedParameter From(IDispatch *d) {
    std::lock_guard lock(gParameterMutex);
    for (auto &[object, state] : gParameters)
      if (object == d) return state;
    return nullptr;
  }

 protected:
  ~ParameterObject() override {
    std::lock_guard lock(gParameterMutex);
    IDispatch *self = static_cast<IDispatch *>(static_cast<IDispatchEx *>(this));
    // Drops this object's entry alone; the state lives on in a command's list or in another object
    // over the same parameter.
    gParameters.erase(std::remove_if(gParameters.begin(), gParameters.end(),
                                     [&](const auto &entry) { return entry.first == self; }),
                      gParameters.end());
  }
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Name", kName, 0}, {u"Type", kType, 0}, {u"Direction", kDirection, 0},
                                      {u"Size", kSize, 0}, {u"Value", kValue, 0}, {u"_Default", DISPID_VALUE, 0}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    switch (id) {
      case kName:
        if (put) p_->name = Args::AsText(args.Value());
        else SetText(result, p_->name);
        return;
      case kType:
        if (put) p_->type = Args::AsLong(args.Value());
        else SetLong(result, p_->type);
        return;
      case kDirection:
        if (put) {
          int32_t d = Args::AsLong(args.Value());
          // Refused before it is stored, so `direction` does not change. Values go to the
          // statement only, and nothing here reads one back from it.
          if (d != adParamInput) Refuse(u"Only input parameters are supported.", E_INVALIDARG);
          p_->direction = d;
        } else {
          SetLong(result, p_->direction);
        }
        return;
      case kSize:
        // Kept so that it can be read back; BindValue does not use it.
        if (put) p_->size = Args::AsLong(args.Value());
        else SetLong(result, p_->size);
        return;
      case kValue:
      case DISPID_VALUE:
        if (put) {
          // The new value is copied first, so a failed copy leaves the old one in place.
          // VariantCopyInd follows a by-reference VARIANT, so what is kept does not depend on the
          // caller's variable.
          VARIANT copy;
          VariantInit(&copy);
          if (FAILED(VariantCopyInd(&copy, &args.Value()))) Refuse(u"The value cannot be kept.", E_OUTOFMEMORY);
          VariantClear(&p_->value);
          // A plain assignment moves ownership: `copy` is not cleared afterwards, because
          // p_->value now owns its content.
          p_->value = copy;
        } else if (FAILED(VariantCopy(result, &p_->value))) {
          Refuse(u"The value cannot be copied.", E_OUTOFMEMORY);
        }
        return;
    }
    Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
  }

 private:
  SharedParameter p_;
};

// Shares the command's list, so an Append through a collection fetched earlier counts for the next
// Execute.
class ParametersObject final : public AdoObject {
 public:
  ParametersObject(std::shared_ptr<Session> s, ParameterList list) : AdoObject(std::move(s)), list_(std::move(list)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Count", kCount, 0}, {u"Item", kItem, 1}, {u"_Default", DISPID_VALUE, 1},
                                      {u"Append", kAppend, 1}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put) Refuse(u"The property is read-only.", DISP_E_MEMBERNOTFOUND);
    switch (id) {
      case kCount: return SetLong(result, int32_t(list_->size()));
      case kAppend: {
        const VARIANT &v = args.At(0);
        SharedParameter p;
        if (IDispatch *d = DispatchOf(v)) {
          p = ParameterObject::From(d);
          d->Release();
        }
        if (!p) Refuse(u"Only parameters made by CreateParameter can be appended.", DISP_E_TYPEMISMATCH);
        // The position is what matters: Execute binds the values in list order and does not pass
        // the names. The state is shared, so a Value set later on the caller's object is used as
        // well.
        list_->push_back(p);
        return;
      }
      case kItem:
      case DISPID_VALUE: {
        const VARIANT &which = args.At(0);
        // Starts at an index that does not exist, which stands for "not found". A name without a
        // match or a negative number leaves it there and is refused below.
        size_t index = list_->size();
        if (which.vt == VT_BSTR) {
          // The loop runs to the end, so of several parameters with the same name the last one is
          // taken.
          for (size_t i = 0; i < list_->size(); ++i)
            if (_wcsicmp((*list_)[i]->name.c_str(), which.bstrVal ? which.bstrVal : u"") == 0) index = i;
        } else {
          int32_t n = Args::AsLong(which);
          if (n >= 0) index = size_t(n);
        }
        if (index >= list_->size())
          Refuse(u"Item cannot be found in the collection corresponding to the requested name or ordinal.",
                 DISP_E_BADINDEX);
        // A new object over the same state: setting Value through it changes what Execute binds.
        // Its constructor enters it in gParameters, so it can be handed to Append too.
        return SetObject(result, new ParameterObject(session(), (*list_)[index]));
      }
    }
    Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
  }

 private:
  ParameterList list_;
};

// A parameter's value as the ODBC layer binds it.
qv::odbc::Value BindValue(const ParameterState &p) {
  qv::odbc::Value out;
  const VARIANT &v = p.value;
  // A parameter without a value goes out as a default-made Value. This comes before the type is
  // looked at, so it holds for typed parameters too.
  if (v.vt == VT_EMPTY || v.vt == VT_NULL) return out;
  auto as = [&](VARTYPE vt, VARIANT *converted) {
    VariantInit(converted);
    // Converts under US English whatever the user's locale, so that a fraction is written with a
    // point: 1.5 becomes "1.5" and not "1,5".
    if (FAILED(VariantChangeTypeEx(converted, &v, 0x0409, 0, vt)))
      Refuse(u"A parameter's value does not fit its type.", DISP_E_TYPEMISMATCH);
  };
  VARIANT c;
  switch (p.type) {
    // A stated type decides over the value's own: the string "12" given for adInteger is bound as
    // the integer 12. VT_I8 and VT_R8 own no memory, so `c` needs no clearing in these branches.
    case adSmallInt: case adInteger: case adTinyInt: case adBigInt: case adBoolean:
      as(VT_I8, &c);
      out.kind = qv::odbc::Value::Kind::Integer;
      out.integer = c.llVal;
      return out;
    case adSingle: case adDouble:
      as(VT_R8, &c);
      out.kind = qv::odbc::Value::Kind::Real;
      out.real = c.dblVal;
      return out;
    default: break;
  }
  // Without a stated type the value decides: a VT_I4 of 5 is bound as an integer and a VT_R8 as a
  // real. Other kinds, such as dates and currency, go on to the text form.
  if (p.type == adEmpty) {
    switch (v.vt) {
      case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_UI1: case VT_UI2: case VT_UI4: case VT_INT:
      case VT_UINT: case VT_BOOL:
        as(VT_I8, &c);
        out.kind = qv::odbc::Value::Kind::Integer;
        out.integer = c.llVal;
        return out;
      case VT_R4: case VT_R8:
        as(VT_R8, &c);
        out.kind = qv::odbc::Value::Kind::Real;
        out.real = c.dblVal;
        return out;
      default: break;
    }
  }
  as(VT_BSTR, &c);
  out.kind = qv::odbc::Value::Kind::Text;
  // The length comes from the BSTR and not from a terminating zero, so a text with a zero
  // character inside is bound whole.
  out.text.assign(c.bstrVal ? c.bstrVal : u"", c.bstrVal ? SysStringLen(c.bstrVal) : 0);
  VariantClear(&c);
  return out;
}

class CommandObject final : public AdoObject {
 public:
  explicit CommandObject(std::shared_ptr<Session> s) : AdoObject(std::move(s)) {}

 protected:
  ~CommandObject() override {
    if (activeObject_) activeObject_->Release();
  }
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"ActiveConnection", kActiveConnection, 0}, {u"CommandText", kCommandText, 0},
                                      {u"CommandType", kCommandType, 0}, {u"CreateParameter", kCreateParameter, 5},
                                      {u"Parameters", kParameters, 0}, {u"Execute", kExecute, 3},
                                      {u"CommandTimeout", kCommandTimeout, 0}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    switch (id) {
      case kActiveConnection:
        if (put) {
          const VARIANT &v = args.Value();
          if ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.punkVal) {
            IDispatch *d = DispatchOf(v);
            // A null `d` and a foreign object are refused alike. The reference from DispatchOf
            // must be given back first, since Refuse does not return.
            SharedConnection c = d ? ConnectionObject::From(d) : nullptr;
            if (!c) {
              if (d) d->Release();
              Refuse(u"The active connection is not a connection of this module.", E_INVALIDARG);
            }
            // The old object is let go only after the new one is accepted, so a refused assignment
            // leaves the command as it was. `d` has a reference of its own, so assigning the same
            // object again is fine too.
            if (activeObject_) activeObject_->Release();
            activeObject_ = d;
            connection_ = c;
          } else if (v.vt == VT_NULL || v.vt == VT_EMPTY) {
            if (activeObject_) activeObject_->Release();
            activeObject_ = nullptr;
            connection_.reset();
          } else {
            auto c = std::make_shared<ConnectionState>();
            // May throw; the command's present connection is replaced only after the new one is
            // open.
            ConnectionObject::OpenState(c, Args::AsText(v), {}, {});
            if (activeObject_) activeObject_->Release();
            activeObject_ = nullptr;
            connection_ = c;
          }
          return;
        }
        if (activeObject_) {
          // One reference for the caller, besides the one that the command keeps.
          activeObject_->AddRef();
          VariantClear(result);
          result->vt = VT_DISPATCH;
          result->pdispVal = activeObject_;
        } else {
          // Null is given both for no connection and for one made from a text, which has no
          // connection object to return.
          VariantClear(result);
          result->vt = VT_NULL;
        }
        return;
      case kCommandTimeout:
        if (put) {
          int32_t value = Args::AsLong(args.Value());
          if (value < 0) Refuse(u"The time-out cannot be negative.", E_INVALIDARG);
          // Independent of the connection's CommandTimeout: Execute uses this value even if the
          // connection has another.
          timeout_ = value;
        } else {
          SetLong(result, timeout_);
        }
        return;
      case kCommandText:
        if (put) text_ = Args::AsText(args.Value());
        else SetText(result, text_);
        return;
      case kCommandType:
        if (put) {
          int32_t type = Args::AsLong(args.Value());
          if (type != adCmdText && type != adCmdUnknown) Refuse(u"Only command texts are supported.", E_INVALIDARG);
          // Kept so that it can be read back; Execute sends text_ in the same way for both values.
          type_ = type;
        } else {
          SetLong(result, type_);
        }
        return;
      case kCreateParameter: {
        // Leaving the switch ends in the refusal after it, so an attempt to assign to a method or
        // to Parameters gets "No such member."
        if (put) break;
        auto p = std::make_shared<ParameterState>();
        if (args.Has(0)) p->name = args.Text(0);
        if (args.Has(1)) p->type = args.Long(1);
        if (args.Has(2)) {
          p->direction = args.Long(2);
          if (p->direction != adParamInput) Refuse(u"Only input parameters are supported.", E_INVALIDARG);
        }
        if (args.Has(3)) p->size = args.Long(3);
        // The copy follows a by-reference argument, so the parameter does not depend on the
        // caller's variable. If it fails, the shared pointer frees the unfinished state.
        if (args.Has(4) && FAILED(VariantCopyInd(&p->value, &args.At(4))))
          Refuse(u"The value cannot be kept.", E_OUTOFMEMORY);
        // The parameter is not yet part of the command; it takes part in Execute only after
        // Parameters.Append.
        return SetObject(result, new ParameterObject(session(), p));
      }
      case kParameters:
        if (put) break;
        return SetObject(result, new ParametersObject(session(), parameters_));
      case kExecute: {
        if (put) break;
        if (!connection_) Refuse(u"The command has no active connection.");
        std::vector<qv::odbc::Value> values;
        // Values are converted at each Execute, so a command can be run again after its parameters
        // were changed. One that does not fit its type refuses the call before anything is sent.
        for (const auto &p : *parameters_) values.push_back(BindValue(*p));
        return SetObject(result, OpenedRecordset(session(), connection_, text_, values, timeout_));
      }
    }
    Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
  }

 private:
  // The connection object as the caller gave it, with one reference held, so that ActiveConnection
  // can return it. Statements run on connection_; the two are set together.
  IDispatch *activeObject_ = nullptr;
  SharedConnection connection_;
  std::u16string text_;
  int32_t type_ = adCmdUnknown;
  int32_t timeout_ = DefaultCommandTimeout();
  // Shared with ParametersObject instances, which may outlive the command.
  ParameterList parameters_ = std::make_shared<std::vector<SharedParameter>>();
};

}  // namespace

// Exceptions must not reach the COM caller, so a failure becomes null. The new object's first
// reference goes to the caller, and the cast through IDispatchEx gives the address that
// ConnectionObject::From compares.
IDispatch *NewConnection() {
  try {
    return static_cast<IDispatchEx *>(new ConnectionObject(NewSession()));
  } catch (...) {
    return nullptr;
  }
}
IDispatch *NewRecordset() {
  try {
    return static_cast<IDispatchEx *>(new RecordsetObject(NewSession()));
  } catch (...) {
    return nullptr;
  }
}
IDispatch *NewCommand() {
  try {
    return static_cast<IDispatchEx *>(new CommandObject(NewSession()));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace qv::ado
