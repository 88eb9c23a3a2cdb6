// The plain-text filter's interfaces: scores, settings that refuse an open, indexes at the
// count, targets, languages, the file filter, capabilities and the script arrays.
#include <gtest/gtest.h>

#include "automation/dispargs.h"
#include "support.h"
#include "support/recordinglist.h"

using namespace texttest;

namespace {

TEST(Score, TextCsvAndTabSeparatedFilesScoreOne) {
  FilterHolder f;
  // Upper and lower case make no difference, and a name without a dot such as "TXT" counts as
  // well.
  for (const char16_t *path : {u"data.CSV", u"notes.txt", u"TXT", u"/job/notes.Txt", u"data.tsv", u"list.TAB",
                               u"/job/pairs.Tsv"}) {
    LONG score = 0;
    EXPECT_EQ(f.Import()->CanOpen(path, &score), S_OK) << Narrow(path);
    EXPECT_EQ(score, 1);
  }
  LONG score = 7;
  EXPECT_EQ(f.Import()->CanOpen(u"data.xlsx", &score), S_FALSE);
  // A file that is not recognised leaves the caller's score as it was.
  EXPECT_EQ(score, 7);
  EXPECT_EQ(f.Import()->CanOpen(u"notes.txt", nullptr), E_POINTER);
}

TEST(Open, EmptySeparatorsRefuseTheOpenUntilTheSettingsAreValid) {
  // The first round empties the field separator, the second the record separator; either one is
  // enough to refuse the open.
  for (int which = 0; which < 2; ++which) {
    FilterHolder f;
    auto *list = new qvtest::CRecordingList;
    // The list is handed over before the open, which is what lets the refusal show up in it.
    f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
    (which ? f->Settings().record : f->Settings().field).clear();
    EXPECT_EQ(f->Validate(), S_FALSE);
    const std::u16string path = PathText(WriteFile("settings.txt", "a\tb\r\n"));
    EXPECT_EQ(f.Import()->Open(path.c_str(), nullptr), E_FAIL);
    ASSERT_EQ(list->entries.size(), 1u);
    EXPECT_EQ(list->entries[0].type, u"ImportFailed");
    EXPECT_EQ(list->entries[0].message, u"InvalidSettings");
    // -1 because the entry concerns the whole file and no single segment.
    EXPECT_EQ(list->entries[0].segment, -1);
    // The same filter then opens the same file: the refusal leaves nothing behind that blocks a
    // later attempt.
    f->Settings() = plaintext::TEXT_SETTINGS{};
    EXPECT_EQ(f->Validate(), S_OK);
    EXPECT_EQ(f.Import()->Open(path.c_str(), nullptr), S_OK);
    EXPECT_EQ(AllSegments(f.Import()), "a|b");
    f.Import()->EndProcessing(nullptr);
    list->Release();
  }
}

TEST(Open, MissingFileFails) {
  FilterHolder f;
  EXPECT_EQ(f.Import()->Open(u"/no/such/file.txt", nullptr), E_FAIL);
  // Starts at 5 so that the 0 has to come from the filter after the failed open.
  ULONG count = 5;
  f.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
}

TEST(Segments, IndexAtTheCountIsRefused) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "count.txt", "a\tb\r\nc\td\r\n"), S_OK);
  iMallocHeap heap;
  WCHAR *s = nullptr, *t = nullptr;
  // Starts as a pointer that is not null, so the check further down proves that GetSegment itself
  // wrote null: this format has no attribute words to hand out.
  DWORD *sw = reinterpret_cast<DWORD *>(1), *tw = nullptr;
  // Two pairs give the indexes 0 and 1. Reading at 2 answers S_FALSE, while setting a target or
  // asking for the coded form there is an error.
  EXPECT_EQ(f.Import()->GetSegment(2, &heap, &s, &sw, &t, &tw), S_FALSE);
  EXPECT_EQ(SetTargetText(f, 2, u"x"), E_INVALIDARG);
  CODED_SEGMENT coded{};
  EXPECT_EQ(f.Edit()->GetCodedTarget(2, &heap, &coded), E_INVALIDARG);
  // A missing heap is an invalid argument, a missing place for the text a bad pointer; the two
  // codes are kept apart.
  EXPECT_EQ(f.Import()->GetSegment(1, nullptr, &s, &sw, &t, &tw), E_INVALIDARG);
  EXPECT_EQ(f.Import()->GetSegment(1, &heap, nullptr, &sw, &t, &tw), E_POINTER);
  ASSERT_EQ(f.Import()->GetSegment(1, &heap, &s, &sw, &t, &tw), S_OK);
  EXPECT_EQ(sw, nullptr);
  EXPECT_EQ(Narrow(s) + "|" + Narrow(t), "c|d");
  heap.Free(s);
  heap.Free(t);
  EXPECT_EQ(f.Edit()->SetTarget(0, nullptr, nullptr, 0), E_POINTER);
}

