// The quick options of a finding: the finding's word, hunspell's suggestions (also handed
// to the host's suggestion list), the label colours, and "Replace" / "Remove replacement"
// recording in the host's error list.
#include <gtest/gtest.h>

#include "quickopts.h"
#include "support.h"
#include "support/com_ptr.h"

using namespace spelltest;
using qvtest::Ptr;

namespace {

// A host that gives the error list and a suggestion list.
class CHost final : public bUnk, public ISuggestionList {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // The error list is a separate object, so the query goes on to it and it counts its own
    // references. Without a list the host answers as if it did not know the interface.
    if (IsEqualGuid(riid, IID_IErrorList) && list) return list->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_ISuggestionList)) {
      *ppv = static_cast<ISuggestionList *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Clear() override {
    ++clears;
    items.clear();
    return refuseClear ? S_FALSE : S_OK;
  }
  HRESULT AddItem(ULONG index, const SUGGESTION_ITEM *item) override {
    // Items have to arrive in order and without gaps: each index must equal the number of items
    // received so far since the last Clear().
    EXPECT_EQ(index, items.size());
    EXPECT_EQ(item->size, 48u);
    EXPECT_EQ(item->flags, 0x12u);
    EXPECT_EQ(item->kind, 1);
    // The text is copied, so the item need not live longer than the call.
    items.emplace_back(item->text);
    return S_OK;
  }
  CList *list = nullptr;
  std::vector<std::u16string> items;
  int clears = 0;
  bool refuseClear = false;
};

// Detail 1 puts the range into the source fields, any other into the target fields, each with its
// own flag. The end is exclusive: Finding(2, true, 6, 11) covers "Fehlr" in "Bitte Fehlr". Without
// positions the range flag stays unset, which is how a finding without a range differs from one at
// 0.
ERROR_INFO Finding(int32_t detail, bool positions, int32_t start, int32_t end) {
  ERROR_INFO info{};
  info.size = sizeof(info);
  info.flags = ERRINFO_SEGMENT | ERRINFO_PARAM;
  info.param = detail;
  info.segment = 3;
  if (positions) {
    info.flags |= detail == 1 ? ERRINFO_SOURCERANGE : ERRINFO_TARGETRANGE;
    (detail == 1 ? info.sourceStart : info.targetStart) = start;
    (detail == 1 ? info.sourceEnd : info.targetEnd) = end;
  }
  return info;
}

class QuickOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = EnglishGermanFolder("speller_quick");
    check = NewCheck();
    list = new CList();
    host = new CHost();
    host->list = list;
    std::string side = "<val Name=\"active\">1</val><val Name=\"usage\">1</val>";
    std::string xml = "<Hunspell><val Name=\"dictionary_path\">" + folder.string() + "</val><source>" + side +
                      "</source><target>" + side + "</target></Hunspell>";
    Ptr<IQVXmlDocument> document;
    Ptr<IQVXmlNode> node;
    ASSERT_EQ(checktest::SettingsNode(xml, &document.p, &node.p), S_OK);
    // The settings come before the languages, so that both sides are active and know the
    // dictionary folder when their languages are set.
    check->LoadValues(document, node);
    AsPlugIn(check)->SetHost(static_cast<ISuggestionList *>(host));
    ASSERT_EQ(check->SetLanguages(english, german), S_OK);
  }
  void TearDown() override {
    // The host is taken from the check first, before the test gives up its own references to the
    // host and the list.
    AsPlugIn(check)->SetHost(nullptr);
    AsPlugIn(check)->Release();
    host->Release();
    list->Release();
  }
  HRESULT Ask(const CSegment &segment, const ERROR_INFO &info, Ptr<IUnknown> &out) {
    // The page received last time has to be released before asking again: the check reuses its
    // page only when nobody else holds it. Keeping the reference would bring a new page each time.
    if (out.p) out.p->Release();
    out.p = nullptr;
    // The second argument is declared as an interface pointer but carries the address of the
    // finding, hence the cast. It must not be used as a COM object.
    return check->CheckSegment(const_cast<SEGMENT_DATA *>(&segment.data),
                               reinterpret_cast<IUnknown *>(const_cast<ERROR_INFO *>(&info)), &out.p);
  }
  iQVPlugIn *check = nullptr;
  CList *list = nullptr;
  CHost *host = nullptr;
  std::filesystem::path folder;
  checktest::CLanguage english{0x409}, german{0x407};
};

