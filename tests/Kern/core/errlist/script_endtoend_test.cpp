// The error list end to end from a script: the JScript engine of bin/jscript.dll has the
// list as a named item, reads its findings row by row and decides equal findings through the
// selection object; then the corrections go into a copy of a test document, with a backup
// beside it and the change log in the comments module.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <win32/oleauto.h>
#include <win32/wstring.h>
#include "cleanfixture.h"
#include "errlist.h"
#include "support/script_env.h"
#include "support/test_env.h"

using namespace errtest;

namespace {

SYSTEMTIME g_clock{};
void TestClock(SYSTEMTIME *time) { *time = g_clock; }

class ScriptEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(script.engine, nullptr);
    folder = qvtest::HomeFolder("errlist_script");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    document = folder / "doc.txt";
    // The copy the test writes into.
    WriteTextFile(document, "one\tabc<t>def\ntwo\tzwei\nthree\tdrei\n");
    path = qv::FromUtf8(document.string());
    g_clock = SYSTEMTIME{2025, 3, 0, 14, 9, 26, 53, 0};
    made = std::make_unique<CLEAN_LIST>(std::vector<std::u16string>{path}, TestClock);
    ASSERT_NE(made->list, nullptr);
    host = made->host;
    report = made->report;
    list = made->list;
    filter = made->filter;
  }
  void TearDown() override { made.reset(); }

  // A finding with an error identifier; findings with the same type, message and value are equal.
  void Find(int32_t segment, const WCHAR *id, const WCHAR *type) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_ERRORID;
    info.segment = segment;
    info.errorType = type;
    info.message = u"message";
    info.value = u"value";
    info.errorId = id;
    ASSERT_EQ(report->AddError(&info), S_OK);
  }
  std::u16string Run(const std::u16string &code) {
    VARIANT result;
    VariantInit(&result);
    if (FAILED(script.Eval(code, &result))) return u"failed";
    VARIANT text;
    VariantInit(&text);
    VariantChangeType(&text, &result, 0, VT_BSTR);
    std::u16string out = qvtest::Text(text);
    VariantClear(&text);
    VariantClear(&result);
    return out;
  }

  qvtest::Script script;
  std::filesystem::path folder, document;
  std::u16string path;
  std::unique_ptr<CLEAN_LIST> made;
  CCleanHost *host = nullptr;
  IErrorListReport *report = nullptr;
  iErrorList *list = nullptr;
  CDiskFilter *filter = nullptr;
};

TEST_F(ScriptEndToEnd, ReadDecideAndWriteTheCorrections) {
  report->BeginFile(path.c_str(), nullptr, filter->Unknown());
  Find(0, u"1.8.1.1", u"Tag");
  ASSERT_EQ(made->Correct(0, 2, 5, u"XYZ"), S_OK);  // across the tag of segment 0
  Find(1, u"1.2.1", u"Number");
  ASSERT_EQ(made->Correct(1, 0, 4, u"ZWEI"), S_OK);
  Find(2, u"1.8.1.1", u"Tag");  // equal to the first finding
  list->Commit();
  report->SetComment(1, u"checked twice");
  list->RebuildTable();
  const unsigned firstRow = 0;
  static_cast<ITreeListEvents *>(list)->OnSelectionChanged(nullptr, &firstRow, 1);

  IDispatch *me = nullptr;
  ASSERT_EQ(static_cast<IDataContainer *>(list)->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&me)), S_OK);
  script.site->AddItem(u"List", me);
  me->Release();
  ASSERT_EQ(script.engine->AddNamedItem(u"List", SCRIPTITEM_ISVISIBLE), S_OK);

  // Every row's identifier, comment and source segment.
  EXPECT_EQ(Run(u"var seen = [];"
                u"var rows = List.Rows;"
                u"for (var i = 0; i < rows.length; i++) {"
                u"  var row = rows[i];"
                u"  seen.push(row.ErrorID + '/' + row.Comment + '/' + row.SourceSegment);"
                u"}"
                u"List.Count() + ':' + seen.join('|')"),
            u"3:1.8.1.1//one|1.2.1/checked twice/two|1.8.1.1//three");
  // The first row's finding and every equal one become no errors.
  EXPECT_EQ(Run(u"var s = List.Selection; s.EqualsNoError = true;"
                u"s.NoError + ':' + List.Rows[0].ErrorStatus + ':' + List.Rows[2].ErrorStatus"),
            u"true:" + std::u16string(list->StateText(ErrorState::NoError)) + u":" +
                std::u16string(list->StateText(ErrorState::NoError)));
  EXPECT_EQ(list->Entry(0)->state, ErrorState::NoError);
  EXPECT_EQ(list->Entry(1)->state, ErrorState::Undefined);
  EXPECT_EQ(list->Entry(2)->state, ErrorState::NoError);
  EXPECT_EQ(list->DecidedCount(), 2u);

  // The core's clean-up command: both corrections into the document.
  ASSERT_EQ(static_cast<viErrorList *>(list)->CleanReplacements(nullptr), S_OK);
  EXPECT_EQ(ReadTextFile(document), "one\tabXYZ<t>f\ntwo\tZWEI\nthree\tdrei\n");
  const std::filesystem::path backup = folder / "backup.doc.txt" / "20250314-092653 doc.txt";
  EXPECT_EQ(ReadTextFile(backup), "one\tabc<t>def\ntwo\tzwei\nthree\tdrei\n");
  ASSERT_EQ(host->notes.size(), 2u);
  EXPECT_EQ(qv::ToUtf8(host->notes[0].text), "abXYZ<t>f");
  EXPECT_EQ(qv::ToUtf8(host->notes[1].text), "ZWEI");
  EXPECT_EQ(qv::ToUtf8(host->notes[1].title), "modified (2025-03-14 09:26:53)");
  EXPECT_EQ(list->Entry(0)->state, ErrorState::ReplacementCleared);
  EXPECT_EQ(list->Entry(1)->state, ErrorState::ReplacementCleared);
  EXPECT_EQ(list->Entry(2)->state, ErrorState::NoError);
  EXPECT_EQ(Run(u"List.Rows[1].ErrorStatus"), std::u16string(list->StateText(ErrorState::ReplacementCleared)));
}

}  // namespace