TEST(Segments, CodedTextHasNoMarks) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "coded.txt", "ab\tcde\r\n"), S_OK);
  iMallocHeap heap;
  CODED_SEGMENT coded{};
  ASSERT_EQ(f.Edit()->GetCodedTarget(0, &heap, &coded), S_OK);
  EXPECT_EQ(std::u16string(coded.sourceText, coded.sourceLength), u"ab");
  EXPECT_EQ(std::u16string(coded.targetText, coded.targetLength), u"cde");
  // The arrays are longer than the text: for the three characters of "cde", seven marks and five
  // styles can be read, and all are zero.
  for (uint32_t i = 0; i < coded.targetLength + 4; ++i) EXPECT_EQ(coded.targetMarks[i], 0u);
  for (uint32_t i = 0; i < coded.targetLength + 2; ++i) EXPECT_EQ(coded.targetStyles[i], 0u);
  // The six arrays are separate blocks that the caller has to free with the heap it passed in.
  for (void *b : {static_cast<void *>(coded.sourceText), static_cast<void *>(coded.sourceMarks),
                  static_cast<void *>(coded.sourceStyles), static_cast<void *>(coded.targetText),
                  static_cast<void *>(coded.targetMarks), static_cast<void *>(coded.targetStyles)})
    heap.Free(b);
}

TEST(Targets, SameTextKeepsTheSpanAndAnotherReplacesIt) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "targets.txt", "a\tb\r\nc\td\r\n"), S_OK);
  const std::string before = Saved(f.Save());
  // Setting the text the segment already has leaves the saved bytes exactly as before.
  ASSERT_EQ(SetTargetText(f, 1, u"d"), S_OK);
  EXPECT_EQ(Saved(f.Save()), before);
  // The highest ULONG as length means that the text runs to its terminator, so "dd" is taken as
  // two characters.
  EXPECT_EQ(f.Edit()->SetTarget(1, u"dd", nullptr, static_cast<ULONG>(-1)), S_OK);
  EXPECT_EQ(AllSegments(f.Import()), "a|b;c|dd");
}

TEST(Languages, KnownOnlyBetweenSetLanguagesAndClose) {
  FilterHolder f;
  LCID s = 0, t = 0;
  EXPECT_EQ(f.Import()->GetLanguages(nullptr, &s, &t), E_FAIL);
  // The null pointer is reported before the missing languages.
  EXPECT_EQ(f.Import()->GetLanguages(nullptr, nullptr, &t), E_POINTER);
  f.Import()->SetLanguages(1031, 1033);
  ASSERT_EQ(f.Import()->GetLanguages(nullptr, &s, &t), S_OK);
  EXPECT_EQ(s, 1031u);
  EXPECT_EQ(t, 1033u);
  // Closing forgets the languages even though no file was open.
  f.Import()->Close();
  EXPECT_EQ(f.Import()->GetLanguages(nullptr, &s, &t), E_FAIL);
}

TEST(Interfaces, FileFilterCapabilitiesAndPage) {
  FilterHolder f;
  iMallocHeap heap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  LONG index = 0;
  ASSERT_EQ(f.Import()->GetFileFilter(&heap, &text, &length, &index), S_OK);
  // The list holds zeros inside, so both strings are built with a length: 10 characters, a zero, 5
  // for "*.TXT" and four zeros make 20. The reported length is 18, and the two characters after it
  // are readable zeros.
  EXPECT_EQ(std::u16string(text, length + 2), std::u16string(u"Text files\0*.TXT\0\0\0\0", 20));
  EXPECT_EQ(index, -1);
  heap.Free(text);
  auto *caps = static_cast<IImportCapabilities *>(f.filter);
  EXPECT_EQ(caps->Supports(IID_IImportSave), S_OK);
  EXPECT_EQ(caps->Supports(IID_IImportRestore), E_NOINTERFACE);
  // Indexed by the capability number. 1 to 9 are known, of which 1, 2, 7 and 9 are supported; 0
  // and 10 lie outside and are invalid, not merely unsupported.
  const HRESULT expected[] = {E_INVALIDARG, S_OK, S_OK, S_FALSE, S_FALSE, S_FALSE, S_FALSE, S_OK, S_FALSE, S_OK,
                              E_INVALIDARG};
  for (ULONG c = 0; c <= 10; ++c) EXPECT_EQ(caps->HasCapability(c), expected[c]) << c;
  // The settings page handed to the host for the open file is the result page.
  IPropertyPage *page = nullptr;
  ASSERT_EQ(f.Import()->GetSettingsPage(&page), S_OK);
  ASSERT_NE(page, nullptr);
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  EXPECT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle ? info.pszTitle : u""), u"Text Import");
  // The three strings of the page info belong to the caller; CoTaskMemFree accepts a null one.
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszDocString);
  CoTaskMemFree(info.pszHelpFile);
  page->Release();
  EXPECT_EQ(f.Import()->GetSettingsPage(nullptr), E_POINTER);
  GUID id{};
  EXPECT_EQ(static_cast<IPersist *>(f.filter)->GetClassID(&id), S_OK);
  EXPECT_TRUE(IsEqualGuid(id, plaintext::CLSID_QVPlainTextFilter));
  // Without an icon resource no icon is handed out, and that is no success.
  HICON large = nullptr, small = nullptr;
  EXPECT_NE(static_cast<IExtractIconW *>(f.filter)->Extract(nullptr, 0, &large, &small, MAKELONG(32, 16)), S_OK);
  EXPECT_EQ(large, nullptr);
}

