// The look-up record set object without a server: its numbered values, languages, a connection
// without password, the reconnect's hold and the script members' edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <win32/oleauto.h>

#include <win32/wstring.h>

#include "logsink.h"
#include "recordset.h"

namespace {

// Plain connection strings: host, term base, languages, user, password, then the conditions.
iExchangeData *Open(const std::u16string &connection) {
  LOOKUP_CREATE record;
  record.connection = connection;
  return iExchangeData::Create(record);
}

// Two empty fields follow the password, then comes the one condition that is set. Its inner quotes
// carry a backslash in the connection text, and the descriptor returns them without it: "Status" =
// "x".
constexpr const char16_t *kWithProhibitTarget =
    u"\"h\",\"1\",\"1033\",\"1031\",\"u\",\"pw\",,,exp:\"\\\"Status\\\" = \\\"x\\\"\"";

TEST(LookUpRecordSetObject, NumberedValues) {
  iExchangeData *object = Open(kWithProhibitTarget);
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->Descriptor().Text(CLookUpConnection::kProhibitTarget), u"\"Status\" = \"x\"");
  // One row per call of GetValue. Any result other than S_OK, including S_FALSE for a condition
  // that is not set, must leave both buffer and size as they were.
  const struct Case {
    DWORD what;
    // Size goes in as bytes. For text it comes back as characters without the terminator: "source"
    // needs 7 * 2 = 14 bytes and returns 6. For a number it comes back as 4 bytes.
    ULONG room;  // bytes
    HRESULT hr;
    const char16_t *text;  // null: a number
    LONG number;
  } cases[] = {
      {21, 64, S_FALSE, nullptr, 0},  // no prohibit-source condition: the buffer stays as it was
      {22, 64, S_OK, u"prohibit-target", 0},
      {24, 64, S_OK, u"true", 0},
      {26, 64, S_FALSE, nullptr, 0},
      {15, 4, TYPE_E_BUFFERTOOSMALL, nullptr, 0},
      {15, 14, S_OK, u"source", 0},
      {16, 12, TYPE_E_BUFFERTOOSMALL, nullptr, 0},
      {30, 64, S_OK, u"prefer", 0},
      {3, 4, S_OK, nullptr, 30000},
      {3, 3, TYPE_E_BUFFERTOOSMALL, nullptr, 0},
      {4, 4, S_OK, nullptr, 1},
      {11, 4, S_OK, nullptr, 1033},
      {12, 4, S_OK, nullptr, 1031},
      {13, 4, S_OK, nullptr, 0},
      {19, 4, S_OK, nullptr, 1},
      {2, 64, E_INVALIDARG, nullptr, 0},
      {25, 64, E_INVALIDARG, nullptr, 0},
  };
  for (const Case &c : cases) {
    // 32 characters are 64 bytes, the largest room in the table. The '#' filling shows whether a
    // call that did not return S_OK wrote anything.
    WCHAR buffer[32];
    for (WCHAR &w : buffer) w = u'#';
    ULONG size = c.room;
    EXPECT_EQ(object->GetValue(c.what, buffer, &size), c.hr) << c.what;
    if (c.hr != S_OK) {
      EXPECT_EQ(buffer[0], u'#') << c.what;
      EXPECT_EQ(size, c.room) << c.what;
    } else if (c.text) {
      EXPECT_EQ(std::u16string(buffer), c.text) << c.what;
      EXPECT_EQ(size, std::char_traits<char16_t>::length(c.text)) << c.what;
    } else {
      LONG value = 0;
      // The number's bytes lie in an array of characters, so they are copied out and not read
      // through a cast pointer.
      std::memcpy(&value, buffer, 4);
      EXPECT_EQ(value, c.number) << c.what;
      EXPECT_EQ(size, 4u) << c.what;
    }
  }
  ULONG size = 4;
  EXPECT_EQ(object->GetValue(11, nullptr, &size), E_POINTER);
  object->Release();
}

