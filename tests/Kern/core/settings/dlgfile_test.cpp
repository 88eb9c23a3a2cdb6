// The scriptable file dialog: its members as a script calls them, its identity, and a run
// of the dialog with a queued answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include "settings/dlgfile.h"
#include "support/test_env.h"

namespace {

// The helpers drive one save dialog through IDispatch, as a script would: Id looks a name up, Call
// passes its arguments to Invoke, and Put and Get wrap Call for text properties. SetUp makes a new
// object for each test, and dialog holds the reference that TearDown gives back.
class DlgFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateDlgFileSave(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dialog)), S_OK); }
  void TearDown() override {
    dialog->Release();
    // The queue of answers lives outside the dialog object, so an answer that a test left unused
    // would otherwise be waiting for the next one.
    qvtest::ui::ClearCommonDialogAnswers();
  }
  DISPID Id(const WCHAR *name) {
    DISPID id = DISPID_UNKNOWN;
    BSTR text = SysAllocString(name);
    IDispatchEx *ex = nullptr;
    dialog->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&ex));
    ex->GetDispID(text, fdexNameCaseInsensitive, &id);
    ex->Release();
    SysFreeString(text);
    return id;
  }
  // Takes over the arguments: the vector is a copy, but its strings are the caller's own, and they
  // are cleared here after the call. The result stays with the caller to clear.
  HRESULT Call(const WCHAR *name, WORD flags, std::vector<VARIANT> args, VARIANT *result) {
    std::reverse(args.begin(), args.end());  // arguments travel last first
    DISPID put = DISPID_PROPERTYPUT;
    // A property put must name its value DISPID_PROPERTYPUT, and named arguments come first in the
    // array. After the reversal the value, passed last, is at index 0, where that one name applies
    // to it.
    DISPPARAMS params{args.data(), (flags & DISPATCH_PROPERTYPUT) ? &put : nullptr, static_cast<UINT>(args.size()),
                      (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
    HRESULT hr = dialog->Invoke(Id(name), IID_NULL, 0, flags, &params, result, nullptr, nullptr);
    for (VARIANT &v : args) VariantClear(&v);
    return hr;
  }
  static VARIANT Text(const WCHAR *text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
  }
  void Put(const WCHAR *name, const WCHAR *text) {
    // A failed ASSERT leaves only Put; the calling test goes on.
    ASSERT_EQ(Call(name, DISPATCH_PROPERTYPUT, {Text(text)}, nullptr), S_OK) << qv::ToUtf8(name);
  }
  std::u16string Get(const WCHAR *name) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(Call(name, DISPATCH_PROPERTYGET, {}, &result), S_OK);
    // A null string counts as no text here, so a test that expects u"" also requires a real, empty
    // BSTR.
    std::u16string text = result.vt == VT_BSTR && result.bstrVal ? result.bstrVal : u"(not a text)";
    VariantClear(&result);
    return text;
  }

  IDispatch *dialog = nullptr;
};

TEST_F(DlgFile, FileNames) {
  struct NameCase {
    const char *name;
    const WCHAR *put;
    const WCHAR *expected;
  };
  // The query of the first case holds a slash too: cutting at the last slash of the whole text
  // would give "y", so the query has to go first.
  const NameCase cases[] = {
      {"a web address keeps its last segment before the query", u"https://host/dir/report.html?page=2&x=/y",
       u"report.html"},
      {"a drive path with slashes keeps the whole path", u"C:/work/sub/file.txt", u"C:\\work\\sub\\file.txt"},
      {"a plain name", u"notes.txt", u"notes.txt"},
      {"nothing", u"", u""},
  };
  // One dialog serves all the cases in turn, so the last one also shows that putting an empty text
  // removes "notes.txt".
  for (const NameCase &c : cases) {
    Put(u"FileName", c.put);
    EXPECT_EQ(Get(u"FileName"), c.expected) << c.name;
  }
}

TEST_F(DlgFile, PathFilterAndExtension) {
  Put(u"FileName", u"C:\\work\\sub\\file.txt");
  // Put requires S_OK, so this call is accepted although the value has no effect.
  Put(u"Path", u"D:\\elsewhere");
  EXPECT_EQ(Get(u"Path"), u"C:\\work\\sub");  // the current file's folder, not the one put
  Put(u"Filter", u"Text|*.txt|All files|*.*||");
  EXPECT_EQ(Get(u"Filter"), u"");
  EXPECT_EQ(Get(u"DefExtension"), u"");
  Put(u"DefExtension", u"txt");
  EXPECT_EQ(Get(u"DefExtension"), u"txt");
}

TEST_F(DlgFile, MembersAreEitherMethodsOrProperties) {
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(Call(u"DoModal", DISPATCH_PROPERTYGET, {}, &result), DISP_E_BADCALLEE);
  EXPECT_EQ(Call(u"Path", DISPATCH_METHOD, {}, &result), DISP_E_BADCALLEE);
  EXPECT_EQ(Call(u"filename", DISPATCH_PROPERTYGET, {}, &result), S_OK);  // found without case
  VariantClear(&result);
}

TEST_F(DlgFile, AnswersItsOwnIdentifierWithItself) {
  IUnknown *own = nullptr;
  ASSERT_EQ(dialog->QueryInterface(IID_iDlgFile, reinterpret_cast<void **>(&own)), S_OK);
  IDispatch *again = nullptr;
  ASSERT_EQ(own->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&again)), S_OK);
  EXPECT_EQ(static_cast<IUnknown *>(again), own);
  again->Release();
  own->Release();
  // The outer object only has to be non-null to ask for aggregation.
  IUnknown *outer = dialog;
  void *none = nullptr;
  EXPECT_EQ(CreateDlgFileOpen(outer, IID_IDispatch, &none), CLASS_E_NOAGGREGATION);
}

TEST_F(DlgFile, ARunTakesTheQueuedAnswerAndKeepsTheTitle) {
  std::filesystem::path target = std::filesystem::path(qvtest::Home()) / "dlgfile" / "saved.txt";
  std::filesystem::create_directories(target.parent_path());
  std::u16string wanted = qv::FromUtf8(target.string());
  qvtest::ui::QueueFileDialogAnswer(wanted);
  VARIANT owner;
  VariantInit(&owner);
  owner.vt = VT_I4;
  owner.lVal = 0;
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(u"DoModal", DISPATCH_METHOD, {owner, Text(u"Save the list")}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 1);
  EXPECT_EQ(Get(u"FileName"), wanted);
  // The cancelled run after it: 0, and the name stays.
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  // Init without a clear is enough, because the old result was a VT_I4 and owned nothing.
  VariantInit(&result);
  ASSERT_EQ(Call(u"DoModal", DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(result.lVal, 0);
  IDispatchEx *own = nullptr;
  ASSERT_EQ(dialog->QueryInterface(IID_iDlgFile, reinterpret_cast<void **>(&own)), S_OK);
  auto *object = static_cast<iDlgFile *>(static_cast<bDispatch *>(own));
  EXPECT_EQ(object->Record().lpstrTitle, nullptr);  // the title was for the first run only
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(object->NewObject(&copy), S_OK);
  ASSERT_EQ(copy.vt, VT_DISPATCH);
  // Get reads through dialog, so the copy takes its place for one call. Swapping back before the
  // clear lets VariantClear release the copy and TearDown the original.
  std::swap(dialog, copy.pdispVal);
  EXPECT_EQ(Get(u"FileName"), wanted);  // the copy has the record's values
  std::swap(dialog, copy.pdispVal);
  VariantClear(&copy);
  object->Release();
}

}  // namespace
