// The Transit NXT filter as the check driver and the editor use it: the module loaded by
// name and driven through the pair order on the fixtures, and the round trips.
#include <gtest/gtest.h>

#include <filesystem>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include "objects/alloc.h"
#include "objects/module.h"
#include "support.h"
#include "support/com_ptr.h"
#include "streams/streamfile.h"
#include "nxtplugin.h"

using namespace nxttest;
using qvtest::Ptr;

namespace {

// Loads the filter module by name and uses it only through its exports and COM interfaces, as a
// host would. A filter comes from DllGetClassObject, opens a pair of files, hands out and takes
// back segment texts, and saves each side into a file whose bytes are compared with the fixtures.
// The module handle is kept in a static, so all tests share one load. Reading, editing and saving
// come after OpenPair.
HMODULE FilterModule() {
  static HMODULE module = LoadLibraryW(u"QVNxtFilter.dll");
  return module;
}

// A new filter from the module's export, as the host asks for it.
IImportFilter *ModuleFilter() {
  // Stays null when the export or the interface is missing, so callers have to check it. Otherwise
  // it carries the reference that QueryInterface added.
  IImportFilter *filter = nullptr;
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(FilterModule(), "DllGetClassObject"));
  if (!get) return filter;
  Ptr<IPlugIn> plugin;
  // The export refuses a direct request for IID_IImportFilter, so the filter is reached in two
  // steps, first IPlugIn and then QueryInterface.
  if (get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugin)) == S_OK)
    plugin->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter));
  return filter;
}

template <class I>
I *As(IUnknown *object, REFIID riid) {
  // A failed query is reported but does not stop the test, and the caller then gets null.
  I *out = nullptr;
  EXPECT_EQ(object->QueryInterface(riid, reinterpret_cast<void **>(&out)), S_OK);
  return out;
}

// Copies of the fixtures in a fresh folder.
std::filesystem::path FixtureCopy(const std::string &name) {
  auto folder = FreshFolder(name);
  // Manual.bak and Manual.EN1 are there as decoys that the partner search has to pass over.
  for (const char *file : {"Manual.DEU", "Manual.ENU", "Manual.bak", "Manual.EN1"})
    std::filesystem::copy_file(Fixtures() / file, folder / file);
  return folder;
}

// Saves one side into a file and returns its bytes.
std::string Saved(IImportSaveMultiple *save, ULONG part, const std::filesystem::path &path) {
  auto *file = new iStreamFile(nullptr, false);
  EXPECT_EQ(file->Create(Wide(path).c_str(), GENERIC_WRITE, 0), 0);
  EXPECT_EQ(save->SaveTo(part, file, 0), S_OK);
  // The stream is released before the file is read back, so the bytes are compared only when the
  // writer is done with the file.
  file->Release();
  return ReadFile(path);
}

std::u16string TargetOf(IImportFilter *filter, ULONG index) {
  iMallocHeap heap;
  WCHAR *s = nullptr, *t = nullptr;
  DWORD *sm = nullptr, *tm = nullptr;
  // All four blocks are allocated from the heap passed in, and the caller has to free them there,
  // the attribute words included.
  EXPECT_EQ(filter->GetSegment(index, &heap, &s, &sm, &t, &tm), S_OK);
  std::u16string out = t ? t : u"";
  for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sm),
                      static_cast<void *>(tm)})
    heap.Free(block);
  return out;
}

