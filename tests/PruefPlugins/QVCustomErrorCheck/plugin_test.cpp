// The user-error plug-in object: findings of a run, the error identifiers it declares
// and the list data of its settings page.
#include <gtest/gtest.h>

#include "support.h"
#include "support/recordinglist.h"

using uetest::CSegment;
using uetest::Narrow;

namespace {

// Each test gets a new plug-in with one reference, which TearDown gives back, so annotations never
// pass from one test to the next.
struct Fixture : ::testing::Test {
  void SetUp() override { plugin = uetest::NewPlugIn(); }
  void TearDown() override { static_cast<IPlugIn *>(plugin)->Release(); }
  IProcessSegments *Run() { return static_cast<IProcessSegments *>(plugin); }
  // Plays a whole run in the order the plug-in expects: the run begins, then the file, then come
  // the segments, and both are closed in reverse. The entries are read before the list's own
  // reference is released.
  std::string Report(std::initializer_list<CSegment> segments) {
    auto *list = new qvtest::CRecordingList;
    Run()->BeginRun(list, nullptr);
    Run()->BeginFile(list, nullptr);
    // Elements of an initializer list are const, while ProcessSegment takes a pointer to non-const
    // data, hence the cast.
    for (const CSegment &s : segments) EXPECT_EQ(Run()->ProcessSegment(const_cast<SEGMENT_DATA *>(&s.data)), S_OK);
    Run()->EndFile(nullptr);
    Run()->EndRun(nullptr);
    std::string out;
    for (const auto &e : list->entries) {
      // The columns are not what their names suggest: type holds the fixed text "User errors",
      // message the name of the annotation's type and value the annotation's own text.
      out += std::to_string(e.segment) + " " + Narrow(e.id) + " " + Narrow(e.type) + "|" + Narrow(e.message) + "|" +
             Narrow(e.value);
      // The range is printed only if the finding's flag says it has one, so a missing range can be
      // told from a range of 0-0.
      if (e.flags & ERRINFO_TARGETRANGE) out += " " + std::to_string(e.targetStart) + "-" + std::to_string(e.targetEnd);
      out += "\n";
    }
    list->Release();
    return out;
  }
  iQVPlugIn *plugin = nullptr;
};

using Findings = Fixture;

// Findings follow the segments as they are processed and, within one segment, the order in which
// the annotations were added. Start 2 with size 2 is reported as 2-4. The third annotation has
// size 0 and so carries no range, and segment 5 yields nothing.
TEST_F(Findings, EveryAnnotationOfTheSegmentAndNoneElsewhere) {
  int a = plugin->AddType(u"Style");
  plugin->AddItem(a, u"first", 7, 0, 3);
  plugin->AddItem(a, u"second", 7, 2, 2);
  plugin->AddItem(a, u"third", 3, 0, 0);
  EXPECT_EQ(Report({CSegment(3, u"abcdef"), CSegment(5, u"abcdef"), CSegment(7, u"abcdef")}),
            "3 1.13.1.1 User errors|Style|third\n"
            "7 1.13.1.1 User errors|Style|first 0-3\n"
            "7 1.13.1.1 User errors|Style|second 2-4\n");
}

// The target "abcdef" has 6 characters. Start 4 with size 10 would end at 14 and is cut to 4-6.
// Start 20 lies behind the text, so both ends become 6; the annotation is still reported, with an
// empty range.
TEST_F(Findings, RangesCutToTheTargetAndRemovedAnnotationsLeftOut) {
  int a = plugin->AddType(u"A");
  plugin->AddItem(a, u"past the end", 1, 4, 10);
  plugin->AddItem(a, u"all outside", 1, 20, 3);
  plugin->AddItem(a, u"removed", 1, 0, 1);
  plugin->RemoveItem(2);
  EXPECT_EQ(Report({CSegment(1, u"abcdef")}),
            "1 1.13.1.1 User errors|A|past the end 4-6\n"
            "1 1.13.1.1 User errors|A|all outside 6-6\n");
}

// The stored item points to type 3 though only type 0 exists. It is kept and reported all the
// same, with eid 0 and an empty type name, so the user's text is not lost.
TEST_F(Findings, AnInvalidTypeIsReportedWithoutMessage) {
  uetest::CSettings settings(
      "<usererror><types><type name=\"A\" eid=\"5\"/></types><items>"
      "<item value=\"lost\" type=\"3\" segment=\"2\" dseek=\"0\" dsize=\"0\"/></items></usererror>");
  plugin->LoadAnnotations(settings.document, settings.node);
  EXPECT_EQ(Report({CSegment(2, u"text")}), "2 1.13.1.0 User errors||lost\n");
}

// The annotation belongs to segment 0, the very one checked, but no run has begun and there is no
// list to report to. The call still succeeds; only a missing segment is an error.
TEST_F(Findings, NoneOutsideARun) {
  plugin->AddItem(plugin->AddType(u"A"), u"m", 0, 0, 0);
  CSegment s(0, u"x");
  EXPECT_EQ(Run()->CheckSegment(&s.data, nullptr, nullptr), S_OK);
  EXPECT_EQ(Run()->CheckSegment(nullptr, nullptr, nullptr), E_POINTER);
}

// Without its only annotation A counts as unused, and dropping it would move B from index 1 to 0.
// The finding after the save must still end in B's eid 2, since identifiers are built from eids
// and not from positions.
TEST_F(Findings, RemovingTheFirstTypeKeepsTheSecondTypesIdentity) {
  int a = plugin->AddType(u"A"), b = plugin->AddType(u"B");
  plugin->AddItem(a, u"a", 1, 0, 0);
  plugin->AddItem(b, u"b", 1, 0, 0);
  plugin->RemoveItem(0);
  uetest::CSettings out("<usererror/>");
  ASSERT_EQ(plugin->SaveAnnotations(out.document, out.node), S_OK);
  EXPECT_EQ(Report({CSegment(1, u"x")}), "1 1.13.1.2 User errors|B|b\n");
}

// The field room is the buffer size passed in, counted in characters with the terminator. The
// field text is what the buffer must hold afterwards.
struct TextCase {
  const char *name;
  const char16_t *id;
  ULONG room;
  HRESULT result;
  const char *text;
};

class ErrorTexts : public Fixture, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ErrorTexts, ByIdentifier) {
  plugin->AddType(u"Style");
  const TextCase &c = GetParam();
  // The buffer starts with a '#' so that text left over from before the call cannot pass for a
  // result.
  WCHAR buffer[64] = {u'#'};
  ULONG size = c.room;
  EXPECT_EQ(static_cast<IPluginInfoEx *>(plugin)->GetErrorText(c.id, buffer, &size), c.result);
  // After E_FAIL neither buffer nor size is looked at. A short buffer does count as a result: it
  // holds the part that fitted, and size gives its length.
  if (SUCCEEDED(c.result) || c.result == TYPE_E_BUFFERTOOSMALL) {
    EXPECT_EQ(Narrow(std::u16string(buffer, size)), c.text);
  }
}

