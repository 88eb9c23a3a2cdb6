// A check plug-in module loaded by name reports into a list made by the list's class
// factory function as a run would; after the commit a report-style reader gets every
// field back, and the segment texts through the import filter opened again.
#include <vector>
#include <win32/module.h>
#include "listfixture.h"
#include "testfilter.h"

using namespace errtest;

namespace {

typedef HRESULT (*PFN_GETCLASSOBJECT)(REFCLSID, REFIID, void **);

class EndToEnd : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    profile->values[QVPROF_STATEOPTIONS] = QVSTATE_MAYCHANGE;
    module = LoadLibraryW(QV_TEST_CHECK_MODULE);
    ASSERT_NE(module, nullptr);
    auto get = reinterpret_cast<PFN_GETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    ASSERT_EQ(get(GUID_NULL, IID_IProcessSegments, reinterpret_cast<void **>(&check)), S_OK);
    filter = new CTestFilter;
    filter->segments = {{u"one", u"eins"}, {u"two", u"zwei"}, {u"three", u"drei"}, {u"four", u"vier"}};
  }
  void TearDown() override {
    if (check) check->Release();
    list->Clear(0);
    filter->Release();
    ListTest::TearDown();
    if (module) FreeLibrary(module);
  }

  // One document as the run drives it.
  void Run(const WCHAR *path) {
    auto *summary = static_cast<IErrorSummarySet *>(list);
    summary->Reset();
    check->BeginRun(report, nullptr);
    filter->Open(path, nullptr);
    report->BeginFile(path, nullptr, filter->Unknown());
    list->SetFileLanguages(1033, 1031);
    summary->AddFile(path, nullptr, 1033, 1031);
    check->SetLanguages(nullptr, nullptr);
    check->BeginFile(report, nullptr);
    for (uint32_t i = 0; i < filter->segments.size(); ++i) {
      SEGMENT_DATA data{};
      data.size = sizeof(data);
      data.index = i;
      data.source = filter->segments[i].first.c_str();
      data.sourceLength = static_cast<uint32_t>(filter->segments[i].first.size());
      data.target = filter->segments[i].second.c_str();
      data.targetLength = static_cast<uint32_t>(filter->segments[i].second.size());
      data.filter = filter->Unknown();
      check->ProcessSegment(&data);
    }
    check->EndFile(nullptr);
    check->EndRun(nullptr);
    filter->Close();  // the run is over: reading again opens the document anew
  }

  HMODULE module = nullptr;
  IProcessSegments *check = nullptr;
  CTestFilter *filter = nullptr;
};

TEST_F(EndToEnd, AReaderGetsEveryFieldBack) {
  Run(u"/work/doc.ttx");
  ULONG count = 9;
  report->GetErrorCount(&count);
  EXPECT_EQ(count, 0u);  // pending until the commit
  list->Commit();
  report->GetErrorCount(&count);
  ASSERT_EQ(count, 4u);

  const uint32_t sizes[] = {96, 120, 132, 192};
  for (ULONG i = 0; i < 4; ++i) {
    ERROR_INFO out{};
    out.size = sizeof(out);
    ASSERT_EQ(report->GetError(i, &out), S_OK);
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(out.flags, 0x4FFFFu);
    EXPECT_EQ(out.segment, static_cast<int32_t>(i));
    EXPECT_EQ(out.sourceEnd, 1);
    EXPECT_EQ(out.targetEnd, 4);
    EXPECT_EQ(std::u16string(out.errorType), u"Tags");
    EXPECT_EQ(std::u16string(out.message), u"Tag missing");
    EXPECT_EQ(std::u16string(out.value), filter->segments[i].second);
    EXPECT_EQ(out.param, static_cast<int32_t>(i * 10));
    EXPECT_EQ(out.weight, 50);
    EXPECT_NE(out.plugIn, nullptr);
    EXPECT_EQ(out.importFilter, filter->Unknown());
    EXPECT_EQ(std::u16string(out.sourceFile), u"/work/doc.ttx");
    EXPECT_EQ(std::u16string(out.targetFile), u"/work/doc.ttx");
    const bool extended = sizes[i] >= 120;
    EXPECT_EQ(out.externalMatch, extended ? 60 : -1);
    EXPECT_EQ(out.errorGroup, extended ? static_cast<int32_t>(i % 2) : -1);
    EXPECT_EQ(std::u16string(out.errorId), extended ? u"1.6.1.8" : u"");
    EXPECT_EQ(std::u16string(out.displayValue), extended ? u"<b>" : u"");
    // The state comes from records of 132 bytes and more.
    EXPECT_EQ(out.state, sizes[i] >= 132 ? ErrorState::Potentially : ErrorState::Undefined);
    EXPECT_EQ(list->Entry(i)->matchFlags, sizes[i] >= 188 ? 0x2u : 0u);
    EXPECT_EQ(list->Entry(i)->aux1, sizes[i] >= 128 ? 0xFF : 0);
    LCID s = 0, t = 0;
    report->GetFileLanguages(i, &s, &t);
    EXPECT_EQ(s, 1033u);
    EXPECT_EQ(t, 1031u);
  }

  // The comment of an entry.
  ASSERT_EQ(report->SetComment(2, u"accepted"), S_OK);
  WCHAR *text = nullptr;
  ASSERT_EQ(report->GetComment(2, heap, &text), S_OK);
  EXPECT_EQ(Taken(text), u"accepted");

  // The correction, by document.
  REPLACEMENT r{};
  r.size = sizeof(r);
  r.sourceFile = u"/work/doc.ttx";
  ASSERT_EQ(report->GetReplacement(0, &r), S_OK);
  EXPECT_EQ(std::u16string(r.text), u"zwei!");
  EXPECT_EQ(r.segment, 1);
  EXPECT_EQ(r.key2, 4);
  EXPECT_EQ(r.key3, 3);

  // The summary of the run.
  auto *summary = static_cast<IErrorSummary *>(list);
  summary->GetCount(1, &count);
  EXPECT_EQ(count, 1u);

  // The group enumeration walks group 1 (segments 1 and 3) with their texts.
  auto *groups = static_cast<IErrorGroupEnum *>(list);
  groups->Reset();
  std::vector<std::u16string> members;
  for (;;) {
    SEGMENT_DATA data{};
    data.size = sizeof(data);
    ERROR_INFO info{};
    info.size = sizeof(info);
    HRESULT hr = groups->Next(1, &data, &info);
    if (!QvWalkGoesOn(hr)) break;
    members.push_back(std::u16string(data.source) + u"|" + data.target);
    groups->Free(&data, &info);
  }
  EXPECT_EQ(members, (std::vector<std::u16string>{u"two|zwei", u"four|vier"}));

  // Segment texts through the filter, opened again with the document's languages.
  ASSERT_EQ(report->GetSourceSegment(2, heap, &text), S_OK);
  EXPECT_EQ(Taken(text), u"three");
  ASSERT_EQ(report->GetTargetSegment(3, heap, &text), S_OK);
  EXPECT_EQ(Taken(text), u"vier");
  EXPECT_EQ(filter->targetLcid, 1031u);
  EXPECT_GE(filter->opens, 2);
}

}  // namespace
