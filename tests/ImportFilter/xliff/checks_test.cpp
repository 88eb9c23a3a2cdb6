// Reference-tag findings (quick and full mode) and segment properties from SDL segment
// definitions.
#include <gtest/gtest.h>

#include "../ttx/support.h"
#include "support.h"
#include "support/test_names.h"

using namespace xlftest;
using ttxtest::CRecordingList;

namespace {

struct RefCase {
  const char *name;
  const char *source;  // the inside of <source>
  const char *target;  // the inside of <target>
  bool oneError;
  const char *findings;  // "id detail;..."
};

class References : public ::testing::TestWithParam<RefCase> {};

std::string Findings(const CRecordingList &list) {
  std::string out;
  for (const auto &entry : list.entries) out += (out.empty() ? "" : ";") + Narrow(entry.id) + " " + Narrow(entry.value);
  return out;
}

TEST_P(References, ReportsTheDifferences) {
  const RefCase &c = GetParam();
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, std::string(c.name) + ".xlf",
                      Document(std::string("<trans-unit><source>") + c.source + "</source><target>" + c.target +
                               "</target></trans-unit>")),
            S_OK);
  f->SetRefTagSettings(true, c.oneError);
  auto *list = new CRecordingList;
  EXPECT_EQ(f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr), S_OK);
  f.Import()->EndProcessing(nullptr);
  EXPECT_EQ(Findings(*list), c.findings);
  for (const auto &entry : list->entries) {
    EXPECT_EQ(entry.segment, 0);
    EXPECT_EQ(Narrow(entry.type), "XLF import");
  }
  list->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Assignments, References,
    ::testing::Values(
        RefCase{"g1_x2_against_x2_g1_full", "<g id='1'>a</g><x id='2'/>", "<x id='2'/><g id='1'>a</g>", false,
                "2.2.1.5 <g id=\"1\">"},
        RefCase{"g1_x2_against_x2_g1_quick", "<g id='1'>a</g><x id='2'/>", "<x id='2'/><g id='1'>a</g>", true,
                "2.2.1.3 g=1 \xE2\x89\xA0 x=2"},
        RefCase{"g1_g2_g3_against_g1_g3_g2_full", "<g id='1'/><g id='2'/><g id='3'/>", "<g id='1'/><g id='3'/><g id='2'/>",
                false, "2.2.1.5 <g id=\"2\">"},
        RefCase{"g1_g2_g3_against_g1_g3_g2_quick", "<g id='1'/><g id='2'/><g id='3'/>",
                "<g id='1'/><g id='3'/><g id='2'/>", true, "2.2.1.3 g=2 \xE2\x89\xA0 g=3"},
        RefCase{"one_reference_more_quick", "<x id='1'/>", "<x id='1'/><x id='2'/>", true,
                "2.2.1.3 1 \xE2\x89\xA0 2"},
        RefCase{"one_reference_more_full", "<x id='1'/>", "<x id='1'/><x id='2'/>", false, "2.2.2.4 <x id=\"2\">"},
        RefCase{"missing_reference_full", "<ph id='7'>c</ph>", "t", false, "2.2.1.4 <ph id=\"7\">"},
        RefCase{"x_without_id_is_no_reference", "<x/>", "t", false, ""},
        RefCase{"references_inside_mrk_and_bpt", "<mrk mid='1'><x id='1'/></mrk>", "<bpt id='9'>b</bpt><x id='1'/>",
                false, ""},
        RefCase{"untranslated_empty_target_quick", "<x id='1'/>a<x id='2'/>", "", true, ""},
        RefCase{"untranslated_empty_target_full", "<x id='1'/>a<x id='2'/>", "", false, ""},
        RefCase{"untranslated_blank_segment_marker", "<x id='1'/>a", "<mrk mtype='seg' mid='1'/> ", true, ""},
        RefCase{"text_without_the_references", "<x id='1'/>a<x id='2'/>", "b", true, "2.2.1.3 2 \xE2\x89\xA0 0"}),
    qvtest::ByName);

TEST(References, AUnitWithoutTargetHasNoTagsToCompare) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "no_target.xlf", Document("<trans-unit><source><x id='1'/>a<x id='2'/></source></trans-unit>")),
            S_OK);
  f->SetRefTagSettings(true, true);
  auto *list = new CRecordingList;
  EXPECT_EQ(f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr), S_OK);
  f.Import()->EndProcessing(nullptr);
  EXPECT_EQ(Findings(*list), "");
  list->Release();
}

