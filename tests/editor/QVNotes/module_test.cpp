// QVNotes loaded by name as the editor and the core load it: its exports, its identity, the
// objects it makes, its script members, and the round trip of two comments of a segment
// through a side file, read back by a second object and by the core's error list.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <interfaces/comments.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include <win32/oleauto.h>
#include "errlist.h"
#include "notesfixture.h"
#include "objects/alloc.h"
#include "support/test_env.h"
#include "win32/wstring.h"

namespace {
using namespace qvnotes_test;
namespace fs = std::filesystem;

// The identity the object reports through IPersist. It is not the key for making one: the export
// refuses it and wants GUID_NULL.
const CLSID kNotesClsid = {0x3F9B2B4F, 0xD8B7, 0x485D, {0x9D, 0x7F, 0xBA, 0xB6, 0x5D, 0x88, 0xEF, 0x76}};

PFN_DLLGETCLASSOBJECT NotesModule() {
  // The static loads the module once for all tests and nothing frees it, so its code stays in
  // place for every object made from it. If loading fails, the null returned below is reported by
  // the ASSERT in SetUp.
  static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVNotes.dll").c_str());
  if (!module) return nullptr;
  return reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
}

// Asks an object for another interface. The result carries its own reference, which the caller
// must release; a refusal gives null, whatever the call left in out.
template <class I>
I *As(IUnknown *object, REFIID riid) {
  I *out = nullptr;
  return SUCCEEDED(object->QueryInterface(riid, reinterpret_cast<void **>(&out))) ? out : nullptr;
}

// Each test works on a new plug-in object with its own store and its own folder, so neither open
// files nor side files pass from one test to the next.
class NotesModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    get = NotesModule();
    ASSERT_NE(get, nullptr);
    // With GUID_NULL as the class the export returns the finished object itself, not a class
    // factory.
    ASSERT_EQ(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugIn)), S_OK);
    // These are three more interfaces of the one object behind plugIn, each with its own
    // reference, so TearDown has four to release.
    files = As<ICommentFiles>(plugIn, IID_ICommentFiles);
    insert = As<ICommentAutoInsert>(plugIn, IID_ICommentAutoInsert);
    maker = As<IObjectCapabilites>(plugIn, IID_IObjectCapabilites);
    ASSERT_TRUE(files && insert && maker);
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = qvtest::FreshFolder(std::string("module_") + info->name());
    document = Wide(folder / "guide.ttx");
    heap = new iMallocHeap;
  }
  void TearDown() override {
    for (IUnknown *part : std::initializer_list<IUnknown *>{maker, insert, files, plugIn})
      if (part) part->Release();
    heap->Release();
  }
  // Makes an enumerator on the store of the given object; the caller releases it. A function that
  // returns a value cannot use ASSERT, so after a failure the result may be null.
  ICommentEnumSegment *NewWalk(IObjectCapabilites *from) {
    ICommentEnumSegment *walk = nullptr;
    EXPECT_EQ(from->CreateObject(nullptr, IID_ICommentEnumSegment, reinterpret_cast<void **>(&walk)), S_OK);
    return walk;
  }
  std::u16string Text(ICommentEnumSegment *walk, ULONG position) {
    COMMENT_INFO info{};
    // The size must be set before the call: the enumerator compares it with the struct it expects
    // and answers TYPE_E_BUFFERTOOSMALL when it is too small.
    info.size = sizeof(info);
    if (FAILED(walk->GetComment(position, COMMENTINFO_TEXT, heap, &info)) || !info.text) return u"(none)";
    std::u16string text = info.text;
    // The text was allocated from the heap passed to GetComment, so it is copied first and then
    // given back to that same heap.
    heap->Free(info.text);
    return text;
  }

  PFN_DLLGETCLASSOBJECT get = nullptr;
  IPlugIn *plugIn = nullptr;
  ICommentFiles *files = nullptr;
  ICommentAutoInsert *insert = nullptr;
  IObjectCapabilites *maker = nullptr;
  fs::path folder;
  std::u16string document;
  iMallocHeap *heap = nullptr;
};

