// The object's identity and info answers, single-segment checks with markers through the
// record's allocator and the quick options page, the hand-over of identical segments,
// and the module loaded by name.
#include <gtest/gtest.h>

#include "quickoptions.h"
#include "support.h"

using namespace comptest;

namespace {

TEST(Plugin, AnswersItsIdentityAndErrorIdentifiers) {
  iQVCompletenessPlugin *check = NewCheck();
  LONG order = 0;
  EXPECT_EQ(check->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 831);
  // A null output pointer is answered with an error code rather than written through.
  EXPECT_EQ(check->GetOrder(nullptr), E_POINTER);
  CLSID clsid{};
  ASSERT_EQ(check->GetClassID(&clsid), S_OK);
  CLSID expected{};
  ASSERT_EQ(CLSIDFromString(u"{2ED600AC-5318-441B-B51F-26170474CCDB}", &expected), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, expected));
  WCHAR text[64];
  // The size goes in as the room in the buffer and comes back as the text length without the
  // closing zero, as the comparison with "Too long" shows. It must therefore be set to 64 again
  // before each call.
  ULONG size = 64;
  ASSERT_EQ(check->GetErrorText(u"1.6.1.5", text, &size), S_OK);
  EXPECT_EQ(std::u16string(text, size), u"Too long");
  size = 64;
  ASSERT_EQ(check->GetErrorText(u"1.6.1.7", text, &size), S_OK);
  EXPECT_EQ(std::u16string(text), u"Missing translations");
  size = 64;
  EXPECT_EQ(check->GetErrorText(u"1.6.1.8", text, &size), E_FAIL);
  size = 64;
  ASSERT_EQ(check->GetErrorId(0, text, &size), S_OK);
  EXPECT_EQ(std::u16string(text), u"1.6.1.1");
  size = 64;
  ASSERT_EQ(check->GetErrorId(7, text, &size), S_OK);
  EXPECT_EQ(std::u16string(text), u"1.6.1.9");
  size = 64;
  EXPECT_EQ(check->GetErrorId(8, text, &size), E_INVALIDARG);
  int enabled = 0;
  EXPECT_EQ(check->IsErrorEnabled(u"1.6.1.8", &enabled), E_INVALIDARG);
  // Each successful QueryInterface hands out a reference, which is released at once so that the
  // final Release ends the object.
  for (const IID *iid : {&IID_IPlugIn, &IID_IProcessSegments, &IID_IPropertyPage, &IID_IPropertyValidate,
                         &IID_IPluginInfo, &IID_IPluginInfoEx, &IID_IPersist, &IID_IExtractIconW, &IID_IHostDepends}) {
    IUnknown *part = nullptr;
    EXPECT_EQ(check->QueryInterface(*iid, reinterpret_cast<void **>(&part)), S_OK) << iid->Data1;
    if (part) part->Release();
  }
  IUnknown *info = nullptr;
  EXPECT_EQ(check->QueryInterface(IID_IProcessSegmentsInfo, reinterpret_cast<void **>(&info)), E_NOINTERFACE);
  check->Release();
}

TEST(Plugin, FindingsCarryTheirMessages) {
  iQVCompletenessPlugin *check = NewCheck();
  check->Settings().checkTargetLength = 1;
  // With a limit of one word, the three target words exceed it. The value gives the words found
  // first and the limit second: 3:1.
  WcsCopyLimit(check->Settings().targetLength, u"1", 32);
  check->SetLanguages(Language(1033), Language(1031));
  auto *list = new CRecordingList;
  CSegment segment(u"one two three four five six", u"eins zwei drei");
  check->ProcessSegment(&segment.data);  // no error list yet: nothing reported
  check->BeginFile(list, nullptr);
  check->ProcessSegment(&segment.data);
  check->EndFile(nullptr);
  check->ProcessSegment(&segment.data);  // after the file: nothing reported
  // The same segment was processed three times, and only the call between BeginFile and EndFile
  // may leave an entry.
  ASSERT_EQ(list->entries.size(), 1u);
  EXPECT_EQ(list->entries[0].id, u"1.6.1.5");
  EXPECT_EQ(list->entries[0].message, u"Target segment too long");
  EXPECT_EQ(list->entries[0].value, u"3:1 Words");
  check->Release();
  list->Release();
}