TEST(NxtModule, ServesThePairOrderOfTheCheckDriver) {
  auto folder = FixtureCopy("endtoend");
  const std::u16string deu = Wide(folder / "Manual.DEU"), enu = Wide(folder / "Manual.ENU");
  Ptr<IImportFilter> filter(ModuleFilter());
  ASSERT_TRUE(filter.p);

  LONG score = 0;
  ASSERT_EQ(filter->CanOpen(deu.c_str(), &score), S_OK);
  // 2 is the score for two files that both have the Transit structure.
  EXPECT_EQ(score, 2);
  Ptr<IImportFilterPair> pair(As<IImportFilterPair>(filter, IID_IImportFilterPair));
  iMallocHeap heap;
  WCHAR *partner = nullptr;
  ULONG length = 0;
  ASSERT_EQ(pair->FindPartner(0, deu.c_str(), &heap, &partner, &length), S_OK);
  // The length counts the characters without a terminator.
  EXPECT_EQ(std::u16string(partner, length), enu);
  heap.Free(partner);
  // The folder holds one partner, so index 1 is already past the end.
  EXPECT_EQ(pair->FindPartner(1, deu.c_str(), &heap, &partner, &length), E_INVALIDARG);

  ASSERT_EQ(pair->OpenPair(deu.c_str(), enu.c_str(), nullptr), S_OK);
  EXPECT_EQ(pair->IsOpenPair(deu.c_str(), enu.c_str()), S_OK);
  // The order is part of the question: the same two files the other way round are not the open
  // pair.
  EXPECT_EQ(pair->IsOpenPair(enu.c_str(), deu.c_str()), S_FALSE);
  LCID source = 0, target = 0;
  ASSERT_EQ(filter->GetLanguages(nullptr, &source, &target), S_OK);
  // The languages follow the extensions, DEU giving 1031 and ENU giving 1033.
  EXPECT_EQ(source, 1031u);
  EXPECT_EQ(target, 1033u);
  ULONG count = 0;
  ASSERT_EQ(filter->GetSegmentCount(&count), S_OK);
  ASSERT_EQ(count, 6u);
  // Each U+2666 stands for one whole inline tag, so the second text has two tags around Start. The
  // last segment has an empty target, which still counts as a segment.
  const std::u16string targets[] = {u"Installation",
                                    u"Press \u2666Start\u2666.",
                                    u"\u2666\u2666Step 1: Open the cover.",
                                    u"The value \"A & B\" holds for all devices.",
                                    u"\u2666Text in Arial\u2666line",
                                    u""};
  for (ULONG i = 0; i < count; ++i) EXPECT_EQ(TargetOf(filter, i), targets[i]) << i;
  WCHAR *s = nullptr, *t = nullptr;
  DWORD *sm = nullptr, *tm = nullptr;
  // An index equal to the count is the first invalid one.
  EXPECT_EQ(filter->GetSegment(count, &heap, &s, &sm, &t, &tm), E_FAIL);
  EXPECT_EQ(s, nullptr);

  Ptr<IImportFilterEdit> edit(As<IImportFilterEdit>(filter, IID_IImportFilterEdit));
  // The new text keeps two marks, and they are matched to the old tags in order: the first becomes
  // Tag 1 and the second Tag 2 again, with their contents. The words are all zero, so the mark
  // characters alone are enough here.
  const std::u16string corrected = u"Push \u2666Go\u2666!";
  const std::vector<DWORD> words(corrected.size(), 0);
  ASSERT_EQ(edit->SetTarget(1, corrected.c_str(), words.data(), static_cast<ULONG>(corrected.size())), S_OK);
  EXPECT_EQ(TargetOf(filter, 1), corrected);

  Ptr<IImportSaveMultiple> save(As<IImportSaveMultiple>(filter, IID_IImportSaveMultiple));
  std::string expected = ReadFile(Fixtures() / "Manual.ENU");
  const std::string before = "Press <Tag id=\"1\">&lt;b&gt;</Tag>Start<Tag id=\"2\">&lt;/b&gt;</Tag>.";
  const std::string after = "Push <Tag id=\"1\">&lt;b&gt;</Tag>Go<Tag id=\"2\">&lt;/b&gt;</Tag>!";
  // The expected file is the fixture with one stretch exchanged, so any other changed byte fails
  // the test. If the fixture no longer held the old stretch, find would return npos and replace
  // would throw.
  expected.replace(expected.find(before), before.size(), after);
  EXPECT_EQ(Saved(save, 1, folder / "out.ENU"), expected);
  // Part 0 is the source side, which an edit of the target must leave alone.
  EXPECT_EQ(Saved(save, 0, folder / "out.DEU"), ReadFile(Fixtures() / "Manual.DEU"));
  EXPECT_EQ(filter->Close(), S_OK);
}

TEST(NxtModule, ExportsOnlyItsTwoFunctions) {
  ASSERT_NE(FilterModule(), nullptr);
  EXPECT_NE(GetProcAddress(FilterModule(), "DllGetClassObject"), nullptr);
  EXPECT_NE(GetProcAddress(FilterModule(), "DllCanUnloadNow"), nullptr);
  for (const char *name : {"DllRegisterServer", "DllUnregisterServer", "DllDepends", "DllClosing", "DllCleanUp"})
    EXPECT_EQ(GetProcAddress(FilterModule(), name), nullptr) << name;
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(FilterModule(), "DllGetClassObject"));
  IUnknown *object = nullptr;
  // Only GUID_NULL is taken as the class, and not every interface can be asked for directly:
  // IDispatch can, IImportFilter cannot.
  EXPECT_EQ(get(IID_IPlugIn, IID_IPlugIn, reinterpret_cast<void **>(&object)), E_NOINTERFACE);
  EXPECT_EQ(get(GUID_NULL, IID_IImportFilter, reinterpret_cast<void **>(&object)), E_NOINTERFACE);
  ASSERT_EQ(get(GUID_NULL, IID_IDispatch, reinterpret_cast<void **>(&object)), S_OK);
  object->Release();
}

TEST(NxtRoundTrip, FixturesComeBackByteForByte) {
  auto folder = FixtureCopy("roundtrip");
  Ptr<IImportFilter> filter(ModuleFilter());
  Ptr<IImportFilterPair> pair(As<IImportFilterPair>(filter, IID_IImportFilterPair));
  const std::u16string deu = Wide(folder / "Manual.DEU"), enu = Wide(folder / "Manual.ENU");
  ASSERT_EQ(pair->OpenPair(deu.c_str(), enu.c_str(), nullptr), S_OK);
  Ptr<IImportSaveMultiple> save(As<IImportSaveMultiple>(filter, IID_IImportSaveMultiple));
  // Saving straight after opening shows that reading and writing alone keep every byte, before any
  // text is set.
  EXPECT_EQ(Saved(save, 0, folder / "a.DEU"), ReadFile(Fixtures() / "Manual.DEU"));
  EXPECT_EQ(Saved(save, 1, folder / "a.ENU"), ReadFile(Fixtures() / "Manual.ENU"));

  // Every segment's text written back as it was read changes no byte.
  Ptr<IImportFilterEdit> edit(As<IImportFilterEdit>(filter, IID_IImportFilterEdit));
  ULONG count = 0;
  ASSERT_EQ(filter->GetSegmentCount(&count), S_OK);
  for (ULONG i = 0; i < count; ++i) {
    std::u16string text = TargetOf(filter, i);
    // The extra word keeps the array from being empty for the segment without text, where data()
    // could otherwise be null.
    const std::vector<DWORD> words(text.size() + 1, 0);
    ASSERT_EQ(edit->SetTarget(i, text.c_str(), words.data(), static_cast<ULONG>(text.size())), S_OK);
  }
  EXPECT_EQ(Saved(save, 1, folder / "b.ENU"), ReadFile(Fixtures() / "Manual.ENU"));
}

}  // namespace