TEST(LookUpRecordSetObject, LanguagesAndSetValue) {
  iExchangeData *object = Open(kWithProhibitTarget);
  ASSERT_NE(object, nullptr);
  const LONG zero = 0, german = 1031;
  // A language of 0 is accepted with S_OK but not stored: the source language stays 1033, and the
  // index look-ups below depend on that.
  EXPECT_EQ(object->SetValue(11, &zero, 4), S_OK);
  EXPECT_EQ(object->Descriptor().Int(CLookUpConnection::kSourceLcid), 1033);
  // The failures differ. A wrong size for the language and the number 9 give E_INVALIDARG, while 3
  // bytes for number 7 give E_FAIL. Number 6 accepts a null pointer with size 0.
  EXPECT_EQ(object->SetValue(11, &german, 2), E_INVALIDARG);
  EXPECT_EQ(object->SetValue(9, &german, 4), E_INVALIDARG);
  EXPECT_EQ(object->SetValue(7, &german, 3), E_FAIL);
  EXPECT_EQ(object->SetValue(6, nullptr, 0), S_OK);
  LONG index = -1;
  // The source language has index 0 and the target language index 1. A language outside the pair
  // fails and has no index.
  EXPECT_EQ(object->GetLanguageIndex(1033, &index), S_OK);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(object->GetLanguageIndex(1031, &index), S_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(object->GetLanguageIndex(1036, &index), E_FAIL);
  EXPECT_EQ(object->GetLanguageIndex(1033, nullptr), E_POINTER);
  // A null pointer gives E_FAIL here, unlike GetLanguageIndex, which answers E_POINTER.
  EXPECT_EQ(object->GetEntryCount(nullptr), E_FAIL);
  object->Release();
}

// The object is still created when the password is empty; it is the later calls that fail.
TEST(LookUpRecordSetObject, AnEmptyPasswordLoadsNothing) {
  iExchangeData *object = Open(u"\"h\",\"1\",\"1033\",\"1031\",\"u\",\"\"");
  ASSERT_NE(object, nullptr);
  ULONG count = 7;
  EXPECT_EQ(object->GetRecordCount(&count), E_FAIL);
  EXPECT_EQ(object->Validate(), E_FAIL);
  IRecordSetQV *terms = nullptr;
  EXPECT_EQ(object->GetTermList(&terms), E_NOINTERFACE);
  // On the same object a null pointer gives E_POINTER and not E_NOINTERFACE, so the pointer is
  // checked before the missing terms are reported.
  EXPECT_EQ(object->GetTermList(nullptr), E_POINTER);
  object->Release();
}

TEST(LookUpRecordSetObject, TheCurrentConnectionStringChangesNothing) {
  iExchangeData *object = Open(kWithProhibitTarget);
  ASSERT_NE(object, nullptr);
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(object->GetConnection(heap, &text, &length), S_OK);
  // The text is copied before it is freed, because the copy is what goes back into SetConnection.
  const std::u16string current(text, length);
  heap->Free(text);
  // Cleared first, so that whatever opening the connection recorded here cannot hide or imitate a
  // change made by SetConnection.
  object->Descriptor().changes = 0;
  EXPECT_EQ(object->SetConnection(current.c_str()), S_OK);
  EXPECT_EQ(object->Descriptor().changes, 0u);
  EXPECT_EQ(object->GetConnection(nullptr, &text, &length), E_POINTER);
  object->Release();
}

TEST(LookUpRecordSetObject, AReconnectHoldsUntilTheObjectGoes) {
  iExchangeData *object = Open(kWithProhibitTarget);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Execute(2, 0, 0), E_INVALIDARG);
  EXPECT_EQ(object->Execute(1, 0, 0), S_OK);
  LONG free = -1;
  ULONG size = 4;
  // Value 4 reads 1 on a newly opened object, as in the table of NumberedValues, and 0 once
  // Execute(1) has begun the reconnect.
  EXPECT_EQ(object->GetValue(4, &free, &size), S_OK);
  EXPECT_EQ(free, 0);
  // Destruction ends the hold job at once through its cancel event.
  object->Release();
}