TEST_F(QuickOptions, OnlyWordFindingsHaveQuickOptions) {
  CSegment segment(u"recieve it", u"Bitte Fehlr");
  Ptr<IUnknown> out;
  const struct {
    ERROR_INFO info;
    HRESULT hr;
  } cases[] = {{Finding(3, false, 0, 0), S_FALSE},
               {Finding(4, false, 0, 0), S_FALSE},
               {Finding(7, false, 0, 0), S_FALSE},
               {[] {
                  ERROR_INFO info = Finding(2, true, 6, 11);
                  // The detail and the range are right, but without the flag the detail does not
                  // count as given. That is an invalid argument, while details 3, 4 and 7 are
                  // valid findings that merely have no page.
                  info.flags &= ~ERRINFO_PARAM;
                  return info;
                }(),
                E_INVALIDARG}};
  for (const auto &c : cases) {
    EXPECT_EQ(Ask(segment, c.info, out), c.hr) << c.info.param;
    EXPECT_EQ(out.p, nullptr);
  }
  ERROR_INFO info = Finding(2, true, 6, 11);
  EXPECT_EQ(check->CheckSegment(nullptr, reinterpret_cast<IUnknown *>(&info), &out.p), E_INVALIDARG);
  EXPECT_EQ(check->CheckSegment(const_cast<SEGMENT_DATA *>(&segment.data), reinterpret_cast<IUnknown *>(&info), nullptr),
            E_POINTER);
}

TEST_F(QuickOptions, ReplaceRecordsTheSelectedSuggestionAndRemoveTakesItBack) {
  CSegment segment(u"recieve it", u"Bitte Fehlr");
  Ptr<IUnknown> out;
  ASSERT_EQ(Ask(segment, Finding(2, true, 6, 11), out), S_OK);
  iSpellQuickOptions *page = check->QuickOptions();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Word(), u"Fehlr");
  EXPECT_EQ(page->Info(), u"0407.dic");
  // Two suggestions are needed because the second one is selected further down.
  ASSERT_GE(page->Suggestions().size(), 2u);
  EXPECT_EQ(page->Suggestions()[0], u"Fehl");
  EXPECT_EQ(host->items, page->Suggestions());
  EXPECT_EQ(page->LabelColour(iSpellQuickOptions::kCountLabel), iSpellQuickOptions::kMore);
  EXPECT_EQ(page->LabelColour(iSpellQuickOptions::kInfo), iSpellQuickOptions::kNone);
  EXPECT_TRUE(page->Flags() & iSpellQuickOptions::kHasErrorList);
  EXPECT_FALSE(page->Flags() & iSpellQuickOptions::kReplaced);

  // Deliberately not the first suggestion, so that the record shows the selection is used and not
  // just the top of the list.
  page->Select(1);
  page->OnReplace();
  ASSERT_EQ(list->replacements.size(), 1u);
  const REPLACEMENT &r = list->replacements[0].record;
  EXPECT_EQ(list->replacements[0].text, page->Suggestions()[1]);
  EXPECT_EQ(r.size, 72u);
  EXPECT_EQ(r.kind, 2);
  EXPECT_EQ(r.segment, 3);
  // The record is tied to its finding by the segment, the range in key1 and key2 and the detail in
  // key3. Together with the plug-in's own identifier these allow it to be found again and removed.
  EXPECT_EQ(r.key1, 6);
  EXPECT_EQ(r.key2, 11);
  EXPECT_EQ(r.key3, 2);
  EXPECT_EQ(r.key4, 0);
  EXPECT_TRUE(IsEqualGuid(r.keyId, CLSID_QVSpeller));
  EXPECT_TRUE(page->Flags() & iSpellQuickOptions::kReplaced);
  EXPECT_EQ(page->Replacement(), page->Suggestions()[1]);

  // Shown again, the recorded replacement is the selected suggestion.
  ASSERT_EQ(Ask(segment, Finding(2, true, 6, 11), out), S_OK);
  // The same page is used again because Ask released the earlier reference. The pointer taken
  // above therefore stays valid for the rest of the test.
  EXPECT_EQ(check->QuickOptions(), page);
  // A fresh page would know nothing of the earlier choice; the index is found again through the
  // replacement kept in the error list.
  EXPECT_EQ(page->Selected(), 1);
  EXPECT_TRUE(page->Flags() & iSpellQuickOptions::kReplaced);

  page->OnRemoveReplacement();
  EXPECT_TRUE(list->replacements.empty());
  EXPECT_FALSE(page->Flags() & iSpellQuickOptions::kReplaced);

  // A failing list leaves the page as it was.
  list->refuse = true;
  // The replaced flag follows what the list has accepted and not the click: with the list
  // refusing, it stays unset.
  page->OnReplace();
  EXPECT_FALSE(page->Flags() & iSpellQuickOptions::kReplaced);
}

