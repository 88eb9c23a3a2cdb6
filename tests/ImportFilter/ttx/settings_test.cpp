// The TTX filter's settings: values and DTD assignments through the settings XML, and the
// page window (size field with its hint, spin range, option boxes, "Assign DTD...").
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <win32/commctrl.h>
#include <win32/qvtest.h>
#include <win32/user.h>
#include "support.h"
#include "support/com_ptr.h"
#include "support/test_env.h"
#include "objects/alloc.h"
#include "settings/settingstext.h"
#include "ttxplugin.h"
#include <win32/oledrag.h>

using qvtest::Ptr;
using namespace ttxtest;

namespace {

// A settings document with an empty page element.
struct SettingsXml {
  // Builds the smallest document the filter can load from or save to. The element is declared
  // after the document, so it is released first when the struct goes.
  SettingsXml() {
    NewDocument(&doc.p);
    Ptr<IQVXmlNode> root;
    doc->GetRoot(&root);
    doc->CreateElement(u"qvttxi", root, &element.p);
  }
  Ptr<IQVXmlDocument> doc;
  Ptr<IQVXmlNode> element;
};

// Loading does not fall back on the constructed values: a setting absent from the XML becomes zero
// or empty, so the 10 from the constructor turns into 0.
TEST(TtxSettings, MissingWarnSizeLoadsAsZero) {
  Ptr<iQVTTXPlugIn> filter(NewFilter());
  EXPECT_EQ(filter->WarnSize(), 10);  // as constructed
  SettingsXml xml;
  filter->OnLoadValues(xml.doc, xml.element);
  EXPECT_EQ(filter->WarnSize(), 0);
  EXPECT_EQ(filter->Options(), 0);
  EXPECT_EQ(filter->SrxFile(), u"");
  EXPECT_EQ(filter->DtdList().Count(), 0);
}

TEST(TtxSettings, ValuesAndDtdListLoadAndSaveUnchanged) {
  Ptr<iQVTTXPlugIn> first(NewFilter());
  first->SetWarnSize(25);
  // Bits 1 and 2 belong to the page's option boxes; 0x40 is outside them and has to come through
  // saving and loading as well.
  first->SetOptions(3 | 0x40);
  first->SetSrxFile(u"/rules/x.srx");
  // /docs/b.ttx is assigned before /docs/a.ttx on purpose, so that the loaded rows show the sorted
  // order: a in row 0, b in row 1.
  first->DtdList().Assign(u"/docs/b.ttx", u"C:\\dtd\\b.ini", u"/local/b.ini", CDTDList::kAssigned);
  first->DtdList().Assign(u"/docs/a.ttx", u"C:\\dtd\\a.ini", u"/local/a.ini", CDTDList::kAssigned);
  first->DtdList().Assign(u"/docs/c.ttx", u"C:\\dtd\\c.ini", u"", CDTDList::kDeclined);  // not kept
  SettingsXml saved;
  first->OnSaveValues(saved.doc, saved.element);

  Ptr<iQVTTXPlugIn> second(NewFilter());
  second->OnLoadValues(saved.doc, saved.element);
  EXPECT_EQ(second->WarnSize(), 25);
  EXPECT_EQ(second->Options(), 3 | 0x40);
  EXPECT_EQ(second->SrxFile(), u"/rules/x.srx");
  // Of three rows two arrive, as a declined file is not written to the settings.
  ASSERT_EQ(second->DtdList().Count(), 2);
  EXPECT_EQ(std::u16string(second->DtdList().GetText(0, 0)), u"/docs/a.ttx");
  EXPECT_EQ(std::u16string(second->DtdList().GetText(1, 1)), u"/local/b.ini");
  SettingsXml again;
  second->OnSaveValues(again.doc, again.element);
  // Compares the saved bytes of both documents, which also catches differences in order or extra
  // elements that the single checks above would miss.
  EXPECT_EQ(Saved(saved.doc), Saved(again.doc));
  // Saving over the same element replaces what was there.
  second->OnSaveValues(saved.doc, saved.element);
  EXPECT_EQ(Saved(saved.doc), Saved(again.doc));
}

// A stored path with a zero in it (read from the raw bytes of a settings file) ends
// there: saving and loading again keep it alike.
TEST(TtxSettings, StoredPathsEndAtAZero) {
  // Must stay an array: sizeof counts the bytes behind the zeros too, whereas a length taken by
  // searching for the end would stop inside the TTX element.
  static const char kBytes[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvttxi><DTD><Item ID=\"0\"><DTD>C:\\a.ini</DTD>"
      "<TTX>/docs/a.ttx\0tail</TTX><INI>/local/a.ini\0\0more</INI></Item></DTD></qvttxi>";
  Ptr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream.p), S_OK);
  ULONG written = 0;
  stream->Write(kBytes, sizeof(kBytes) - 1, &written);
  LARGE_INTEGER zero{};
  // Writing left the stream's position at its end, so it goes back to the start before Load reads
  // it.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  SettingsXml xml;
  ASSERT_EQ(xml.doc->Load(stream, 0), S_OK);
  Ptr<IQVXmlNode> root;
  xml.doc->GetRoot(&root.p);
  Ptr<iMallocHeap> heap(new iMallocHeap);
  // Setting the pointer member directly goes round the smart pointer, so the element made by the
  // constructor has to be released by hand before the loaded one takes its place.
  xml.element.p->Release();
  xml.element.p = FindChildElement(root, nullptr, u"qvttxi", nullptr, nullptr, heap);
  ASSERT_NE(xml.element.p, nullptr);