TEST_F(NotesModuleTest, HandsOutNewObjectsForNullClassOnly) {
  static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVNotes.dll").c_str());
  auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), S_FALSE);  // the fixture's object lives
  EXPECT_EQ(GetProcAddress(module, "DllRegisterServer"), nullptr);
  // Starts as a value that is not null, so the null found after the refused call shows that the
  // export itself cleared it.
  IUnknown *object = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(get(kNotesClsid, IID_IPlugIn, reinterpret_cast<void **>(&object)), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&object)), E_NOINTERFACE);
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(get(GUID_NULL, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  IPlugIn *other = As<IPlugIn>(dispatch, IID_IPlugIn);
  ASSERT_NE(other, nullptr);
  // Both pointers are of the same interface, so different values mean different objects: the
  // export makes a new one on each call.
  EXPECT_NE(other, plugIn);
  other->Release();
  dispatch->Release();
  LONG order = 0;
  EXPECT_EQ(plugIn->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
  IPersist *persist = As<IPersist>(plugIn, IID_IPersist);
  CLSID clsid{};
  ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, kNotesClsid));
  persist->Release();
  IPropertyPage *page = As<IPropertyPage>(plugIn, IID_IPropertyPage);
  ASSERT_NE(page, nullptr);
  PROPPAGEINFO pageInfo{};
  pageInfo.cb = sizeof(pageInfo);
  ASSERT_EQ(page->GetPageInfo(&pageInfo), S_OK);
  EXPECT_EQ(std::u16string(pageInfo.pszTitle), u"QVNotes");
  // The page allocates these strings with the COM allocator and the caller owns them.
  // CoTaskMemFree accepts null, so a string the page left out needs no test.
  CoTaskMemFree(pageInfo.pszTitle);
  CoTaskMemFree(pageInfo.pszDocString);
  CoTaskMemFree(pageInfo.pszHelpFile);
  page->Release();
}

TEST_F(NotesModuleTest, MakesSegmentEnumeratorsOnly) {
  // As with the export, the value that is not null shows that a refused CreateObject clears the
  // result.
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(maker->CreateObject(nullptr, IID_IUnknown, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(maker->CreateObject(nullptr, IID_ICommentEnumSegment, nullptr), E_POINTER);
  EXPECT_EQ(maker->GetCapabilities(IID_ICommentEnumSegment, 0, nullptr), E_NOTIMPL);
  ICommentEnumSegment *walk = NewWalk(maker);
  ASSERT_NE(walk, nullptr);
  walk->Release();
}

TEST_F(NotesModuleTest, TwoObjectsHaveTwoStores) {
  IPlugIn *second = nullptr;
  ASSERT_EQ(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&second)), S_OK);
  ICommentFiles *otherFiles = As<ICommentFiles>(second, IID_ICommentFiles);
  ULONG file = 0;
  ASSERT_EQ(files->OpenFile(document.c_str(), &file), S_OK);
  auto param = Param(3, u"only here");
  ASSERT_EQ(insert->Insert(file, &param), S_OK);
  EXPECT_EQ(files->IsModified(), S_OK);
  EXPECT_EQ(otherFiles->IsModified(), S_FALSE);
  // The second object opens the same document and overwrites file with the number from its own
  // store. The comment was never saved and exists only in the first object, so Select finds
  // nothing in segment 3 and answers S_FALSE.
  ASSERT_EQ(otherFiles->OpenFile(document.c_str(), &file), S_OK);
  IObjectCapabilites *otherMaker = As<IObjectCapabilites>(second, IID_IObjectCapabilites);
  ICommentEnumSegment *walk = NewWalk(otherMaker);
  EXPECT_EQ(walk->Select(file, 3), S_FALSE);
  walk->Release();
  otherMaker->Release();
  otherFiles->Release();
  second->Release();
}

TEST_F(NotesModuleTest, SavingAFileNeverOpenedFailsAndWritesNothing) {
  // The folder is new and this object never opened the document, so there is nothing to save; the
  // next check makes sure that no empty side file is left behind.
  EXPECT_EQ(files->SaveFile(document.c_str()), E_FAIL);
  EXPECT_FALSE(fs::exists(folder / "guide.qvcomment"));
}

TEST_F(NotesModuleTest, ModifiedFollowsSavesAndInserts) {
  ULONG file = 0;
  ASSERT_EQ(files->OpenFile(document.c_str(), &file), S_OK);
  EXPECT_EQ(files->IsModified(), S_FALSE);
  auto param = Param(1, u"one");
  ASSERT_EQ(insert->Insert(file, &param), S_OK);
  EXPECT_EQ(files->IsModified(), S_OK);
  EXPECT_EQ(files->SaveAll(), S_OK);
  EXPECT_EQ(files->IsModified(), S_FALSE);
  // Inserting the same comment a second time still counts as a change, which gives SaveModified
  // something to write after SaveAll has cleared the state.
  ASSERT_EQ(insert->Insert(file, &param), S_OK);
  EXPECT_EQ(files->IsModified(), S_OK);
  EXPECT_EQ(files->SaveModified(), S_OK);
  EXPECT_EQ(files->IsModified(), S_FALSE);
}