TEST(Plugin, ValuesAreNeverCutInsideASurrogatePair) {
  // The text has 35 units, with the first pair at 31 and 32. A cut after 32 units would split that
  // pair, so the cut moves back to 31 and the ellipsis follows.
  std::u16string text(31, u'a');
  text += u"\U0001F600\U0001F600";
  iQVCompletenessPlugin::CValue value;
  EXPECT_EQ(value.Short(text.data(), text.size()).View(), std::u16string(31, u'a') + u" \u2026");
  // 30 letters and one pair make exactly 32 units, which still fit whole and get no ellipsis.
  std::u16string whole = std::u16string(30, u'a') + u"\U0001F600";
  iQVCompletenessPlugin::CValue wholeValue;
  EXPECT_EQ(wholeValue.Short(whole.data(), whole.size()).View(), whole);
  // Position 33 falls between the two pairs, so the wanted length is returned unchanged.
  EXPECT_EQ(iQVCompletenessPlugin::CutLength(text.data(), text.size(), 33), 33u);
  // A value longer than its room is cut as the whole text would be.
  std::u16string longer = std::u16string(254, u'b') + u"\U0001F600" + std::u16string(10, u'c');
  iQVCompletenessPlugin::CValue cut;
  // The pair takes units 254 and 255, so a cut at 255 would keep only its first half. The result
  // is therefore one unit shorter than asked for.
  EXPECT_EQ(cut.Append(longer).Append(u" - x").Cut(255).View(), std::u16string(254, u'b'));
  iQVCompletenessPlugin::CValue numbers;
  // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
  // It checks that appending numbers copes with a value whose negation overflows.
  EXPECT_EQ(numbers.Append(-2147483647 - 1).Append(u"% (").Append(0).Append(u":").Append(42).Append(u")").View(),
            u"-2147483648% (0:42)");
}

TEST(Plugin, IdenticalSegmentsGoToTheLearningPluginAtTheEndOfEachFile) {
  CHost *host = new CHost;
  host->services->selectionFile = u"/nonexistent/selection.xml";
  iQVCompletenessPlugin *check = NewCheck();
  COMPLETE_SETTINGS &s = check->Settings();
  s.mode = COUNT_SEGMENT;
  // A minimum length of 0 lets segments as short as the single word "OK" take part.
  WcsCopyLimit(s.minLength, u"0", 32);
  s.checkSourceEqualTarget = 1;
  check->SetHost(static_cast<IEnumShareData *>(host));
  check->SetLanguages(Language(1033), Language(1031));
  auto *list = new CRecordingList;
  check->BeginFile(list, nullptr);
  // "Same text" and "same text" differ only in case and still count as identical, while "Other"
  // and "Anders" do not. That leaves two of the three segments.
  CSegment first(u"Same text", u"same text", 1033, 1031, 0), second(u"Other", u"Anders", 1033, 1031, 1),
      third(u"OK", u"OK", 1033, 1031, 2);
  for (CSegment *segment : {&first, &second, &third}) check->ProcessSegment(&segment->data);
  EXPECT_EQ(check->OmittedCount(), 2u);
  // The collected source texts are handed over here in the order they were processed, and the
  // count goes back to 0, so nothing carries over into the next file.
  check->EndFile(nullptr);
  EXPECT_EQ(host->services->handed, (std::vector<std::u16string>{u"Same text", u"OK"}));
  EXPECT_EQ(check->OmittedCount(), 0u);
  // A file without segments is handed over too, with an empty list that replaces the earlier one.
  // That makes two hand-overs in all.
  check->BeginFile(list, nullptr);
  check->EndFile(nullptr);
  EXPECT_TRUE(host->services->handed.empty());
  EXPECT_EQ(host->services->handOvers, 2);
  // The check lets go of the host before the test drops its own reference to it.
  check->SetHost(nullptr);
  check->Release();
  list->Release();
  host->Release();
}