  Ptr<iQVTTXPlugIn> filter(NewFilter());
  filter->OnLoadValues(xml.doc, xml.element);
  ASSERT_EQ(filter->DtdList().Count(), 1);
  EXPECT_EQ(std::u16string(filter->DtdList().GetText(0, 0)), u"/docs/a.ttx");
  EXPECT_EQ(std::u16string(filter->DtdList().GetIni(0)), u"/local/a.ini");
  std::u16string found;
  EXPECT_EQ(filter->DtdList().Lookup(u"/docs/a.ttx", u"C:\\a.ini", found), CDTDList::kAssigned);
  // The 12 characters of /local/a.ini and nothing more. The size of a string counts characters
  // behind a zero too, so this shows that the tail is really gone and not just hidden.
  EXPECT_EQ(found.size(), 12u);
  // The first save has already lost the tails and cannot equal the input, so the comparison is
  // between two saves, one loaded from the other.
  SettingsXml once, twice;
  filter->OnSaveValues(once.doc, once.element);
  Ptr<iQVTTXPlugIn> again(NewFilter());
  again->OnLoadValues(once.doc, once.element);
  again->OnSaveValues(twice.doc, twice.element);
  EXPECT_EQ(Saved(once.doc), Saved(twice.doc));
}

// The page window over a hidden top-level parent.
class TtxSettingsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    filter.p = NewFilter();
    // Created without WS_VISIBLE, so nothing shows on the screen while the page still has a real
    // parent window to live in.
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  // The page goes before its parent, and only if it still exists. Clearing the queued dialog
  // answers keeps one left unused from being given to a later test.
  void TearDown() override {
    if (page && IsWindow(page)) DestroyWindow(page);
    DestroyWindow(parent);
    qvtest::ui::ClearCommonDialogAnswers();
  }
  // Creates the page and remembers its window for Text and TearDown. The checks here do not stop
  // the test, so callers assert on the returned window.
  HWND Open() {
    EXPECT_TRUE(filter->Create(parent));
    HRESULT hr = filter->GetWindow(&page);
    EXPECT_EQ(hr, S_OK);
    return page;
  }
  std::u16string Text(int id) {
    WCHAR text[600] = {};
    GetDlgItemTextW(page, id, text, 600);
    return text;
  }
  Ptr<iQVTTXPlugIn> filter;
  HWND parent = nullptr, page = nullptr;
};

