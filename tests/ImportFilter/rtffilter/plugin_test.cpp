// The Word/RTF filter in-process without Word: scoring, opening and reopening, match values,
// settings, the module's plug-in order and node, the temporary names, the registry reader,
// the font-number equalising and the backup names.
#include <gtest/gtest.h>
#include <utility>

#include <cstring>
#include <win32/oleauto.h>
#include <win32/registry.h>
#include <win32/user.h>
#include "formatcheck.h"
#include "objects/unk.h"
#include "settings/xmlexchange.h"
#include "support.h"
#include "workcopy.h"
#include "xml/xmldocument.h"

namespace {

using namespace rtffiltertest;
using rtftest::Doc;
using rtftest::Mark;
using rtftest::Segment;

// Places a test's files in a subfolder of their own under rtffilter. Cases of one parameterised
// suite pass the same name, so no case may rely on what another one wrote.
std::filesystem::path Folder(const std::string &name) { return qvtest::FreshFolder("rtffilter/" + name); }

// The source and description of the reason the filter gives for its last refusal.
std::pair<std::u16string, std::u16string> RefusalOf(IImportFilter *filter) {
  // The filter hands out its reason as a further interface on itself. If that query fails, the
  // pair carries "(no reason)", so a failed comparison tells a missing reason from one with empty
  // texts.
  IErrorInfo *info = nullptr;
  if (filter->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)) != S_OK || !info)
    return {u"(no reason)", u""};
  // Both strings start as null, so a getter that writes nothing ends as an empty text below.
  // SysFreeString accepts null as well.
  BSTR source = nullptr, description = nullptr;
  info->GetSource(&source);
  info->GetDescription(&description);
  // The texts are copied before the strings are freed. The pair must not refer to memory that goes
  // away two lines further on.
  std::pair<std::u16string, std::u16string> reason{source ? source : u"", description ? description : u""};
  SysFreeString(source);
  SysFreeString(description);
  info->Release();
  return reason;
}

struct CanOpenCase {
  const char *name;
  const char *file;
  const char *bytes;  // null: the file is not written
  HRESULT hr;
  // Holds -7 where the filter is expected to leave the caller's score alone.
  LONG score;
};
// GoogleTest finds this function by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct. It has to stay in the namespace of the type.
void PrintTo(const CanOpenCase &c, std::ostream *os) { *os << c.name; }
class CanOpen : public testing::TestWithParam<CanOpenCase> {};