TEST(References, SwitchedOffReportsNothing) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "off.xlf", Document("<trans-unit><source><x id='1'/></source><target>t</target></trans-unit>")),
            S_OK);
  f->SetRefTagSettings(false, false);
  auto *list = new CRecordingList;
  EXPECT_EQ(f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr), S_OK);
  f->ReportMissingReference(list, 0, u"x", u"1");
  f.Import()->EndProcessing(nullptr);
  EXPECT_TRUE(list->entries.empty());
  int enabled = 1;
  EXPECT_EQ(static_cast<IPluginInfoEx *>(f.filter)->IsErrorEnabled(u"2.2.1.5", &enabled), S_OK);
  EXPECT_EQ(enabled, 0);
  list->Release();
}

// ---- segment properties -------------------------------------------------------------------

const char kDefinitions[] =
    "<trans-unit id='1' translate='yes' approved='yes'><source>A B</source><seg-source><mrk mtype='seg' mid='1'>A</mrk>"
    "<mrk mtype='seg' mid='2'>B</mrk></seg-source><target><mrk mtype='seg' mid='1'>a</mrk><mrk mtype='seg' "
    "mid='2'>b</mrk></target><sdl:seg-defs><sdl:seg id='1' percent='100' origin='tm' text-match='SourceAndTarget'/>"
    "<sdl:seg id='2' percent='100' origin='document-match' struct-match='TRUE' locked='true'/></sdl:seg-defs>"
    "</trans-unit><trans-unit id='2'><source>p</source></trans-unit>"
    "<trans-unit id='3'><source>q</source><sdl:seg-defs><sdl:seg percent='75' origin='Tmx'/></sdl:seg-defs>"
    "</trans-unit>";

// Ids 2 and 12 to 20 as the core asks them: the value, or "-" when the call fails.
std::string Properties(IImportSegmentInfo *info, ULONG index) {
  std::string out;
  for (DWORD id : {2u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u}) {
    int32_t value = -5;
    ULONG size = 4;
    HRESULT hr = info->GetProperty(index, id, &value, &size);
    out += (out.empty() ? "" : ",") + (hr == S_OK && size == 4 ? std::to_string(value) : std::string("-"));
  }
  return out;
}

TEST(Properties, FromTheSegmentDefinitionOfEachMrkSegment) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "defs.sdlxliff", Document(kDefinitions)), S_OK);
  auto *info = static_cast<IImportSegmentInfo *>(f.filter);
  EXPECT_EQ(AllSegments(f.Import()), "A|a;B|b;p|;q|");
  EXPECT_EQ(Properties(info, 0), "100,0,-,1,-,1,-,-,1,0");
  EXPECT_EQ(Properties(info, 1), "100,1,-,0,-,1,-,-,1,1");
  EXPECT_EQ(Properties(info, 2), "-,0,-,0,-,0,-,-,0,0");
  EXPECT_EQ(Properties(info, 3), "75,0,-,0,-,0,-,-,0,0");
  int32_t value = 0;
  ULONG size = 2;
  EXPECT_EQ(info->GetProperty(0, 2, &value, &size), TYPE_E_BUFFERTOOSMALL);
  size = 4;
  EXPECT_EQ(info->GetProperty(4, 2, &value, &size), E_INVALIDARG);
}

TEST(Properties, PlainXliffHasNoMatchValue) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "plainprops.xlf",
                      Document("<trans-unit translate='yes'><source>s</source><target>t</target></trans-unit>")),
            S_OK);
  EXPECT_EQ(Properties(static_cast<IImportSegmentInfo *>(f.filter), 0), "-,0,-,0,-,1,-,-,0,0");
}

TEST(Properties, TheSameSegmentIsReadOnce) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "once.sdlxliff", Document(kDefinitions)), S_OK);
  auto *info = static_cast<IImportSegmentInfo *>(f.filter);
  EXPECT_EQ(Properties(info, 3), "75,0,-,0,-,0,-,-,0,0");
  void *unit = nullptr;
  ASSERT_EQ(static_cast<IImportSegmentInfo2 *>(f.filter)->GetNode(0, 3, IID_IQVXmlNode, &unit), S_OK);
  static_cast<IQVXmlNode *>(unit)->SetAttribute(u"approved", u"yes", 3);
  static_cast<IQVXmlNode *>(unit)->Release();
  EXPECT_EQ(Properties(info, 3), "75,0,-,0,-,0,-,-,0,0");
  // A new check run empties the cache.
  auto *list = new CRecordingList;
  f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
  EXPECT_EQ(Properties(info, 3), "75,0,-,0,-,0,-,-,1,0");
  f.Import()->EndProcessing(nullptr);
  list->Release();
}

}  // namespace