TEST_F(TtxSettingsPage, SizeFieldHintAndSpinRange) {
  filter->SetWarnSize(12);
  filter->SetSrxFile(u"/rules/a.srx");
  ASSERT_TRUE(Open());
  EXPECT_EQ(Text(101), u"12");
  EXPECT_EQ(Text(105), u"/rules/a.srx");
  CEdWarnSize probe;  // the hint of the field as the page attached it
  HWND field = GetDlgItem(page, 101);
  // Attach leaves a field alone that is subclassed already, so an empty probe afterwards proves
  // that the page attached its own object to field 101.
  probe.Attach(field);  // already subclassed by the page: nothing
  EXPECT_EQ(probe.GetHwnd(), nullptr);
  CEdWarnSize hint;
  HWND edit = CreateWindowExW(0, u"EDIT", u"0", WS_POPUP, 0, 0, 80, 20, nullptr, nullptr, nullptr, nullptr);
  hint.Attach(edit);
  // The hint follows the field's present text: 0 reads as never, and any size such as 10 gets the
  // unit. A separate edit field is used because the page's own is taken.
  EXPECT_EQ(hint.HintText(), u"(never)");
  SetWindowTextW(edit, u"10");
  EXPECT_EQ(hint.HintText(), u"MByte");
  DestroyWindow(edit);

  HWND spin = GetDlgItem(page, 102);
  ASSERT_NE(spin, nullptr);
  // Both start at -1, outside the expected range, so 0 and 1000 can only have been written by the
  // control.
  int low = -1, high = -1;
  SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 1000);
  // The spin is the field's buddy: the up arrow key raises the size.
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), field);
  // Starting from 12, the key sent to the field gives 13 and the same key sent to the spin gives
  // 14, so both ways lead to the one number.
  SendMessageW(field, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(Text(101), u"13");
  SendMessageW(spin, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(Text(101), u"14");
  NMUPDOWN nm{};
  nm.hdr.hwndFrom = spin;
  nm.hdr.idFrom = 102;
  nm.hdr.code = UDN_DELTAPOS;
  // Zero lets the up-down control carry out its step; any other answer to UDN_DELTAPOS would stop
  // the change.
  EXPECT_EQ(SendMessageW(page, WM_NOTIFY, 102, reinterpret_cast<LPARAM>(&nm)), 0);

  SetDlgItemTextW(page, 101, u"40");
  SetDlgItemTextW(page, 105, u"/rules/b.srx");
  // Takes the two texts from the page into the filter. The test calls it directly, so the page
  // does not have to be closed first.
  filter->ReadControls(page);
  EXPECT_EQ(filter->WarnSize(), 40);
  EXPECT_EQ(filter->SrxFile(), u"/rules/b.srx");
  // A DTD grid took the placeholder's place and number.
  EXPECT_EQ(GetDlgItem(page, 103), filter->DtdList().GridWindow());
}

// One state of the two option bits and what the boxes should show for it. The second box works in
// reverse: noMissing is true when bit 2 is not set.
struct BoxCase {
  const char *name;
  LONG options;
  bool include, noMissing;
};

class TtxOptionBoxes : public TtxSettingsPage, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(TtxOptionBoxes, ShowTheBitsAndWriteThemBack) {
  const BoxCase &c = GetParam();
  // 0x100 belongs to neither box. It is added to each case to show that reading the boxes changes
  // their own two bits and keeps the rest.
  filter->SetOptions(c.options | 0x100);
  ASSERT_TRUE(Open());
  EXPECT_EQ(IsDlgButtonChecked(page, 201) == BST_CHECKED, c.include);
  EXPECT_EQ(IsDlgButtonChecked(page, 202) == BST_CHECKED, c.noMissing);
  filter->ReadControls(page);
  EXPECT_EQ(filter->Options(), c.options | 0x100);  // unchanged, other bits kept
  CheckDlgButton(page, 201, c.include ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(page, 202, c.noMissing ? BST_UNCHECKED : BST_CHECKED);
  filter->ReadControls(page);
  // Flipping both boxes flips both bits. With options 1, both boxes start checked; unchecking them
  // clears bit 1 and sets bit 2, which gives 2, the same as 1 ^ 3.
  EXPECT_EQ(filter->Options(), (c.options ^ 3) | 0x100);
}

// All four combinations of the two bits, with the second box checked exactly where bit 2 is clear.
const BoxCase kBoxCases[] = {
    {"NoBits", 0, false, true},
    {"AppendOnly", 1, true, true},
    {"ReportOnly", 2, false, false},
    {"AppendAndReport", 3, true, false},
};

// The case names become part of the test names, so they must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, TtxOptionBoxes, ::testing::ValuesIn(kBoxCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TtxSettingsPage, AssignDtdSetsTheCurrentRow) {
  std::filesystem::path ini = qvtest::HomeFolder("ttx_assign") / "chosen.ini";
  std::ofstream(ini) << "[GeneralSGMLSettings]\n";
  filter->DtdList().Assign(u"/docs/a.ttx", u"A", u"/old/a.ini", CDTDList::kAssigned);
  filter->DtdList().Assign(u"/docs/b.ttx", u"B", u"/old/b.ini", CDTDList::kAssigned);
  ASSERT_TRUE(Open());
  HWND button = GetDlgItem(page, 104);
  ASSERT_NE(button, nullptr);
  // No current row: nothing is asked.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  // No dialog answer has been queued yet and no row is current, so the click must end without
  // touching the list.
  EXPECT_EQ(std::u16string(filter->DtdList().GetIni(0)), u"/old/a.ini");
  filter->DtdList().Grid()->SetCurrentCell(0, 1, 0);
  ASSERT_EQ(filter->DtdList().CurrentRow(), 1);
  // The answer has to be queued before the click: SendMessageW returns only when the handler is
  // done, and by then the dialog has been answered.
  qvtest::ui::QueueFileDialogAnswer(Path(ini));
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  EXPECT_EQ(std::u16string(filter->DtdList().GetIni(1)), Path(ini));
  EXPECT_EQ(std::u16string(filter->DtdList().GetIni(0)), u"/old/a.ini");
  // Cancelled: the row stays.
  filter->DtdList().Grid()->SetCurrentCell(0, 0, 0);
  // Cancelling after row 0 was made current shows that the path is stored only when the dialog is
  // confirmed.
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  EXPECT_EQ(std::u16string(filter->DtdList().GetIni(0)), u"/old/a.ini");
}

}  // namespace
