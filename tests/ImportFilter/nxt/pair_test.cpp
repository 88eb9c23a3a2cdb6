// The Transit NXT filter in-process: pair scoring and opening, kept documents, counts,
// file names, capabilities and scripting members.
#include <gtest/gtest.h>

#include <filesystem>
#include <win32/module.h>
#include <win32/wstring.h>
#include "automation/dispatch.h"
#include "objects/guid.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "support.h"
#include "support/com_ptr.h"
#include "nxtplugin.h"

using namespace nxttest;

namespace {

// Tests the filter class directly in the test process instead of through the module's exports. The
// module is still loaded once to bind the texts, which happens before the first filter is made.
// Tests write small Transit files or open the fixtures, call the filter through a holder that
// releases it at the end, and look at scores, kept documents, buffer sizes, capabilities,
// scripting members and coded text. Most calls that read or edit segments need an OpenPair first.
iQVNxtFilter *NewFilter() {
  static bool bound = [] {
    NxtTexts().Bind(LoadLibraryW(u"QVNxtFilter.dll"));
    return true;
  }();
  (void)bound;
  return new iQVNxtFilter;
}

// Owns the filter's first reference and gives it back with Release, since the object is reference
// counted and must not be deleted directly. A copy of the holder would release the same reference
// twice, so it is kept as a local.
struct FilterHolder {
  iQVNxtFilter *filter = NewFilter();
  ~FilterHolder() { static_cast<IImportFilter *>(filter)->Release(); }
  iQVNxtFilter *operator->() const { return filter; }
};

// The number after the word tells segments apart: two segments of "c" hold c0 and c1, so a test
// can see which index and which side a text came from.
std::string Segments(int n, const std::string &word) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "<Seg>" + word + std::to_string(i) + "</Seg>";
  return TransitWith(out);
}

// Returns the source text and, when asked, the target of the same segment. Null texts are turned
// into empty ones, and all four blocks go back to the heap.
std::u16string Source(iQVNxtFilter *filter, ULONG index, std::u16string *target = nullptr) {
  iMallocHeap heap;
  WCHAR *s = nullptr, *t = nullptr;
  DWORD *sm = nullptr, *tm = nullptr;
  EXPECT_EQ(filter->GetSegment(index, &heap, &s, &sm, &t, &tm), S_OK);
  std::u16string out = s ? s : u"";
  if (target) *target = t ? t : u"";
  for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sm),
                      static_cast<void *>(tm)})
    heap.Free(block);
  return out;
}

TEST(NxtInterfaces, IdentifiersMatchTheirTexts) {
  struct {
    const char *name;
    const GUID *id;
    const char *text;
  } ids[] = {
      {"IImportFilterEdit", &IID_IImportFilterEdit, "{EEAAA7D5-05B4-4385-8ED7-560518741FCE}"},
      {"IImportFilterPrefetch", &IID_IImportFilterPrefetch, "{6A2820CD-00E7-4320-8342-19D4D5A199E8}"},
      {"IImportSaveMultiple", &IID_IImportSaveMultiple, "{C849B385-63CC-4743-802B-09918F271F47}"},
      {"IImportCapabilities", &IID_IImportCapabilities, "{E57932A4-7DAC-4E32-8351-7143EDA94BA5}"},
      {"IQVXmlDocument", &IID_IQVXmlDocument, "{A7D0203C-BF12-44B0-BB4F-6B55B913C9D7}"},
      {"IQVXmlDocumentCreate", &IID_IQVXmlDocumentCreate, "{1C3BB481-5D4D-4075-AABA-78A9A3CDAA28}"},
      {"INodeWalk", &IID_INodeWalk, "{5772C211-C27E-41BD-AB09-DD644B9E9005}"},
      {"IMalloc", &IID_IMalloc, "{00000002-0000-0000-C000-000000000046}"},
  };
  for (const auto &entry : ids) {
    // A GUID in braces has 38 characters, and the terminator makes 39.
    WCHAR text[39];
    GuidToString(*entry.id, text, 39);
    EXPECT_EQ(qv::ToUtf8(text), entry.text) << entry.name;
  }
}