TEST(Plugin, CheckSegmentInTheUserModeHandsMarkersThroughTheAllocator) {
  iQVCompletenessPlugin *check = NewCheck();
  check->Settings().mode = COUNT_USER;
  check->SetLanguages(Language(1033), Language(1031));
  CSegment segment(u"one two, three", u"eins zwei");
  auto *heap = new iMallocHeap;
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  // The flag announces that the allocator field is filled. The mark arrays come from this heap and
  // belong to the caller, who gives them back to the same heap below.
  info.flags = ERRINFO_ALLOCATOR;
  info.allocator = heap;
  IUnknown *page = nullptr;
  ASSERT_EQ(check->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&info), &page), S_OK);
  ASSERT_TRUE(info.flags & ERRINFO_SOURCEMARKS);
  ASSERT_TRUE(info.flags & ERRINFO_TARGETMARKS);
  // One mark per word, with offsets counted in the received text: "one two, three" has words at 0,
  // 4 and 9, and the comma is not part of the second mark. "eins zwei" has words at 0 and 5.
  ASSERT_EQ(info.sourceMarkCount, 3u);
  EXPECT_EQ(info.sourceMarks[1].offset, 4);
  EXPECT_EQ(info.sourceMarks[1].length, 3);
  EXPECT_EQ(info.sourceMarks[2].offset, 9);
  ASSERT_EQ(info.targetMarkCount, 2u);
  EXPECT_EQ(info.targetMarks[1].offset, 5);
  heap->Free(info.sourceMarks);
  heap->Free(info.targetMarks);
  // The quick options page with its copies; kept while nobody else holds it.
  ASSERT_NE(page, nullptr);
  IPropertyPage *asPage = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&asPage)), S_OK);
  // This cast from the interface to the class relies on the page being an iQuickOptions object, as
  // the check creates it.
  auto *quick = static_cast<iQuickOptions *>(asPage);
  EXPECT_EQ(quick->SourceText(), u"one two, three");
  EXPECT_EQ(quick->Error().size, sizeof(ERROR_INFO));
  // The page's copy of the record does not keep the caller's allocator, although info.allocator
  // was set for the call.
  EXPECT_EQ(quick->Error().allocator, nullptr);
  asPage->Release();
  // Both references of the test are gone now, and the pointer value is used further down only for
  // comparison.
  page->Release();
  IUnknown *again = nullptr;
  // The mark arrays have been freed but info still holds their addresses. Clearing the flags
  // withdraws both the marks and the allocator for the next calls.
  info.flags = 0;
  ASSERT_EQ(check->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&info), &again), S_OK);
  EXPECT_EQ(again, page);  // reused: nobody else held it
  IUnknown *third = nullptr;
  ASSERT_EQ(check->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&info), &third), S_OK);
  EXPECT_NE(third, again);  // the first is still held
  third->Release();
  again->Release();
  // A null segment is refused, here also without a place for the page.
  EXPECT_EQ(check->CheckSegment(nullptr, reinterpret_cast<IUnknown *>(&info), nullptr), E_INVALIDARG);
  check->Release();
  heap->Release();
}

TEST(Module, HandsOutTheCheckForIPlugIn) {
  HMODULE module = CheckModule();
  ASSERT_NE(module, nullptr);
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  IPlugIn *plugin = nullptr;
  // The entry point is asked for IPlugIn with an empty class identifier and returns the plugin
  // itself, with no class factory in between.
  ASSERT_EQ(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
  LONG order = 0;
  EXPECT_EQ(plugin->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 831);
  IPluginInfo *info = nullptr;
  // The second interface holds a reference of its own, so both are released at the end.
  ASSERT_EQ(plugin->QueryInterface(IID_IPluginInfo, reinterpret_cast<void **>(&info)), S_OK);
  WCHAR text[64];
  ULONG size = 64;
  ASSERT_EQ(info->GetErrorText(u"1.6.1.2", text, &size), S_OK);
  EXPECT_EQ(std::u16string(text), u"Empty target segment");
  info->Release();
  plugin->Release();
}

}  // namespace