TEST_F(QuickOptions, ASourceFindingWithoutPositionsShowsNoWord) {
  CSegment segment(u"recieve it", u"Bitte Fehlr");
  Ptr<IUnknown> out;
  // A missing range is no error: the page is still made, only with nothing in it.
  ASSERT_EQ(Ask(segment, Finding(1, false, 0, 0), out), S_OK);
  iSpellQuickOptions *page = check->QuickOptions();
  EXPECT_EQ(page->Word(), u"");
  EXPECT_TRUE(page->Suggestions().empty());
  EXPECT_EQ(page->Selected(), -1);
  EXPECT_EQ(page->LabelColour(iSpellQuickOptions::kCountLabel), iSpellQuickOptions::kNone);
  EXPECT_TRUE(page->Flags() & iSpellQuickOptions::kSourceFinding);
  // With -1 as the selection there is nothing to record, so the button has to do nothing here.
  page->OnReplace();
  EXPECT_TRUE(list->replacements.empty());
  // One suggestion only: green.
  ASSERT_EQ(Ask(segment, Finding(1, true, 0, 7), out), S_OK);
  EXPECT_EQ(check->QuickOptions()->Word(), u"recieve");
}

// The finding's word is the text of the words its range covers, also words joined by a
// hyphen, which the check reports as one.
TEST_F(QuickOptions, TheWordIsTheFindingsRange) {
  CSegment segment(u"", u"Den AK-Beh\u00E4lter und die Fehlr pr\u00FCfen");
  Ptr<IUnknown> out;
  const struct {
    const char *name;
    int32_t start, end;
    const char16_t *word;
  } cases[] = {
      {"one word", 24, 29, u"Fehlr"},
      {"words joined by a hyphen", 4, 15, u"AK-Beh\u00E4lter"},
      {"the first part alone", 4, 6, u"AK"},
      {"a range inside a word", 5, 15, u""},
      {"a range ending inside a word", 4, 10, u""},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(Ask(segment, Finding(2, true, c.start, c.end), out), S_OK) << c.name;
    EXPECT_EQ(check->QuickOptions()->Word(), std::u16string(c.word)) << c.name;
  }
  // Suggestions are asked for the whole compound.
  ASSERT_EQ(Ask(segment, Finding(2, true, 4, 15), out), S_OK);
  EXPECT_FALSE(check->QuickOptions()->Suggestions().empty());
}

TEST_F(QuickOptions, APageStillHeldElsewhereIsReplacedByANewOne) {
  CSegment segment(u"recieve it", u"Bitte Fehlr");
  // Two separate pointers, so that the second request does not release the first page.
  Ptr<IUnknown> first, second;
  ASSERT_EQ(Ask(segment, Finding(2, true, 6, 11), first), S_OK);
  // This plain pointer stays usable after the check has moved on to another page, because the
  // first pointer still holds a reference.
  iSpellQuickOptions *held = check->QuickOptions();
  ASSERT_EQ(Ask(segment, Finding(1, true, 0, 7), second), S_OK);
  EXPECT_NE(check->QuickOptions(), held);
  EXPECT_EQ(held->Word(), u"");  // reset for its other holder
  EXPECT_EQ(check->QuickOptions()->Word(), u"recieve");
}

TEST_F(QuickOptions, ASideWithoutDictionaryShowsNoDictionary) {
  // Side 1 is the target, which the finding below belongs to. SetUp has already opened its
  // dictionary, so it has to be closed before the page is asked for.
  check->Side(1).CloseDictionary();
  CSegment segment(u"recieve it", u"Bitte Fehlr");
  Ptr<IUnknown> out;
  ASSERT_EQ(Ask(segment, Finding(2, true, 6, 11), out), S_OK);
  // The request itself still succeeds; the missing dictionary shows only in this text and in the
  // empty suggestions.
  EXPECT_EQ(check->QuickOptions()->Info(), u"no dictionary");
  EXPECT_TRUE(check->QuickOptions()->Suggestions().empty());
}

}  // namespace