// A changed side file that cannot be written fails the save of the changed files (the others
// are still written) and stays changed.
TEST_F(NotesModuleTest, SavingTheChangedFilesFailsWhenOneCannotBeWritten) {
  const std::u16string other = Wide(folder / "other.ttx");
  ULONG first = 0, second = 0;
  ASSERT_EQ(files->OpenFile(document.c_str(), &first), S_OK);
  ASSERT_EQ(files->OpenFile(other.c_str(), &second), S_OK);
  auto param = Param(1, u"kept?");
  ASSERT_EQ(insert->Insert(first, &param), S_OK);
  ASSERT_EQ(insert->Insert(second, &param), S_OK);
  // Clears the name in case a side file is already there, since a directory cannot be made over a
  // file. With a directory in its place the side file cannot be written.
  fs::remove(folder / "guide.qvcomment");
  fs::create_directories(folder / "guide.qvcomment");  // the first file's place is taken
  EXPECT_EQ(files->SaveModified(), E_FAIL);
  EXPECT_EQ(files->IsModified(), S_OK);
  // guide was opened first and fails, yet other is written: one failure does not end the round
  // over the changed files.
  EXPECT_TRUE(fs::is_regular_file(folder / "other.qvcomment"));
  fs::remove_all(folder / "guide.qvcomment");
  // Works without a new insert because the failed file was still marked as changed.
  EXPECT_EQ(files->SaveModified(), S_OK);
  EXPECT_EQ(files->IsModified(), S_FALSE);
}

// InsertFor opens the document's side file itself; a document it cannot open gets nothing.
TEST_F(NotesModuleTest, InsertForOpensTheSideFile) {
  auto param = Param(2, u"by path");
  ASSERT_EQ(insert->InsertFor(document.c_str(), &param), S_OK);
  EXPECT_EQ(insert->InsertFor(u"", &param), E_FAIL);
  fs::create_directories(folder / "taken.qvcomment");  // a folder where the side file would be
  EXPECT_EQ(insert->InsertFor(Wide(folder / "taken.ttx").c_str(), &param), E_FAIL);
  ICommentEnumSegment *walk = NewWalk(maker);
  // Starts at 9 so that the 0 expected below must have come from OpenFile.
  ULONG file = 9;
  ASSERT_EQ(files->OpenFile(document.c_str(), &file), S_OK);
  // Opening the document again gives 0, the number of the first file in the store; the open made
  // by InsertFor and the two refused documents have not moved it on.
  EXPECT_EQ(file, 0u);
  EXPECT_EQ(walk->Select(file, 2), S_OK);
  EXPECT_EQ(Text(walk, 0), u"by path");
  walk->Release();
}