// A script call by member name.
HRESULT Call(IDispatchEx *object, const char16_t *name, VARIANT *result, EXCEPINFO *excep = nullptr,
             VARIANT *argument = nullptr) {
  DISPID id = 0;
  BSTR text = SysAllocString(name);
  HRESULT hr = object->GetDispID(text, 0, &id);
  SysFreeString(text);
  if (FAILED(hr)) return hr;
  DISPPARAMS params{argument, nullptr, argument ? 1u : 0u, 0};
  // Both flags are passed, so one helper serves methods, properties and array elements whose name
  // is their number.
  return object->InvokeEx(id, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result, excep, nullptr);
}

TEST(Script, ArraysOfTheSegmentTexts) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "script.txt", "a\tb\r\nc\td\r\n"), S_OK);
  VARIANT targets{};
  // The cast goes by way of bDispatch to name the base whose IDispatchEx is meant.
  ASSERT_EQ(Call(static_cast<IDispatchEx *>(static_cast<bDispatch *>(f.filter)), u"TargetSegments", &targets), S_OK);
  ASSERT_EQ(targets.vt, VT_DISPATCH);
  auto *array = static_cast<IDispatchEx *>(targets.pdispVal);
  VARIANT value{};
  ASSERT_EQ(Call(array, u"length", &value), S_OK);
  // The length may come as a signed or an unsigned number; both share the same storage, and any
  // other type turns into -1 and fails.
  EXPECT_EQ(value.vt == VT_I4 || value.vt == VT_UI4 ? value.lVal : -1, 2);
  VariantClear(&value);
  ASSERT_EQ(Call(array, u"1", &value), S_OK);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(value.bstrVal), u"d");
  VariantClear(&value);
  // The elements are "0" and "1", so the name equal to the length is refused.
  EXPECT_NE(Call(array, u"2", &value), S_OK);
  // The plug-in lets the array go on Close: "parent object lost".
  f.Import()->Close();
  EXCEPINFO excep{};
  // The array outlives Close through the reference in targets, but its calls fail from then on.
  // With an EXCEPINFO the caller gets the description, which it has to free.
  EXPECT_EQ(Call(array, u"length", &value, &excep), DISP_E_EXCEPTION);
  EXPECT_EQ(std::u16string(excep.bstrDescription), u"parent object lost");
  EXPECT_EQ(excep.wCode, 0xFFFF);
  SysFreeString(excep.bstrDescription);
  // Without an EXCEPINFO there is nowhere to put the description, and a different code comes back.
  EXPECT_EQ(Call(array, u"length", &value), DISP_E_BADCALLEE);
  VariantClear(&targets);
}

TEST(Script, LanguagesAndOpenFile) {
  FilterHolder f;
  auto *script = static_cast<IDispatchEx *>(static_cast<bDispatch *>(f.filter));
  VARIANT lcid{};
  lcid.vt = VT_I4;
  lcid.lVal = 1031;
  VARIANT result{};
  // The language goes in as a plain argument of the call, and the call also returns a number.
  ASSERT_EQ(Call(script, u"SourceLCID", &result, nullptr, &lcid), S_OK);
  EXPECT_EQ(result.lVal, 0);  // the target is still unknown
  lcid.lVal = 1033;
  ASSERT_EQ(Call(script, u"TargetLCID", &result, nullptr, &lcid), S_OK);
  // With both languages given, the target just set is returned.
  EXPECT_EQ(result.lVal, 1033);
  VARIANT path{};
  path.vt = VT_BSTR;
  path.bstrVal = SysAllocString(PathText(WriteFile("open.txt", "x\ty\r\n")).c_str());
  ASSERT_EQ(Call(script, u"OpenFile", &result, nullptr, &path), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  // Frees the path string, which the call has borrowed and not taken over.
  VariantClear(&path);
  // Called without the path, the method reports the missing argument and opens nothing.
  EXPECT_EQ(Call(script, u"OpenFile", &result), DISP_E_PARAMNOTOPTIONAL);
  VARIANT page{};
  ASSERT_EQ(Call(script, u"ResultPage", &page), S_OK);
  EXPECT_EQ(page.vt, VT_DISPATCH);
  VariantClear(&page);
}

}  // namespace