TEST(NxtPairs, ScoreOneForXmlPartnersTwoForTransitFilesNoneForOtherFiles) {
  auto folder = FreshFolder("scores");
  WriteFile(folder / "A.DEU", Segments(1, "a"));
  WriteFile(folder / "A.ENU", "not xml at all");
  WriteFile(folder / "B.DEU", Segments(1, "b"));
  WriteFile(folder / "B.ENU", "<Transit><Header/></Transit>");
  WriteFile(folder / "C.DEU", Segments(1, "c"));
  WriteFile(folder / "C.ENU", Segments(2, "c"));
  WriteFile(folder / "D.DEU", Segments(1, "d"));
  FilterHolder filter;
  // A.ENU is no XML and D.DEU has no partner, so both score 0. B.ENU is XML without segments and
  // scores 1. C scores 2 although its sides have one and two segments, so unequal counts do not
  // lower the score.
  struct {
    const char *file;
    LONG score;
  } cases[] = {{"A.DEU", 0}, {"B.DEU", 1}, {"C.DEU", 2}, {"D.DEU", 0}};
  for (auto &c : cases) {
    // Starting at -1 shows that a 0 was really written by the call. A score of 0 still comes with
    // S_OK.
    LONG score = -1;
    EXPECT_EQ(filter->CanOpen(Wide(folder / c.file).c_str(), &score), S_OK) << c.file;
    EXPECT_EQ(score, c.score) << c.file;
  }
  LONG score = -1;
  // A name without an extension is merely scored 0 here, while FindPartner rejects such a name as
  // an invalid argument.
  EXPECT_EQ(filter->CanOpen(Wide(folder / "Manual").c_str(), &score), S_OK);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(filter->CanOpen(nullptr, &score), E_POINTER);
  iMallocHeap heap;
  WCHAR *partner = nullptr;
  ULONG length = 0;
  EXPECT_EQ(filter->FindPartner(0, Wide(folder / "C").c_str(), &heap, &partner, &length), E_INVALIDARG);
  // A pair whose file is no XML opens not; one without the structure opens empty.
  EXPECT_EQ(filter->OpenPair(Wide(folder / "A.DEU").c_str(), Wide(folder / "A.ENU").c_str(), nullptr), E_FAIL);
  // After the failed open the two files must not pass for the open pair.
  EXPECT_EQ(filter->IsSameFilePair(Wide(folder / "A.DEU").c_str(), Wide(folder / "A.ENU").c_str()), S_FALSE);
  ASSERT_EQ(filter->OpenPair(Wide(folder / "B.DEU").c_str(), Wide(folder / "B.ENU").c_str(), nullptr), S_OK);
  // The 9 has to be overwritten, which shows that an empty pair reports its count of 0.
  ULONG count = 9;
  EXPECT_EQ(filter->GetSegmentCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
}

TEST(NxtPairs, ReopeningTheSwappedPairReadsNothingFromDisk) {
  auto folder = FreshFolder("swap");
  const auto a = folder / "S.DEU", b = folder / "S.ENU";
  WriteFile(a, Segments(10, "deu"));
  WriteFile(b, Segments(12, "enu"));
  FilterHolder filter;
  ASSERT_EQ(filter->OpenPair(Wide(a).c_str(), Wide(b).c_str(), nullptr), S_OK);
  ULONG count = 0;
  ASSERT_EQ(filter->GetSegmentCount(&count), S_OK);
  // The source has 10 segments and the target 12, and the two extra target segments are not
  // counted.
  EXPECT_EQ(count, 10u);
  const DWORD words[8] = {};
  // The edit is never saved, so it exists only in the kept document. The 7 is the length of
  // "written".
  ASSERT_EQ(filter->SetTarget(3, u"written", words, 7), S_OK);
  // With both files gone, the next OpenPair can succeed only from the documents in memory.
  std::filesystem::remove(a);
  std::filesystem::remove(b);

  ASSERT_EQ(filter->OpenPair(Wide(b).c_str(), Wide(a).c_str(), nullptr), S_OK);
  std::u16string target;
  // The sides have changed places: the edited English text is now the source and the German
  // segment 3 the target. The edit has survived the reopening.
  EXPECT_EQ(Source(filter.filter, 3, &target), u"written");
  EXPECT_EQ(target, u"deu3");
  LCID source = 0, targetLcid = 0;
  ASSERT_EQ(filter->GetLanguages(nullptr, &source, &targetLcid), S_OK);
  // The languages swap together with the files.
  EXPECT_EQ(source, 1033u);
  EXPECT_EQ(targetLcid, 1031u);
  EXPECT_EQ(filter->IsSameFilePair(Wide(b).c_str(), Wide(a).c_str()), S_OK);

  // Opening the first order again still reads from memory.
  ASSERT_EQ(filter->OpenPair(Wide(a).c_str(), Wide(b).c_str(), nullptr), S_OK);
  EXPECT_EQ(Source(filter.filter, 3, &target), u"deu3");
  EXPECT_EQ(target, u"written");
}

TEST(NxtPairs, FileNamesAskForTheirRoom) {
  auto folder = FreshFolder("names");
  const std::u16string a = Wide(folder / "N.DEU"), b = Wide(folder / "N.ENU");
  WriteFile(folder / "N.DEU", Segments(1, "a"));
  WriteFile(folder / "N.ENU", Segments(1, "b"));
  FilterHolder filter;
  std::vector<WCHAR> buffer(a.size() + 2);
  // The length goes in as the room and comes out as the need or the result. For a path of 20
  // characters, 21 is too small and 22 is asked for, one more than text and terminator take. The
  // call then succeeds and sets the length to 20.
  ULONG length = static_cast<ULONG>(a.size() + 1);
  // Without an open pair there is no name to give, which is S_FALSE and no error.
  EXPECT_EQ(filter->GetFileName(0, buffer.data(), &length, nullptr), S_FALSE);
  ASSERT_EQ(filter->OpenPair(a.c_str(), b.c_str(), nullptr), S_OK);
  EXPECT_EQ(filter->GetFileName(0, buffer.data(), &length, nullptr), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(length, a.size() + 2);
  BOOL canSave = TRUE;
  EXPECT_EQ(filter->GetFileName(0, buffer.data(), &length, &canSave), S_OK);
  EXPECT_EQ(length, a.size());
  EXPECT_EQ(std::u16string(buffer.data()), a);
  // Only the target side, part 1, is reported as one that can be saved. TRUE was set beforehand,
  // so the call must have cleared it.
  EXPECT_FALSE(canSave);
  // The last call left the bare text length here, so the room has to be set again.
  length = static_cast<ULONG>(buffer.size());
  EXPECT_EQ(filter->GetFileName(1, buffer.data(), &length, &canSave), S_OK);
  EXPECT_EQ(std::u16string(buffer.data()), b);
  EXPECT_TRUE(canSave);
  EXPECT_EQ(filter->GetFileName(2, buffer.data(), &length, &canSave), E_INVALIDARG);
  EXPECT_EQ(filter->GetFileName(0, nullptr, &length, &canSave), E_POINTER);
  // The part is invalid as well, but the missing stream is what gets reported.
  EXPECT_EQ(filter->SaveTo(2, nullptr, 0), E_POINTER);
  // A single file cannot be opened, since the filter works on pairs.
  EXPECT_EQ(filter->Open(a.c_str(), nullptr), E_NOTIMPL);
}

TEST(NxtPairs, AnswersItsCapabilities) {
  FilterHolder filter;
  for (ULONG n = 0; n <= 9; ++n)
    EXPECT_EQ(filter->HasCapability(n), n == 1 || n == 2 || n == 7 || n == 8 ? S_OK : S_FALSE) << n;
  EXPECT_EQ(filter->Supports(IID_IImportFilterEdit), S_OK);
  EXPECT_EQ(filter->Supports(IID_IImportSaveMultiple), S_OK);
  // Saving goes through IImportSaveMultiple, which takes the side as a part number. Supports and
  // QueryInterface must both deny the plain save interface.
  EXPECT_EQ(filter->Supports(IID_IImportSave), E_NOINTERFACE);
  void *out = nullptr;
  EXPECT_EQ(filter->QueryInterface(IID_IImportSave, &out), E_NOINTERFACE);
  EXPECT_EQ(filter->QueryInterface(IID_IImportRestore, &out), E_NOINTERFACE);
}

TEST(NxtScripting, PublishesItsMembers) {
  FilterHolder filter;
  struct {
    const char16_t *name;
    DISPID id;
  } names[] = {{u"Name", 26}, {u"IsDebug", 27}, {u"CanSave", 4}, {u"CopyFrom", 5}, {u"SaveTo", 6},
               {u"SaveAsSource", 7}, {u"SaveAsTarget", 8}, {u"OriginalFile", 9}};
  for (auto &n : names) {
    BSTR name = SysAllocString(n.name);
    DISPID id = -1;
    EXPECT_EQ(filter->GetDispID(name, 0, &id), S_OK);
    // Scripts find members by name, but calls go by these ids, so name and number have to stay
    // together.
    EXPECT_EQ(id, n.id);
    SysFreeString(name);
  }
  BSTR unknown = SysAllocString(u"OpenFile");
  DISPID id = -1;
  EXPECT_EQ(filter->GetDispID(unknown, 0, &id), DISP_E_UNKNOWNNAME);
  SysFreeString(unknown);

  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(filter->InvokeEx(26, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"Transit NXT import");
  VariantClear(&result);
  ASSERT_EQ(filter->InvokeEx(27, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  // A boolean owns no memory, so the result can be reused without VariantClear, unlike the strings
  // before and after it.
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_FALSE);
  // No pair is open, so CanSave gives 0 and OriginalFile below gives an empty string.
  ASSERT_EQ(filter->InvokeEx(4, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal, 0);
  VariantClear(&result);
  ASSERT_EQ(filter->InvokeEx(9, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"");
  VariantClear(&result);
  // Id 3 is not in the list of names above, yet it answers with the same text as Name.
  ASSERT_EQ(filter->InvokeEx(3, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"Transit NXT import");
  VariantClear(&result);
  // 10 is the first id after OriginalFile and has no member.
  EXPECT_EQ(filter->InvokeEx(10, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

}  // namespace

namespace {

TEST(NxtEditing, CodedTextAndTagTextsOfBothSides) {
  FilterHolder filter;
  const std::u16string deu = Wide(Fixtures() / "Manual.DEU"), enu = Wide(Fixtures() / "Manual.ENU");
  ASSERT_EQ(filter->OpenPair(deu.c_str(), enu.c_str(), nullptr), S_OK);
  iMallocHeap heap;
  CODED_SEGMENT coded{};
  ASSERT_EQ(filter->GetCodedTarget(1, &heap, &coded), S_OK);
  const std::u16string source = u"Drücken Sie \u2666Start\u2666.";
  ASSERT_EQ(coded.sourceLength, source.size());
  EXPECT_EQ(std::u16string(coded.sourceText, coded.sourceLength), source);
  EXPECT_EQ(std::u16string(coded.targetText, coded.targetLength), u"Press \u2666Start\u2666.");
  // The words run four places past the text and the styles two, and those extra places must be
  // zero. Inside the text only the tag marks carry 0xA0000, here at positions 12 and 18.
  for (uint32_t i = 0; i < coded.sourceLength + 4; ++i) {
    EXPECT_EQ(coded.sourceMarks[i], i < coded.sourceLength && source[i] == 0x2666 ? 0xA0000u : 0u) << i;
    if (i < coded.sourceLength + 2) {
      EXPECT_EQ(coded.sourceStyles[i], 0u) << i;
    }
  }
  for (void *block : {static_cast<void *>(coded.sourceText), static_cast<void *>(coded.sourceMarks),
                      static_cast<void *>(coded.sourceStyles), static_cast<void *>(coded.targetText),
                      static_cast<void *>(coded.targetMarks), static_cast<void *>(coded.targetStyles)})
    heap.Free(block);

  WCHAR *text = nullptr;
  ULONG length = 0;
  // Start 12 and length 7 cover positions 12 to 18 of the source, so both tags fall inside and
  // their texts are joined. In the shorter target, position 12 is the closing tag alone.
  ASSERT_EQ(filter->GetSourceTag(1, 12, 7, &heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"<b></b>");
  heap.Free(text);
  ASSERT_EQ(filter->GetTargetTag(1, 12, 1, &heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"</b>");
  heap.Free(text);
  // There are six segments, so index 6 is the first invalid one. GetCodedTarget below answers the
  // same index with E_FAIL instead.
  EXPECT_EQ(filter->GetTargetTag(6, 0, 1, &heap, &text, &length), E_INVALIDARG);

  // The structure still holds the old, freed pointers. Setting a length as well shows that a
  // failing call clears the structure and leaves nothing stale to be used or freed again.
  coded.sourceLength = 5;
  EXPECT_EQ(filter->GetCodedTarget(6, &heap, &coded), E_FAIL);
  EXPECT_EQ(coded.sourceText, nullptr);
  EXPECT_EQ(coded.sourceLength, 0u);
  EXPECT_EQ(filter->SetTarget(6, u"x", nullptr, 1), E_INVALIDARG);
}

}  // namespace