TEST_P(CanOpen, ScoresByExtensionAndContent) {
  const CanOpenCase &c = GetParam();
  auto folder = Folder("canopen");
  auto path = folder / c.file;
  // Cases without bytes leave the path missing on disk. S_OK for them therefore shows that the
  // answer came from the name and not from the content.
  if (c.bytes) WriteBytes(path, c.bytes);
  FilterHolder filter;
  // A value the filter would not give by itself. When the result is S_FALSE the test expects -7
  // back, so a refusal must not write the score.
  LONG score = -7;
  EXPECT_EQ(filter.Import()->CanOpen(PathText(path).c_str(), &score), c.hr);
  EXPECT_EQ(score, c.score);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CanOpen,
    testing::Values(CanOpenCase{"RtfWithItsHeader", "a.rtf", "{\\rtf1\\ansi x}", S_OK, 1},
                    CanOpenCase{"RtfExtensionWithoutTheHeader", "b.RTF", "plain text, not rtf", S_FALSE, -7},
                    CanOpenCase{"SixBytesOfHeaderOnly", "c.rtf", "{\\rtf1", S_FALSE, -7},
                    CanOpenCase{"DocNotRead", "missing.DOC", nullptr, S_OK, 1},
                    CanOpenCase{"DocxByTheRegisteredDocumentType", "d.docx", nullptr, S_OK, 1},
                    CanOpenCase{"OtherExtension", "e.txt", "{\\rtf1\\ansi x}", S_FALSE, -7}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RtfFilter, CanOpenWithoutScoreIsRefused) {
  FilterHolder filter;
  // The missing score pointer is reported as such, although the name has an extension the filter
  // accepts.
  EXPECT_EQ(filter.Import()->CanOpen(u"a.rtf", nullptr), E_POINTER);
}

TEST(RtfFilter, OpensTest01WithItsTwoSegments) {
  auto path = WriteBytes(Folder("test01") / "Test01.rtf", Test01());
  FilterHolder filter;
  ASSERT_EQ(filter.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  // The bytes C3 A0 are the UTF-8 form of U+00E0, as Utf8 produces it. Bold text arrives as a span
  // element inside the segment text.
  EXPECT_EQ(AllSegments(filter.Import()),
            "Text (to) translate.|Texte \xC3\xA0 traduire.;"
            "Text with <span class='b'>bold</span>.|Texte avec du <span class='b'>gras</span>.");
  EXPECT_EQ(filter.Import()->IsOpenFile(PathText(path).c_str()), S_OK);
  LCID s = 0, t = 0;
  // Opening a document does not set the languages. They stay unknown, and the call fails, until
  // SetLanguages has been called.
  EXPECT_EQ(filter.Import()->GetLanguages(nullptr, &s, &t), E_FAIL);
  filter.Import()->SetLanguages(0x409, 0x40C);
  EXPECT_EQ(filter.Import()->GetLanguages(nullptr, &s, &t), S_OK);
  EXPECT_EQ(filter.Import()->Close(), S_OK);
  // Starts at a value other than zero, so the zero expected below must have been written by the
  // call after Close.
  ULONG count = 7;
  filter.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(filter.Import()->IsOpenFile(PathText(path).c_str()), S_FALSE);
}

TEST(RtfFilter, OpenOfTheSameFileAgainRepeatsThePendingTagError) {
  // Two whole segments with an extra mark between them, which the filter reports as a tag error.
  auto path = WriteBytes(Folder("again") / "broken.rtf",
                         Doc(Segment("A", "B") + Mark("<}0{>") + Segment("C", "D")));
  FilterHolder filter;
  // The test keeps its own reference to read the entries, and gives it up only after EndProcessing
  // has ended the filter's work with the list.
  auto *list = new CFindingList;
  filter.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
  // A tag error does not make Open fail. The result is S_OK, and the problem shows only in the
  // error list.
  ASSERT_EQ(filter.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  ASSERT_EQ(list->entries.size(), 1u);
  // The first 32 characters cover the id, the type and the start of the message (8 + 13 + 11). The
  // rest of the message is left open here.
  EXPECT_EQ(list->entries[0].substr(0, 32), "2.2.2.2|Import error|TRADOS tag ");
  // The file is not read again: changing it on disk shows that.
  WriteBytes(path, Doc(Segment("X", "Y")));
  // The new content has no stray mark. Had it been read, the list would have stayed at one entry
  // and the segment count would be 1 instead of 0.
  ASSERT_EQ(filter.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  ASSERT_EQ(list->entries.size(), 2u);
  EXPECT_EQ(list->entries[1], list->entries[0]);
  ULONG count = 9;
  filter.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
  filter.Import()->EndProcessing(nullptr);
  list->Release();
}

TEST(RtfFilter, FileWithoutTheMarkerStyleIsRefused) {
  auto path = WriteBytes(Folder("nomark") / "plain.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}} Plain text.\\par}");
  FilterHolder filter;
  // Unlike a tag error, a missing marker style makes Open itself fail, and the path does not count
  // as open afterwards.
  EXPECT_EQ(filter.Import()->Open(PathText(path).c_str(), nullptr), E_FAIL);
  EXPECT_EQ(filter.Import()->IsOpenFile(PathText(path).c_str()), S_FALSE);
  // The refusal says why.
  EXPECT_EQ(RefusalOf(filter.Import()),
            std::make_pair(std::u16string(u"The document holds no segment marks"),
                           std::u16string(u"Its style sheet has no tw4winMark style, so no segment can be found")));
  IErrorInfo *info = nullptr;
  // A document that opens drops the reason.
  auto marked = WriteBytes(Folder("nomark") / "Test01.rtf", Test01());
  ASSERT_EQ(filter.Import()->Open(PathText(marked).c_str(), nullptr), S_OK);
  // The reason is tied to the last refusal: after a successful Open the filter no longer offers
  // the interface at all, so a caller cannot pick up an outdated text.
  EXPECT_EQ(filter.Import()->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)), E_NOINTERFACE);
}

// A document cut short is refused with its reason: the segments it still shows would
// pass for the whole document. The cases: the corpus document cut inside its second
// segment, and a small document that lacks only its closing brace.
struct CutCase {
  const char *name;
  // A function and not a string, so that the corpus file is read when the test runs and not while
  // the cases are being registered. Lambdas without captures convert to it.
  std::string (*bytes)();
};
void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }
class CutShort : public testing::TestWithParam<CutCase> {};

TEST_P(CutShort, IsRefusedWithItsReason) {
  auto path = WriteBytes(Folder("cut") / "cut.rtf", GetParam().bytes());
  FilterHolder filter;
  EXPECT_EQ(filter.Import()->Open(PathText(path).c_str(), nullptr), E_FAIL);
  // Preset to 9 so that the zero has to come from the filter. The whole first segment before the
  // cut must not be counted either.
  ULONG count = 9;
  filter.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(filter.Import()->IsOpenFile(PathText(path).c_str()), S_FALSE);
  EXPECT_EQ(RefusalOf(filter.Import()),
            std::make_pair(std::u16string(u"The document is incomplete"),
                           std::u16string(u"The file ends before its document group is closed")));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, CutShort,
    testing::Values(CutCase{"Test01InsideItsSecondSegment",
                            [] {
                              std::string whole = Test01();
                              // Inside the second segment's target.
                              return whole.substr(0, whole.find("Texte avec du"));
                            }},
                    CutCase{"WithoutItsClosingBrace",
                            [] {
                              std::string whole = Doc(Segment("A", "B") + Segment("C", "D"));
                              // Both segments are whole here. Only the last byte is dropped, which
                              // shows that the filter looks at the document's closing brace and
                              // not just at the segments.
                              return whole.substr(0, whole.size() - 1);
                            }}),
    [](const auto &info) { return std::string(info.param.name); });

struct MatchCase {
  const char *name;
  int threshold;
  int match;
  // False means that the segment is missing after Open. The percent and fraction of such a case
  // are not compared.
  bool kept;
  int percent;
  double fraction;
};
void PrintTo(const MatchCase &c, std::ostream *os) { *os << c.name; }
class MatchValues : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchValues, FollowTheThreshold) {
  const MatchCase &c = GetParam();
  // The second segment has the match value 10, below every threshold in the table, so it stays.
  // That gives a count of 2 when the tested segment is kept and 1 when it is left out.
  auto path = WriteBytes(Folder("match") / "m.rtf", Doc(Segment("a", "b", c.match) + Segment("c", "d", 10)));
  FilterHolder filter;
  filter->SetThreshold(c.threshold);
  ASSERT_EQ(filter.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  ULONG count = 0;
  filter.Import()->GetSegmentCount(&count);
  ASSERT_EQ(count, c.kept ? 2u : 1u);
  // With the tested segment left out, index 0 belongs to the second one, and its values would say
  // nothing about this case.
  if (!c.kept) return;
  auto *info = static_cast<IImportSegmentInfo *>(filter.filter);
  int32_t percent = -1;
  // The size is in bytes and has to cover the value: 4 for the 32-bit percent, 8 for the double
  // below.
  ULONG size = 4;
  ASSERT_EQ(info->GetProperty(0, SEGINFO_MATCH, &percent, &size), S_OK);
  EXPECT_EQ(percent, c.percent);
  double fraction = -1;
  size = 8;
  ASSERT_EQ(info->GetProperty(0, SEGINFO_MATCHFRACTION, &fraction, &size), S_OK);
  EXPECT_DOUBLE_EQ(fraction, c.fraction);
}

// A match equal to the threshold is the edge to watch. At threshold 90 a match of 90 is dropped,
// while at 150 a match of 150 stays but is reported as 99 and 0.99. At 1000 a match of 95 passes
// unchanged.
INSTANTIATE_TEST_SUITE_P(Thresholds, MatchValues,
                         testing::Values(MatchCase{"NoFilteringGivesTheValue", 1000, 95, true, 95, 0.95},
                                         MatchCase{"AboveTheThresholdIsLeftOut", 90, 95, false, 0, 0},
                                         MatchCase{"EqualToAThresholdThatDoesNotFilterGives99", 150, 150, true, 99, 0.99},
                                         MatchCase{"EqualToAFilteringThresholdIsLeftOut", 90, 90, false, 0, 0},
                                         MatchCase{"BelowTheThreshold", 90, 40, true, 40, 0.40}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RtfFilter, GetPropertyRefusesOtherIdsIndexesAndSmallBuffers) {
  auto path = WriteBytes(Folder("props") / "p.rtf", Doc(Segment("a", "b", 50)));
  FilterHolder filter;
  ASSERT_EQ(filter.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  auto *info = static_cast<IImportSegmentInfo *>(filter.filter);
  BYTE buffer[8] = {};
  ULONG size = 8;
  // The document has one segment, so index 1 is the first one past the end.
  EXPECT_EQ(info->GetProperty(1, SEGINFO_MATCH, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(info->GetProperty(0, 3, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(info->GetProperty(0, SEGINFO_MATCH, nullptr, &size), E_POINTER);
  // One byte short of the 4-byte percent. The 7 below is one short of the 8-byte fraction.
  size = 3;
  EXPECT_EQ(info->GetProperty(0, SEGINFO_MATCH, buffer, &size), TYPE_E_BUFFERTOOSMALL);
  size = 7;
  EXPECT_EQ(info->GetProperty(0, SEGINFO_MATCHFRACTION, buffer, &size), TYPE_E_BUFFERTOOSMALL);
  // The refused call leaves the size as the caller passed it and does not write the needed size
  // into it.
  EXPECT_EQ(size, 7u);
}

TEST(RtfFilter, OrderNodeAndIdentity) {
  FilterHolder filter;
  LONG order = 0;
  filter->GetOrder(&order);
  EXPECT_EQ(order, 10000);
  INode *node = nullptr;
  // The filter is the head of the module's plug-in chain, and GetNext leads to the formatting
  // check. The two order values, 10000 and 851, fix where each stands among the plug-ins.
  ASSERT_EQ(filter->GetNext(&node), S_OK);
  IPlugIn *check = nullptr;
  ASSERT_EQ(node->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&check)), S_OK);
  check->GetOrder(&order);
  EXPECT_EQ(order, 851);
  IPersist *persist = nullptr;
  ASSERT_EQ(check->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  CLSID id{};
  persist->GetClassID(&id);
  // The class id proves that the second plug-in is the formatting check and not just some object
  // with the expected order.
  EXPECT_TRUE(IsEqualGuid(id, rtffilter::CLSID_QVFormatCheck));
  persist->Release();
  check->Release();
  node->Release();
  void *p = nullptr;
  // Each successful query adds a reference, which the loop gives back at once. The cast from void
  // works because a COM interface pointer can be used as an IUnknown pointer.
  for (const IID *iid : {&rtffilter::IID_ITradosImport, &IID_IImportSegmentInfo, &IID_IImportConvert,
                         &IID_IPluginInfoEx, &IID_INode}) {
    EXPECT_EQ(filter->QueryInterface(*iid, &p), S_OK);
    static_cast<IUnknown *>(p)->Release();
  }
  int enabled = 0;
  // A full id and the shorter group id "2.2" are both accepted, while an id outside the filter's
  // own errors is refused as an invalid argument.
  EXPECT_EQ(filter->IsErrorEnabled(u"2.2.2.2", &enabled), S_OK);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(filter->IsErrorEnabled(u"2.2", &enabled), S_OK);
  EXPECT_EQ(filter->IsErrorEnabled(u"1.3.1.1", &enabled), E_INVALIDARG);
  WCHAR text[64];
  // Counted in characters, matching the WCHAR array above, whereas GetProperty takes its size in
  // bytes.
  ULONG size = 64;
  ASSERT_EQ(filter->GetErrorText(u"2.2.2.2", text, &size), S_OK);
  EXPECT_EQ(Utf8(text), "TRADOS tag error");
}

// Every interface of the formatting check, asked for and released, leaves its count as it was.
TEST(RtfFilter, FormatCheckInterfacesKeepTheCountBalanced) {
  FilterHolder filter;
  INode *node = nullptr;
  ASSERT_EQ(filter->GetNext(&node), S_OK);
  IPlugIn *check = nullptr;
  ASSERT_EQ(node->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&check)), S_OK);
  // COM has no call that reads the count, so this adds a reference and takes the number that
  // Release returns. The result is the count without the temporary reference.
  auto count = [&] {
    check->AddRef();
    return check->Release();
  };
  const ULONG before = count();
  for (const IID *iid : {&IID_IPlugIn, &IID_IPersist, &IID_IPropertyPage, &IID_IPropertyValidate, &IID_IHostDepends,
                         &IID_IWindow, &IID_IExtractIconW}) {
    void *p = nullptr;
    ASSERT_EQ(check->QueryInterface(*iid, &p), S_OK);
    static_cast<IUnknown *>(p)->Release();
    // Compared inside the loop, so that a failure comes at the interface whose query and release
    // do not balance and not only at the end.
    EXPECT_EQ(count(), before);
  }
  check->Release();
  node->Release();
}

TEST(RtfFilter, FileFilterHasItsBarsAsZeros) {
  FilterHolder filter;
  iMallocHeap heap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  LONG index = 0;
  ASSERT_EQ(filter.Import()->GetFileFilter(&heap, &text, &length, &index), S_OK);
  // The explicit length keeps the embedded zeros, where a plain literal would end at the first
  // one. 12 characters, a zero, 11 characters and two zeros make 26.
  EXPECT_EQ(std::u16string(text, length), std::u16string(u"Trados files\0*.RTF;*.DOC\0\0", 26));
  EXPECT_EQ(index, 100);
  // The text comes from the heap passed in, so it goes back to the same heap.
  heap.Free(text);
}

TEST(RtfFilter, ConvertAnswersOnlyForDoc) {
  FilterHolder filter;
  auto *convert = static_cast<IImportConvert *>(filter.filter);
  EXPECT_EQ(convert->CanConvert(u"a.doc", 0), S_OK);
  EXPECT_EQ(convert->CanConvert(u"a.rtf", 0), E_INVALIDARG);
  iMallocHeap heap;
  WCHAR *result = nullptr;
  // Both Convert calls are ones the filter turns down, by extension and by null path, so the test
  // gets along without Word.
  EXPECT_EQ(convert->Convert(0, u"a.rtf", &heap, &result), E_INVALIDARG);
  EXPECT_EQ(convert->Convert(0, nullptr, &heap, &result), E_POINTER);
}

// ---- settings ----

struct SettingsDoc {
  // Builds a document whose root has a single empty element, the node that the filter saves its
  // settings to and loads them from. The root is released at once; the document and the node are
  // kept for the test.
  SettingsDoc() {
    NewXmlDocument(&doc);
    IQVXmlNode *root = nullptr;
    doc->GetRoot(&root);
    doc->CreateElement(u"qvtrad2", root, &node);
    root->Release();
  }
  ~SettingsDoc() {
    // The node is released before the document it belongs to.
    if (node) node->Release();
    if (doc) doc->Release();
  }
  IQVXmlDocument *doc = nullptr;
  IQVXmlNode *node = nullptr;
};

TEST(RtfFilterSettings, SavedAndLoadedWithTheUtStyles) {
  SettingsDoc settings;
  ASSERT_NE(settings.node, nullptr);
  {
    // This filter is gone before the second one is created, so the values checked below can have
    // travelled only through the XML node.
    FilterHolder filter;
    filter->SetThreshold(90);
    filter->docOptions = 3;
    filter->Reader().UtStyles() = {u"tw4winMark", u"MyTag"};
    filter->OnSaveValues(settings.doc, settings.node);
  }
  FilterHolder filter;
  filter->OnLoadValues(settings.doc, settings.node);
  EXPECT_EQ(filter->Threshold(), 90);
  EXPECT_EQ(filter->docOptions, 3u);
  ASSERT_EQ(filter->Reader().UtStyles().size(), 2u);
  EXPECT_EQ(Utf8(filter->Reader().UtStyles()[1]), "MyTag");
  // Replaces the two loaded names with the eight built-in ones, in the fixed order compared below.
  filter->Reader().ResetUtStyles();
  std::string names;
  for (const auto &n : filter->Reader().UtStyles()) names += Utf8(n) + ",";
  EXPECT_EQ(names,
            "tw4winMark,tw4winError,tw4winPopup,tw4winJump,tw4winExternal,tw4winInternal,tw4winTerm,tw4winNone,");
}

TEST(RtfFilterSettings, MissingKeysGiveTheDefaults) {
  SettingsDoc settings;
  FilterHolder filter;
  // Values other than the defaults are set first. Loading from the empty node has to overwrite
  // them, not merely leave a new filter as it was.
  filter->SetThreshold(50);
  filter->docOptions = 2;
  filter->OnLoadValues(settings.doc, settings.node);
  EXPECT_EQ(filter->Threshold(), 1000);
  EXPECT_EQ(filter->docOptions, 0u);
  EXPECT_EQ(filter->Reader().UtStyles().size(), 8u);
}

// ---- temporary names, recognisers, registry, font numbers, backups ----

TEST(ConvertedFile, TemporaryNamesAreUniqueAndPrivate) {
  rtffilter::CConvertedFile a, b;
  ASSERT_TRUE(a.MakeTempName(u"C:\\docs\\manual.doc", u"RTF"));
  // A second source with the same beginning. Both temporary names start with "manual.", yet they
  // must differ.
  ASSERT_TRUE(b.MakeTempName(u"C:\\docs\\manual.final.doc", u"RTF"));
  EXPECT_NE(a.TempName(), b.TempName());
  WCHAR folder[600] = {};
  GetTempPathW(516, folder);
  for (const auto *record : {&a, &b}) {
    std::string name = Utf8(record->TempName());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(name.rfind(Utf8(folder), 0), 0u) << name;
    std::string file = name.substr(Utf8(folder).size());
    EXPECT_EQ(file.rfind("manual.", 0), 0u) << file;
    EXPECT_EQ(file.substr(file.size() - 4), ".RTF") << file;
    // The test has written nothing itself, so the file exists because MakeTempName has reserved
    // the name on disk.
    EXPECT_TRUE(record->TempExists());
  }
  EXPECT_TRUE(a.IsConvertedFrom(u"C:\\docs\\manual.doc"));
  // The source path is compared exactly, so another spelling in upper case does not count as the
  // same file here.
  EXPECT_FALSE(a.IsConvertedFrom(u"C:\\docs\\MANUAL.doc"));
  // Copied first, because the name is needed after Clear to show that the file itself has been
  // deleted.
  std::u16string temp = a.TempName();
  a.Clear();
  EXPECT_EQ(GetFileAttributesW(temp.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(a.IsConvertedFrom(u"C:\\docs\\manual.doc"));
}

TEST(ConvertedFile, ChangeIsSeenAfterTheSnapshot) {
  rtffilter::CConvertedFile copy;
  ASSERT_TRUE(copy.MakeTempName(u"x.rtf", u"QV.rtf"));
  copy.TakeSnapshot();
  EXPECT_FALSE(copy.HasChanged());
  WriteBytes(Utf8(copy.TempName()), "changed");
  EXPECT_TRUE(copy.HasChanged());
  // A new snapshot makes the present content the reference, so the earlier change no longer
  // counts.
  copy.TakeSnapshot();
  EXPECT_FALSE(copy.HasChanged());
}

TEST(WordConvert, IsRtfFileNeedsSevenBytes) {
  auto folder = Folder("isrtf");
  // Six bytes of header are not enough; a seventh, here a space, makes the file pass. A missing
  // file gives false and no error.
  EXPECT_FALSE(rtffilter::IsRtfFile(PathText(WriteBytes(folder / "six.rtf", "{\\rtf1")).c_str()));
  EXPECT_TRUE(rtffilter::IsRtfFile(PathText(WriteBytes(folder / "seven.rtf", "{\\rtf1 ")).c_str()));
  EXPECT_FALSE(rtffilter::IsRtfFile(PathText(folder / "missing.rtf").c_str()));
}

TEST(WordConvert, RegistryReaderGivesDwordsAsDecimalText) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\RtfFilterTest", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD twelve = 12;
  RegSetValueExW(key, u"number", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&twelve), 4);
  const char16_t text[] = u"Word.Document.8";
  // The size of the array includes the closing zero, which a REG_SZ value should have: 16 units of
  // 2 bytes, 32 bytes in all.
  RegSetValueExW(key, u"text", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof(text));
  BYTE binary[3] = {1, 2, 3};
  RegSetValueExW(key, u"binary", 0, REG_BINARY, binary, 3);
  RegCloseKey(key);
  rtffilter::CRegKeyReader reader;
  ASSERT_EQ(reader.OpenKey(HKEY_CURRENT_USER, u"Software\\Quorvix\\RtfFilterTest"), S_OK);
  EXPECT_EQ(Utf8(reader.ReadString(u"number")), "12");
  EXPECT_EQ(Utf8(reader.ReadString(u"text")), "Word.Document.8");
  // A value of another type and a missing value both read as an empty text, so a caller cannot
  // tell them apart.
  EXPECT_EQ(Utf8(reader.ReadString(u"binary")), "");
  EXPECT_EQ(Utf8(reader.ReadString(u"missing")), "");
  EXPECT_EQ(reader.OpenKey(HKEY_CURRENT_USER, u"Software\\Quorvix\\NoSuchKey"), E_FAIL);
  RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Quorvix\\RtfFilterTest");
}

struct EqualizeCase {
  const char *name;
  const char *in;
  const char *out;
  // The number of font controls added, which is also the function's return value.
  int insertions;
};
void PrintTo(const EqualizeCase &c, std::ostream *os) { *os << c.name; }
class Equalize : public testing::TestWithParam<EqualizeCase> {};

TEST_P(Equalize, InsertsTheFontOfTheAssociatedFont) {
  const EqualizeCase &c = GetParam();
  auto path = WriteBytes(Folder("equalize") / "e.rtf", c.in);
  // Taken before the call, to show that a file without insertions is not written again.
  auto before = std::filesystem::last_write_time(path);
  EXPECT_EQ(rtffilter::EqualizeFontNumbers(PathText(path).c_str()), c.insertions);
  EXPECT_EQ(ReadBytes(path), c.out);
  if (c.insertions == 0) {
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
  }
}

// The font control goes directly behind the associated one, so "\af12\b" becomes "\af12\f12\b".
// Font zero, "\afs20" and "\af" without a number add nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, Equalize,
    testing::Values(EqualizeCase{"AssociatedFontFive", "{\\rtf1 {\\af5 x}{\\af12\\b y}}", "{\\rtf1 {\\af5\\f5 x}{\\af12\\f12\\b y}}", 2},
                    EqualizeCase{"OnlyFontZeroIsLeftAlone", "{\\rtf1 {\\af0 x}}", "{\\rtf1 {\\af0 x}}", 0},
                    EqualizeCase{"NoNumberedAssociatedFont", "{\\rtf1 {\\afs20 x}\\af y}", "{\\rtf1 {\\afs20 x}\\af y}", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WorkingCopy, BackupNameBesideTheFile) {
  // A fixed time makes the name predictable. Single digits are padded: 2026, 3, 7 and 9, 5, 2 give
  // "20260307-090502".
  SYSTEMTIME when{};
  when.wYear = 2026;
  when.wMonth = 3;
  when.wDay = 7;
  when.wHour = 9;
  when.wMinute = 5;
  when.wSecond = 2;
  EXPECT_EQ(Utf8(rtffilter::MakeBackupName(u"C:\\job\\a.rtf", false, &when)),
            "C:\\job\\backup.a.rtf\\20260307-090502 a.rtf");
  auto folder = Folder("backup");
  // With true, the backup folder beside the file also exists after the call. The first call passes
  // false and is compared by name alone.
  std::string made = Utf8(rtffilter::MakeBackupName(PathText(folder / "b.rtf").c_str(), true, &when));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "backup.b.rtf"));
  EXPECT_EQ(made, (folder / "backup.b.rtf" / "20260307-090502 b.rtf").string());
}

}  // namespace

namespace {

using namespace rtffiltertest;

// The settings page window over a hidden parent.
class RtfFilterPage : public testing::Test {
 protected:
  void SetUp() override {
    // Created without WS_VISIBLE, so nothing appears on the screen. The page is made as its child,
    // then looked up and filled, and each step needs the one before.
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(filter->Create(parent));
    ASSERT_EQ(filter->GetWindow(&page), S_OK);
    filter->FillControls(page);
  }
  void TearDown() override {
    // TearDown runs even when an assertion has stopped SetUp, so the page may still be null. It
    // goes before its parent, whose destruction would take it along.
    if (page && IsWindow(page)) DestroyWindow(page);
    DestroyWindow(parent);
  }
  // Every name is followed by a comma, so a search for "name," cannot match the beginning of a
  // longer entry.
  std::string Listed() {
    HWND combo = GetDlgItem(page, 122);
    std::string out;
    LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[256] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out += Utf8(text) + ",";
    }
    return out;
  }
  // Sends the page the notification a pressed button would send. It does not change a check box,
  // so the tests set the box with CheckDlgButton first.
  void Click(int id) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  }
  // Released with the fixture, after TearDown has destroyed the windows.
  FilterHolder filter;
  HWND parent = nullptr, page = nullptr;
};

TEST_F(RtfFilterPage, FilterBoxSetsTheThresholdAndShowsItsEdit) {
  // Reads the control's own style bit. IsWindowVisible also asks the parents, and under the hidden
  // parent it would be false for every control.
  auto shown = [&](int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; };
  EXPECT_FALSE(shown(112));
  CheckDlgButton(page, 111, BST_CHECKED);
  Click(111);
  EXPECT_EQ(filter->Threshold(), 100);
  EXPECT_TRUE(shown(112));
  // Typing into the edit changes nothing in the filter until ReadControls fetches the number.
  SetDlgItemInt(page, 112, 85, FALSE);
  filter->ReadControls(page);
  EXPECT_EQ(filter->Threshold(), 85);
  CheckDlgButton(page, 111, BST_UNCHECKED);
  Click(111);
  EXPECT_EQ(filter->Threshold(), 1000);
}

TEST_F(RtfFilterPage, StylesAddedRemovedAndReset) {
  SetDlgItemTextW(page, 122, u"MyTag");
  Click(123);
  SetDlgItemTextW(page, 122, u"tw4winMark");  // already listed
  Click(123);
  // Eight built-in names and the new one. The second click adds nothing, because its name is
  // already there.
  ASSERT_EQ(filter->Reader().UtStyles().size(), 9u);
  EXPECT_EQ(Utf8(filter->Reader().UtStyles().back()), "MyTag");
  HWND combo = GetDlgItem(page, 122);
  // A start index of -1 searches the whole list from the top.
  LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"MyTag"));
  ASSERT_GE(at, 0);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  Click(124);
  EXPECT_EQ(filter->Reader().UtStyles().size(), 8u);
  // Changes the list behind the page's back, so the eight names afterwards must come from the
  // reset button.
  filter->Reader().UtStyles() = {u"Only"};
  Click(125);
  EXPECT_EQ(filter->Reader().UtStyles().size(), 8u);
  EXPECT_NE(Listed().find("tw4winInternal,"), std::string::npos);
}

TEST_F(RtfFilterPage, OptionBoxesReadBack) {
  CheckDlgButton(page, 102, BST_CHECKED);
  filter->ReadControls(page);
  // The whole value is compared, so ticking this one box must not set another option bit.
  EXPECT_EQ(filter->docOptions, rtffilter::iQVPlugIn::kOptionEqualise);
}

}  // namespace