TEST_F(NotesModuleTest, EnumeratorFollowsTheStore) {
  ULONG file = 0;
  ASSERT_EQ(files->OpenFile(document.c_str(), &file), S_OK);
  auto first = Param(3, u"first");
  ASSERT_EQ(insert->Insert(file, &first), S_OK);
  ICommentEnumSegment *walk = NewWalk(maker);
  EXPECT_EQ(walk->Select(file, 3), S_OK);
  auto second = Param(3, u"second");
  ASSERT_EQ(insert->Insert(file, &second), S_OK);
  EXPECT_EQ(walk->Select(file, 3), S_OK);  // the same pair: nothing recomputed, yet the list grew
  ULONG count = 0;
  EXPECT_EQ(walk->GetCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(walk->GetCount(nullptr), E_POINTER);
  COMMENT_INFO info{};
  info.size = sizeof(info);
  EXPECT_EQ(walk->GetComment(1, COMMENTINFO_SEGMENT, nullptr, &info), S_OK);  // no text: no allocator needed
  EXPECT_EQ(info.segment, 3);
  EXPECT_EQ(walk->GetComment(1, COMMENTINFO_TEXT, nullptr, &info), E_POINTER);
  // No field is asked for, so there is nothing to fill in: S_FALSE, not an error.
  EXPECT_EQ(walk->GetComment(1, 0, heap, &info), S_FALSE);
  // A size below that of the struct is refused before any text is handed out. The full size has to
  // be put back before the last call, or this error would hide the one expected there.
  info.size = 40;
  EXPECT_EQ(walk->GetComment(1, COMMENTINFO_TEXT, heap, &info), TYPE_E_BUFFERTOOSMALL);
  // Closing the files empties the store under a living enumerator. It stays usable: the count is 0
  // with S_FALSE, and position 0 is now out of range.
  EXPECT_EQ(files->CloseAll(), S_OK);
  EXPECT_EQ(walk->GetCount(&count), S_FALSE);
  EXPECT_EQ(count, 0u);
  info.size = sizeof(info);
  EXPECT_EQ(walk->GetComment(0, COMMENTINFO_SEGMENT, heap, &info), E_INVALIDARG);
  walk->Release();
}

// The enumerator keeps the module's object, and so its store, after the object is let go.
TEST_F(NotesModuleTest, EnumeratorKeepsTheStoreAlive) {
  ULONG file = 0;
  ASSERT_EQ(files->OpenFile(document.c_str(), &file), S_OK);
  auto param = Param(5, u"kept");
  ASSERT_EQ(insert->Insert(file, &param), S_OK);
  ICommentEnumSegment *walk = NewWalk(maker);
  // Gives up all four references of the fixture and sets the pointers to null so that TearDown
  // skips them. From here on only walk can keep the store in existence.
  for (IUnknown **part : {reinterpret_cast<IUnknown **>(&maker), reinterpret_cast<IUnknown **>(&insert),
                          reinterpret_cast<IUnknown **>(&files), reinterpret_cast<IUnknown **>(&plugIn)}) {
    (*part)->Release();
    *part = nullptr;
  }
  EXPECT_EQ(walk->Select(file, 5), S_OK);
  EXPECT_EQ(Text(walk, 0), u"kept");
  walk->Release();
}

// ---- scripting ----

HRESULT Call(IDispatch *object, const WCHAR *name, std::initializer_list<const WCHAR *> texts, VARIANT *result) {
  IDispatchEx *ex = As<IDispatchEx>(object, IID_IDispatchEx);
  BSTR member = SysAllocString(name);
  DISPID id = 0;
  HRESULT hr = ex->GetDispID(member, 0, &id);
  SysFreeString(member);
  if (SUCCEEDED(hr)) {
    std::vector<VARIANT> arguments(texts.size());
    // Fills the array from its end: with two texts k starts at 2, the first text goes to
    // arguments[1] and the second to arguments[0].
    size_t k = texts.size();
    for (const WCHAR *text : texts) {  // DISPPARAMS keep the last argument first
      VariantInit(&arguments[--k]);
      arguments[k].vt = VT_BSTR;
      arguments[k].bstrVal = SysAllocString(text);
    }
    DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    VariantInit(result);
    hr = ex->InvokeEx(id, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    // The callee only borrows its arguments, so the strings allocated above are freed here whether
    // the call succeeded or not.
    for (VARIANT &v : arguments) VariantClear(&v);
  }
  ex->Release();
  return hr;
}

TEST_F(NotesModuleTest, ScriptLoadTakesTheDocumentBeforeTheSideFile) {
  IDispatch *script = As<IDispatch>(plugIn, IID_IDispatch);
  VARIANT result;
  const std::u16string elsewhere = Wide(folder / "elsewhere.qvcomment");
  // Both arguments are given and the document wins: after Save the side file beside guide.ttx
  // exists, and elsewhere.qvcomment does not.
  ASSERT_EQ(Call(script, u"Load", {document.c_str(), elsewhere.c_str()}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 1);
  ASSERT_EQ(Call(script, u"Save", {document.c_str()}, &result), S_OK);
  EXPECT_EQ(result.lVal, 1);
  EXPECT_TRUE(fs::exists(folder / "guide.qvcomment"));
  EXPECT_FALSE(fs::exists(folder / "elsewhere.qvcomment"));
  EXPECT_EQ(Call(script, u"Load", {u"", u""}, &result), DISP_E_PARAMNOTOPTIONAL);
  // With an empty document the second argument is used as the side file; only when both are empty
  // does the call fail as lacking an argument.
  ASSERT_EQ(Call(script, u"Load", {u"", elsewhere.c_str()}, &result), S_OK);
  EXPECT_EQ(result.lVal, 1);
  ASSERT_EQ(Call(script, u"FileExtension", {}, &result), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"qvcomment");
  // The string in result belongs to the caller, and Call initialises result without clearing it,
  // so it must be freed before the next use.
  VariantClear(&result);
  ASSERT_EQ(Call(script, u"ContentType", {}, &result), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"text/xml");
  VariantClear(&result);
  ASSERT_EQ(Call(script, u"Modified", {}, &result), S_OK);
  EXPECT_EQ(result.lVal, 0);
  script->Release();
}

// ---- end to end ----

// Two comments of segment 3 inserted as the editor does, saved, read back by a second object,
// and the last of them given by the core's error list for a finding in that segment.
TEST_F(NotesModuleTest, TwoCommentsOfASegmentRoundTrip) {
  ULONG file = 0;
  ASSERT_EQ(files->OpenFile(document.c_str(), &file), S_OK);
  for (const WCHAR *text : {u"check the term", u"term confirmed"}) {
    auto param = Param(3, text);
    ASSERT_EQ(insert->Insert(file, &param), S_OK);
  }
  ASSERT_EQ(files->SaveFile(document.c_str()), S_OK);
  EXPECT_EQ(CountOf(ReadXml(folder / "guide.qvcomment"), "<item>"), 2u);

  // From the shell: the core's plug-in loads and saves them, and a second object made by the
  // script reads them back and saves what it read.
  const std::string command = std::string(QV_BIN_DIR) + "/cscript //nologo " + QV_SOURCE_DIR +
                              "/tests/editor/QVNotes/roundtrip.js '" + (folder / "guide.ttx").string() + "' 2>&1";
  std::string output;
  // The command sends its error output to the same pipe, so a script error ends up in output and
  // is shown when a check fails.
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char chunk[256];
  while (fgets(chunk, sizeof chunk, pipe)) output += chunk;
  // Waits for the script to end and gives its status, so the side file read below is the one the
  // script left behind.
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(output, "Side file: .qvcomment (text/xml)\nLoad 1\nSave 1\nRead 1\nModified 0 0\n");
  const std::string written = ReadXml(folder / "guide.qvcomment");
  EXPECT_EQ(CountOf(written, "<item>"), 2u) << written;
  EXPECT_NE(written.find("<c>check the term</c><i>3</i>"), std::string::npos) << written;
  EXPECT_NE(written.find("<c>term confirmed</c><i>3</i>"), std::string::npos) << written;

  // A third object, made after the script ran, has an empty store, so the comments it lists can
  // only come from the side file.
  IPlugIn *reader = nullptr;
  ASSERT_EQ(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&reader)), S_OK);
  ICommentFiles *readFiles = As<ICommentFiles>(reader, IID_ICommentFiles);
  IObjectCapabilites *readMaker = As<IObjectCapabilites>(reader, IID_IObjectCapabilites);
  ULONG readFile = 9;
  ASSERT_EQ(readFiles->OpenFile(document.c_str(), &readFile), S_OK);
  ICommentEnumSegment *walk = NewWalk(readMaker);
  ASSERT_EQ(walk->Select(readFile, 3), S_OK);
  ULONG count = 0;
  walk->GetCount(&count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(Text(walk, 0), u"check the term");
  EXPECT_EQ(Text(walk, 1), u"term confirmed");
  walk->Release();

  IErrorListReport *report = nullptr;
  ASSERT_EQ(CreateErrorList(nullptr, nullptr, IID_IErrorListReport, reinterpret_cast<void **>(&report)), S_OK);
  // The error list reaches the comments through its host, here the object that has just read them.
  ErrorListOf(report)->SetHost(readFiles);
  ERROR_INFO finding{};
  finding.size = sizeof(finding);
  finding.flags = ERRINFO_SEGMENT | ERRINFO_SOURCEFILE;
  finding.sourceFile = document.c_str();
  finding.segment = 3;
  report->AddError(&finding);
  // The struct is filled once and only the segment changes, which gives finding 0 in segment 3 and
  // finding 1 in segment 4.
  finding.segment = 4;
  report->AddError(&finding);
  ErrorListOf(report)->Commit();
  WCHAR *text = nullptr;
  ASSERT_EQ(report->GetComment(0, heap, &text), S_OK);
  // Segment 3 has two comments and the list gives the last one, not the first.
  EXPECT_EQ(std::u16string(text), u"term confirmed");
  heap->Free(text);
  EXPECT_EQ(report->GetComment(1, heap, &text), E_FAIL);  // segment 4 has none
  // Takes the host away from the list before the references to both are released.
  ErrorListOf(report)->SetHost(nullptr);
  report->Release();
  readMaker->Release();
  readFiles->Release();
  reader->Release();
}

}  // namespace