// "Style" needs 6 characters with its terminator, so room 6 succeeds, room 5 gives "Styl" and room
// 3 gives "St", both with the short-buffer code. Two or three parts starting with 1.13 name the
// whole group, and parts after the fourth are ignored. An eid nobody uses is no error but gives
// "(unknown)", whereas a group other than 1.13 fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTexts,
    ::testing::Values(TextCase{"NoParts", u"", 64, E_FAIL, ""}, TextCase{"OnePart", u"1", 64, E_FAIL, ""},
                      TextCase{"Group", u"1.13", 64, S_OK, "User errors"},
                      TextCase{"GroupOfThree", u"1.13.1", 64, S_OK, "User errors"},
                      TextCase{"OtherGroup", u"1.12", 64, E_FAIL, ""},
                      TextCase{"Type", u"1.13.1.1", 64, S_OK, "Style"},
                      TextCase{"TypeWithMoreParts", u"1.13.1.1.5.6.7.8.9", 64, S_OK, "Style"},
                      TextCase{"UnknownEid", u"1.13.1.42", 64, S_OK, "(unknown)"},
                      TextCase{"SpellingIsNotOurs", u"1.12.1.1", 64, E_FAIL, ""},
                      TextCase{"ShortBuffer", u"1.13.1.1", 3, TYPE_E_BUFFERTOOSMALL, "St"},
                      TextCase{"ExactlyTheText", u"1.13.1.1", 5, TYPE_E_BUFFERTOOSMALL, "Styl"},
                      TextCase{"TextAndZero", u"1.13.1.1", 6, S_OK, "Style"},
                      TextCase{"NoRoom", u"1.13.1.1", 0, TYPE_E_BUFFERTOOSMALL, ""}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

// GetErrorId counts types by index from 0, so index 1 gives eid 2 and index 2 is past the end.
TEST_F(Fixture, ErrorIdsAndEnabling) {
  plugin->AddType(u"A");
  plugin->AddType(u"B");
  auto *info = static_cast<IPluginInfoEx *>(plugin);
  WCHAR buffer[32];
  ULONG size = 32;
  ASSERT_EQ(info->GetErrorId(1, buffer, &size), S_OK);
  EXPECT_EQ(Narrow(std::u16string(buffer, size)), "1.13.1.2");
  // The call before wrote the length of its text into size, so the room has to be set again.
  size = 32;
  EXPECT_EQ(info->GetErrorId(2, buffer, &size), E_FAIL);
  size = 4;
  EXPECT_EQ(info->GetErrorId(0, buffer, &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(info->GetErrorId(0, nullptr, &size), E_POINTER);
  EXPECT_EQ(info->GetErrorText(nullptr, buffer, &size), E_POINTER);
  // An enabled value of -1 means that the call left the output alone, as it must when it fails.
  // The unknown eid 3 succeeds with 0, and the bare group counts as enabled.
  struct {
    const char16_t *id;
    HRESULT result;
    int enabled;
  } cases[] = {{u"", E_FAIL, -1}, {u"1", E_FAIL, -1}, {u"1.13", S_OK, 1}, {u"1.13.1", S_OK, 1},
               {u"1.13.1.2", S_OK, 1}, {u"1.13.1.3", S_OK, 0}, {u"1.13.1.2.4.5.6.7.8", S_OK, 1}};
  for (const auto &c : cases) {
    int enabled = -1;
    EXPECT_EQ(info->IsErrorEnabled(c.id, &enabled), c.result) << Narrow(c.id);
    EXPECT_EQ(enabled, c.enabled) << Narrow(c.id);
  }
  EXPECT_EQ(info->IsErrorEnabled(u"1.13", nullptr), E_POINTER);
}

// The order and the class identifier are what a host sees of the plug-in, so they are fixed here.
// QueryInterface adds a reference, which is given back at the end.
TEST_F(Fixture, Identity) {
  CLSID clsid{};
  ASSERT_EQ(static_cast<IPersist *>(plugin)->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVUserErrorPlugIn));
  LONG order = 0;
  ASSERT_EQ(static_cast<IPlugIn *>(plugin)->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
  ISegmentAnnotation *annotation = nullptr;
  ASSERT_EQ(static_cast<IPlugIn *>(plugin)->QueryInterface(IID_ISegmentAnnotation, reinterpret_cast<void **>(&annotation)),
            S_OK);
  annotation->Release();
}

// ---- the settings page's list ----

using ListData = Fixture;

// Prints each row as its three columns and, for an annotation, the row number of its group after
// "<". A group row answers GetParent with S_FALSE, which is also a success code; the comparison is
// therefore with S_OK and not through SUCCEEDED.
std::string Table(ITreeListDataW *data) {
  int columns = 0, rows = 0;
  data->GetSize(&columns, &rows);
  std::string out;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 3; ++c) {
      const WCHAR *text = nullptr;
      data->GetText(static_cast<unsigned>(c), static_cast<unsigned>(r), &text);
      out += Narrow(text ? text : u"") + (c < 2 ? "|" : "");
    }
    unsigned parent = 0;
    out += data->GetParent(static_cast<unsigned>(r), &parent) == S_OK ? " <" + std::to_string(parent) : "";
    out += "\n";
  }
  return out;
}

// A's group is row 0, followed by its annotations in segment order, 2 before 9, although they were
// added the other way round. That puts B's group in row 3, the parent shown for "bee". Column 0
// has no text and no title, yet it counts among the three columns.
TEST_F(ListData, GroupRowsFollowedByTheirAnnotations) {
  int a = plugin->AddType(u"A"), b = plugin->AddType(u"B");
  plugin->AddItem(a, u"nine", 9, 0, 0);
  plugin->AddItem(b, u"bee", 1, 0, 0);
  plugin->AddItem(a, u"two", 2, 0, 0);
  auto *data = static_cast<ITreeListDataW *>(plugin);
  EXPECT_EQ(Table(data), "|A|\n|two|2 <0\n|nine|9 <0\n|B|\n|bee|1 <3\n");
  int columns = 0, rows = 0;
  ASSERT_EQ(data->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 3);
  const WCHAR *title = nullptr;
  ASSERT_EQ(data->GetColumnTitle(1, &title), S_OK);
  EXPECT_EQ(Narrow(title), "name / value");
  ASSERT_EQ(data->GetColumnTitle(2, &title), S_OK);
  EXPECT_EQ(Narrow(title), "segment");
  EXPECT_EQ(data->GetColumnTitle(0, &title), E_INVALIDARG);
  EXPECT_EQ(data->GetColumnTitle(1, nullptr), E_POINTER);
}

TEST_F(ListData, ResultsOfTheOperations) {
  int a = plugin->AddType(u"A");
  plugin->AddItem(a, u"m", 4, 0, 0);  // rows: group 0, annotation 1
  auto *data = static_cast<ITreeListDataW *>(plugin);
  const WCHAR *text = nullptr;
  int flags = -1;
  unsigned parent = 0;
  // The calls run while the array is being built, in the order written, and the loop below only
  // compares their results. There are two rows, so row 2 is the first one past the end. The
  // refused SetText calls cover a missing text, the segment column and a missing row.
  struct Case {
    const char *what;
    HRESULT got, want;
  } cases[] = {
      {"text of a row past the end", data->GetText(1, 2, &text), E_FAIL},
      {"text of column 3", data->GetText(3, 0, &text), E_INVALIDARG},
      {"text without out pointer", data->GetText(1, 0, nullptr), E_POINTER},
      {"set text without text", data->SetText(1, 0, nullptr), E_POINTER},
      {"set text of column 2", data->SetText(2, 1, u"x"), E_INVALIDARG},
      {"set text of a row past the end", data->SetText(1, 5, u"x"), E_FAIL},
      {"item info of column 3", data->GetItemInfo(3, 0, &flags), E_INVALIDARG},
      {"item info without out pointer", data->GetItemInfo(0, 0, nullptr), E_POINTER},
      {"parent of a group row", data->GetParent(0, &parent), S_FALSE},
      {"parent of an annotation row", data->GetParent(1, &parent), S_OK},
      {"parent past the end", data->GetParent(2, &parent), E_INVALIDARG},
      {"colour", data->GetTextColor(0, 0, nullptr), E_NOTIMPL},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The flags depend on the column and on whether the row is a group or an annotation. Row 2 does
  // not exist, but the call still succeeds there: column 0 answers as for an annotation, while
  // column 1 gives 2 and not 6.
  struct Info {
    unsigned column, row;
    int flags;
  } infos[] = {{0, 0, 0}, {0, 1, 32}, {1, 0, 6}, {1, 1, 6}, {2, 1, 0}, {0, 2, 32}, {1, 2, 2}, {2, 2, 0}};
  for (const Info &i : infos) {
    ASSERT_EQ(data->GetItemInfo(i.column, i.row, &flags), S_OK);
    EXPECT_EQ(flags, i.flags) << i.column << "," << i.row;
  }
}

// Adding types and items does not make the page dirty; an edit in the list does. Column 1 of a
// group row is the type's name, and on an annotation row it is the annotation's text. The renamed
// type keeps eid 1, so the finding's identifier stays the same while both new texts appear in it.
TEST_F(ListData, RenamingMarksThePageDirtyAndReachesTheFindings) {
  int a = plugin->AddType(u"A");
  plugin->AddItem(a, u"m", 4, 0, 0);
  auto *data = static_cast<ITreeListDataW *>(plugin);
  auto *page = static_cast<IPropertyPage *>(plugin);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  ASSERT_EQ(data->SetText(1, 0, u"Renamed"), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  ASSERT_EQ(data->SetText(1, 1, u"new message"), S_OK);
  EXPECT_EQ(Table(data), "|Renamed|\n|new message|4 <0\n");
  EXPECT_EQ(Report({CSegment(4, u"text")}), "4 1.13.1.1 User errors|Renamed|new message\n");
}

// Type 2 does not exist, yet the annotation still gets a group row so that it can be seen in the
// list. Renaming that group fails, because there is no type to take the name.
TEST_F(ListData, AnInvalidTypeShowsAnEmptyGroupName) {
  uetest::CSettings settings(
      "<usererror><types/><items><item value=\"lost\" type=\"2\" segment=\"3\"/></items></usererror>");
  plugin->LoadAnnotations(settings.document, settings.node);
  auto *data = static_cast<ITreeListDataW *>(plugin);
  EXPECT_EQ(Table(data), "||\n|lost|3 <0\n");
  EXPECT_EQ(data->SetText(1, 0, u"x"), E_FAIL);
}

}  // namespace

namespace {

// A member called by name through IDispatchEx, its result as text (or the result code).
std::string CallByName(IUnknown *object, const char16_t *name, WORD flags, IDispatch **made = nullptr) {
  IDispatchEx *dispatch = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&dispatch)))) return "no IDispatchEx";
  DISPID id = DISPID_UNKNOWN;
  BSTR text = SysAllocString(name);
  HRESULT hr = name[0] ? dispatch->GetDispID(text, 0, &id) : S_OK;
  SysFreeString(text);
  std::string out;
  if (FAILED(hr)) {
    out = "unknown";
  } else {
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{};
    hr = dispatch->InvokeEx(name[0] ? id : DISPID_VALUE, 0, flags, &none, &result, nullptr, nullptr);
    if (FAILED(hr)) out = "failed";
    else if (result.vt == VT_BSTR) out = Narrow(result.bstrVal);
    else if (result.vt == VT_DISPATCH && made) (*made = result.pdispVal)->AddRef(), out = "object";
    VariantClear(&result);
  }
  dispatch->Release();
  return out;
}