// Calls a member by name: flags DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT.
HRESULT Call(iExchangeData *object, const char16_t *name, WORD flags, std::initializer_list<VARIANT> args,
             VARIANT *result) {
  // Finds the member's id by name and invokes it. A failed look-up is returned as it is, after the
  // name has been freed. The caller clears the result.
  DISPID id = 0;
  BSTR bname = SysAllocString(name);
  HRESULT hr = object->GetDispID(bname, 0, &id);
  SysFreeString(bname);
  if (FAILED(hr)) return hr;
  // Room for four arguments; a call with more needs a larger array. The copies are shallow, so
  // strings in them still belong to the caller.
  VARIANT list[4];
  UINT n = 0;
  for (const VARIANT &a : args) list[n++] = a;
  std::reverse(list, list + n);  // last argument first
  // A property put must name its new value with DISPID_PROPERTYPUT. Named arguments come first in
  // the list, which holds because reversing puts the value at index 0.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{list, (flags & DISPATCH_PROPERTYPUT) ? &named : nullptr, n,
                    (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
  return object->InvokeEx(id, 0, flags, &params, result, nullptr, nullptr);
}

VARIANT Int(LONG n) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// One result variable serves all the calls, so it is cleared after each call that can leave a
// string in it.
TEST(LookUpRecordSetObject, ScriptMembersEdgeCases) {
  iExchangeData *object = Open(kWithProhibitTarget);
  ASSERT_NE(object, nullptr);
  VARIANT result{};
  EXPECT_EQ(Call(object, u"PropertyPage", DISPATCH_PROPERTYGET, {Int(2)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_NULL);
  EXPECT_EQ(Call(object, u"IndividualValues", DISPATCH_METHOD, {Int(2)}, &result), DISP_E_BADINDEX);

  VARIANT text{};
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"\"Status\" = \"approved\"");
  // Condition(1, text) sets the target condition and returns the new text. The two descriptor
  // checks show that the source condition stays empty.
  EXPECT_EQ(Call(object, u"Condition", DISPATCH_METHOD, {Int(1), text}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  if (result.vt == VT_BSTR) {
    EXPECT_EQ(std::u16string(result.bstrVal), u"\"Status\" = \"approved\"");
  }
  VariantClear(&result);
  EXPECT_EQ(object->Descriptor().Text(CLookUpConnection::kTargetCondition), u"\"Status\" = \"approved\"");
  EXPECT_EQ(object->Descriptor().Text(CLookUpConnection::kSourceCondition), u"");
  // Without an index the answer is empty although the target condition has just been set, so a
  // missing index does not mean 1.
  EXPECT_EQ(Call(object, u"Condition", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  if (result.vt == VT_BSTR) {
    EXPECT_EQ(std::u16string(result.bstrVal), u"");
  }
  VariantClear(&result);
  EXPECT_EQ(Call(object, u"Condition", DISPATCH_METHOD, {Int(2)}, &result), DISP_E_BADINDEX);

  // The connection was opened with the password "pw", yet the member returns an empty string. The
  // hash is what PwdMD5 gives, the same one the descriptor holds.
  EXPECT_EQ(Call(object, u"Password", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  if (result.vt == VT_BSTR) {
    EXPECT_EQ(std::u16string(result.bstrVal), u"");
  }
  VariantClear(&result);
  EXPECT_EQ(Call(object, u"PwdMD5", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  if (result.vt == VT_BSTR) {
    EXPECT_EQ(std::u16string(result.bstrVal), object->Descriptor().PasswordHash(0));
  }
  VariantClear(&result);
  EXPECT_EQ(Call(object, u"PwdMD5", DISPATCH_METHOD, {Int(1)}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(object, u"Host", DISPATCH_PROPERTYPUT, {Int(5)}, nullptr), S_OK);  // a number is text "5"
  // Connect can be found by name, but reading it as a property is refused.
  EXPECT_EQ(Call(object, u"Connect", DISPATCH_PROPERTYGET, {}, &result), DISP_E_BADCALLEE);

  // The current connection string changes nothing.
  EXPECT_EQ(Call(object, u"ConnectString", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  // The Condition and Host calls above have already made changes, so the value is compared with
  // this snapshot and not with 0.
  const DWORD before = object->Descriptor().changes;
  // The string just read is passed straight back as the argument, so result is cleared only after
  // this call.
  EXPECT_EQ(Call(object, u"ConnectString", DISPATCH_PROPERTYPUT, {result}, nullptr), S_OK);
  EXPECT_EQ(object->Descriptor().changes, before);
  VariantClear(&result);
  VariantClear(&text);

  // A null object pointer has no value that could be turned into text, so the put fails, whereas
  // the number given to Host was converted.
  VARIANT nothing{};
  nothing.vt = VT_DISPATCH;
  EXPECT_EQ(Call(object, u"User", DISPATCH_PROPERTYPUT, {nothing}, nullptr), DISP_E_TYPEMISMATCH);
  object->Release();
}

// Without a provider every query fails: both jobs fail for good, are reported as warnings
// with the error, and the source does not connect.
TEST(LookUpRecordSetObject, AJobThatFailedForGoodIsAWarningAndDoesNotConnect) {
  // The test keeps its own reference to the log and drops it last, because the entries are read
  // after the calls on the object.
  auto *log = new CLogSink(true);
  LOOKUP_CREATE record;
  record.connection = kWithProhibitTarget;
  record.log = UnkOf(log);
  iExchangeData *object = iExchangeData::Create(record);
  ASSERT_NE(object, nullptr);
  // Both jobs belong to this preparation. The log is read after GetRecordCount and CanConnect have
  // returned; the test has no other wait for the jobs.
  object->PrepareConnection();
  ULONG count = 0;
  EXPECT_EQ(object->GetRecordCount(&count), E_FAIL);
  VARIANT result{};
  // The call itself succeeds. That the source cannot connect is told by the value, a VT_I4 of 0
  // and not a VT_BOOL.
  EXPECT_EQ(Call(object, u"CanConnect", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 0);
  EXPECT_EQ(log->Count(u": ok"), 0u) << qv::ToUtf8(log->All());
  // Counts the entries of level 20 that name one of the two jobs. One warning for each makes 2, so
  // a job reported twice or not at all changes the total.
  size_t warnings = 0;
  for (const CLogSink::Entry &e : log->entries)
    if (e.level == 20 && (e.text.find(u"SIGNAL_DATABASENAMES: ") != std::u16string::npos ||
                          e.text.find(u"SIGNAL_TERMLIST: ") != std::u16string::npos))
      ++warnings;
  EXPECT_EQ(warnings, 2u) << qv::ToUtf8(log->All());
  object->Release();
  log->Release();
}

}  // namespace