// Constructing from the plug-in must give a second object and not the same one again. Both sides
// are compared as IPlugIn pointers, as different interfaces of one object may have different
// addresses.
TEST_F(Fixture, ScriptingNamesAndMakesObjects) {
  EXPECT_EQ(CallByName(static_cast<IPlugIn *>(plugin), u"Name", DISPATCH_PROPERTYGET), "User errors");
  EXPECT_EQ(CallByName(static_cast<IPlugIn *>(plugin), u"Other", DISPATCH_PROPERTYGET), "unknown");
  IDispatch *made = nullptr;
  EXPECT_EQ(CallByName(static_cast<IPlugIn *>(plugin), u"", DISPATCH_CONSTRUCT, &made), "object");
  ASSERT_TRUE(made);
  IPlugIn *other = nullptr;
  ASSERT_EQ(made->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&other)), S_OK);
  EXPECT_NE(other, static_cast<IPlugIn *>(plugin));
  other->Release();
  made->Release();

  CSegment segment(1, u"text");
  IPropertyPage *page = nullptr;
  ASSERT_EQ(static_cast<ISegmentAnnotation *>(plugin)->CreateAnnotation(&segment.data, IID_IPropertyPage,
                                                                        reinterpret_cast<void **>(&page)),
            S_OK);
  EXPECT_EQ(CallByName(page, u"Name", DISPATCH_PROPERTYGET), "iSegmentAnnotation");
  // The pointer is cleared so that the check below can only pass with an object made by this call,
  // not with the one released above.
  made = nullptr;
  EXPECT_EQ(CallByName(page, u"", DISPATCH_CONSTRUCT, &made), "object");
  ASSERT_TRUE(made);
  EXPECT_EQ(CallByName(made, u"Name", DISPATCH_PROPERTYGET), "iSegmentAnnotation");
  made->Release();
  page->Release();
}

}  // namespace
