// What the MXLIFF and Across XLIFF modules share and where they differ: plug-in
// information, texts, identity, settings, the settings page, script members and the
// modules loaded by name.
#include <gtest/gtest.h>

#include <interfaces/plugin.h>
#include <win32/module.h>
#include "automation/dispargs.h"
#include "objects/alloc.h"
#include "support.h"
#include "support/test_names.h"
#include "xmlfile.h"

using namespace statetest;

namespace {

// One row describes one module; the tests of the Plugin fixture run once for each row.
struct ModuleCase {
  const char *name;
  // Chooses the filter that NewStateFilter builds and the sample file that the settings test
  // opens.
  bool across;
  const char16_t *module;
  const char *clsid;
  const char *section;
  const char *displayName;
  // The text has zeros inside, so it is built with an explicit length; a plain literal would end
  // at the first zero.
  std::u16string fileFilter;  // with its closing zeros
  ULONG filterCount;
};

// The filter count is two less than the text length. For MXLIFF, 12 letters, a zero and 8 letters
// make 21, the closing zeros, with the literal's own, make 25, and the count is 23; for Across it
// is 27 of 29.
const ModuleCase kModules[] = {
    {"mxliff", false, u"QVMxliffFilter.dll", "{8E0661C0-43E4-872B-F6B0-3634A80C0FDD}", "mxlf", "MXLIF Import",
     std::u16string(u"MXLF Dateien\0*.MXLIFF\0\0\0", 25), 23},
    {"across", true, u"QVAcrossXliffFilter.dll", "{76460029-1FA5-6740-B083-953ED8074C7C}", "acrossxlf",
     "Across XLIFF Import", std::u16string(u"XLF Dateien\0*.XLF;*.XLIFF\0\0\0", 29), 27},
};

class Plugin : public ::testing::TestWithParam<ModuleCase> {
 protected:
  // NewStateFilter hands over one reference, which TearDown gives back, so settings changed by one
  // test do not reach the next.
  void SetUp() override { f = NewStateFilter(GetParam().across); }
  void TearDown() override { f->Release(); }
  // The filter has several interface bases, so the cast picks the one whose methods a test wants.
  IImportFilter *Import() const { return static_cast<IImportFilter *>(f); }
  IPluginInfoEx *Info() const { return static_cast<IPluginInfoEx *>(f); }
  bXLIFFStateFilter *f = nullptr;
};

std::string Ids(IPluginInfoEx *info) {
  std::string ids;
  WCHAR buffer[64];
  for (ULONG i = 0;; ++i) {
    // On input this is the buffer's capacity and on output the text's length, so it must be set
    // again on each pass.
    ULONG size = 64;
    // The first index without an id ends the list.
    if (info->GetErrorId(i, buffer, &size) != S_OK) break;
    ids += (ids.empty() ? "" : ",") + Narrow(std::u16string(buffer, size));
  }
  return ids;
}

std::string Enabled(IPluginInfoEx *info) {
  std::string out;
  for (const char16_t *id : {u"2.2.1.3", u"2.2.1.4", u"2.2.1.5", u"2.2.2.4"}) {
    // The preset -1 would show up in the text if a call succeeded without writing, and a failed
    // call adds "E".
    int enabled = -1;
    out += info->IsErrorEnabled(id, &enabled) == S_OK ? std::to_string(enabled) : "E";
  }
  return out;
}

TEST_P(Plugin, ErrorIdsInSortedOrderWithTheirTexts) {
  EXPECT_EQ(Ids(Info()), "2.2.1.3,2.2.1.4,2.2.1.5,2.2.2.4");
  WCHAR buffer[64];
  ULONG size = 64;
  // There are four ids, 0 to 3, so 4 is the first invalid index.
  EXPECT_EQ(Info()->GetErrorId(4, buffer, &size), E_INVALIDARG);
  size = 5;
  ASSERT_EQ(Info()->GetErrorId(3, buffer, &size), S_OK);
  EXPECT_EQ(Narrow(std::u16string(buffer, size)), "2.2.");  // the buffer's size less one
  EXPECT_EQ(Info()->GetErrorId(0, nullptr, &size), E_POINTER);
  const std::pair<const char16_t *, const char *> texts[] = {
      {u"2.2.1.3", "One or more 'referenced tag' errors found"},
      {u"2.2.1.4", "target missing ref tag"},
      {u"2.2.1.5", "ref tag order mismatch"},
      {u"2.2.2.4", "target extra ref tag"},
  };
  for (const auto &[id, text] : texts) {
    size = 64;
    ASSERT_EQ(Info()->GetErrorText(id, buffer, &size), S_OK);
    EXPECT_EQ(Narrow(std::u16string(buffer, size)), text);
  }
  size = 64;
  // An unknown id gives E_FAIL here, while IsErrorEnabled answers E_INVALIDARG for the same id.
  EXPECT_EQ(Info()->GetErrorText(u"2.2.1.2", buffer, &size), E_FAIL);
  EXPECT_EQ(Info()->GetErrorText(nullptr, buffer, &size), E_POINTER);
}

TEST_P(Plugin, FindingTextsByKind) {
  const char *expected[] = {"One or more 'referenced tag' errors found", "ref id don't match", "target extra ref tag",
                            "target missing ref tag", "ref tag order mismatch", ""};
  // Kind 5 lies past the known ones and gives an empty text, not a failure.
  for (int kind = 0; kind < 6; ++kind) EXPECT_EQ(Narrow(f->GetFindingText(kind)), expected[kind]) << kind;
  EXPECT_EQ(Narrow(f->GetDisplayName()), GetParam().displayName);
}

TEST_P(Plugin, ErrorsAreEnabledUntilValidationIsStoredOff) {
  EXPECT_EQ(Enabled(Info()), "1111");
  int enabled = 0;
  EXPECT_EQ(Info()->IsErrorEnabled(u"2.2.1.2", &enabled), E_INVALIDARG);
  EXPECT_EQ(Info()->IsErrorEnabled(u"2.2.1.3", nullptr), E_POINTER);

  IQVXmlDocument *settings = nullptr;
  ASSERT_EQ(NewXmlDocument(&settings), S_OK);
  IQVXmlNode *root = nullptr, *section = nullptr;
  settings->GetRoot(&root);
  ASSERT_EQ(settings->CreateElement(Wide(GetParam().section).c_str(), root, &section), S_OK);
  {
    // A second filter serves as the writer, so the filter under test can learn the values from the
    // stored section alone. The elements it wrote outlive it.
    bXLIFFStateFilter *writer = NewStateFilter(GetParam().across);
    // The first argument is validation, here off, and the second the one-error option, here on.
    writer->SetRefTagSettings(false, true);
    writer->OnSaveValues(settings, section);
    writer->Release();
  }
  auto *host = new CSettingsHost(section);
  // The host must be set before Open, as the stored settings are expected to be in force once the
  // document is open.
  static_cast<IPlugIn *>(f)->SetHost(static_cast<IPluginSettings *>(host));
  std::string file = GetParam().across ? "/acrossxliff/report.xlf" : "/mxliff/job.mxliff";
  ASSERT_EQ(Import()->Open(Wide(kData + file).c_str(), nullptr), S_OK);
  // One validation switch governs the four ids, so they go off together.
  EXPECT_EQ(Enabled(Info()), "0000");
  EXPECT_TRUE(f->OneErrorRefTags());
  // The filter lets go of the host before the test releases the host and the section behind it.
  static_cast<IPlugIn *>(f)->SetHost(nullptr);
  host->Release();
  section->Release();
  root->Release();
  settings->Release();
}

TEST_P(Plugin, FileFilterText) {
  // The filter allocates the text through the caller's heap, so the same heap has to free it.
  iMallocHeap heap;
  WCHAR *text = nullptr;
  ULONG count = 0;
  LONG index = 0;
  ASSERT_EQ(Import()->GetFileFilter(&heap, &text, &count, &index), S_OK);
  EXPECT_EQ(count, GetParam().filterCount);
  EXPECT_EQ(std::u16string(text, GetParam().fileFilter.size()), GetParam().fileFilter);
  EXPECT_EQ(index, -1);
  heap.Free(text);
  // A missing allocator is an invalid argument, while the missing output pointers below give
  // E_POINTER.
  EXPECT_EQ(Import()->GetFileFilter(nullptr, &text, &count, &index), E_INVALIDARG);
  EXPECT_EQ(Import()->GetFileFilter(&heap, nullptr, &count, &index), E_POINTER);
  EXPECT_EQ(Import()->GetFileFilter(&heap, &text, nullptr, &index), E_POINTER);
}

TEST_P(Plugin, IdentityOrderAndInterfaces) {
  CLSID clsid{};
  ASSERT_EQ(static_cast<IPersist *>(f)->GetClassID(&clsid), S_OK);
  // A GUID in braces takes 38 characters, and the closing zero makes 39.
  WCHAR text[39];
  StringFromGUID2(clsid, text, 39);
  EXPECT_EQ(Narrow(text), GetParam().clsid);
  LONG order = 0;
  EXPECT_EQ(static_cast<IPlugIn *>(f)->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
  // The bogus non-null start value shows that the failing call really clears the pointer; it must
  // not be used as a page.
  IPropertyPage *page = reinterpret_cast<IPropertyPage *>(1);
  EXPECT_EQ(Import()->GetSettingsPage(&page), E_NOINTERFACE);
  EXPECT_EQ(page, nullptr);
  // These two interfaces must stay unavailable. The list after them must answer, including
  // IPropertyPage, although GetSettingsPage above returns none.
  for (const IID *iid : {&IID_IImportCapabilities, &IID_IExportFilter}) {
    IUnknown *part = nullptr;
    EXPECT_EQ(Import()->QueryInterface(*iid, reinterpret_cast<void **>(&part)), E_NOINTERFACE);
  }
  for (const IID *iid : {&IID_IImportSegmentInfo, &IID_IImportSegmentInfo2, &IID_IImportSave, &IID_IImportRestore,
                         &IID_IImportFilterEdit, &IID_IImportFilterTransform, &IID_IImportFilterPrefetch,
                         &IID_IPluginInfoEx, &IID_IPropertyPage}) {
    IUnknown *part = nullptr;
    EXPECT_EQ(Import()->QueryInterface(*iid, reinterpret_cast<void **>(&part)), S_OK);
    // A successful query adds a reference, and dropping it keeps the count right for TearDown.
    if (part) part->Release();
  }
}

TEST_P(Plugin, ConstructMakesAFreshFilter) {
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{};
  ASSERT_EQ(f->Construct(&none, &result), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  // The result is a new object, not the filter itself under another reference; the class ids
  // compared below show that its kind is the same.
  EXPECT_NE(result.pdispVal, f->AsDispatch());
  IPersist *persist = nullptr;
  ASSERT_EQ(result.pdispVal->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  CLSID mine{}, theirs{};
  static_cast<IPersist *>(f)->GetClassID(&mine);
  persist->GetClassID(&theirs);
  EXPECT_TRUE(IsEqualGuid(mine, theirs));
  persist->Release();
  // Clearing the variant releases the new filter.
  VariantClear(&result);
  EXPECT_EQ(f->Construct(&none, nullptr), E_POINTER);
}

TEST_P(Plugin, SettingsPageShowsAndTakesValidation) {
  DWORD size = 0;
  const DLGTEMPLATE *dialog = f->GetTemplate(&size);
  ASSERT_NE(dialog, nullptr);
  WCHAR title[64];
  int copied = f->GetTitle(title, 64, nullptr);
  EXPECT_EQ(Narrow(std::u16string(title, static_cast<size_t>(copied))), GetParam().displayName);
  // Validation starts off so that the unchecked box can be seen to come from the filter, and the
  // one-error option starts on so that a lost value would show.
  f->SetRefTagSettings(false, true);
  // The page needs a parent window; without the visible style it does not appear on the screen.
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  RECT area{0, 0, 480, 200};
  auto *page = static_cast<IPropertyPage *>(f);
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  HWND window = nullptr;
  ASSERT_EQ(static_cast<IOleWindow *>(f)->GetWindow(&window), S_OK);
  // Filling and reading are called directly, so the test does not depend on dialog messages to
  // move the values.
  f->FillControls(window);
  EXPECT_EQ(IsDlgButtonChecked(window, 101), static_cast<UINT>(BST_UNCHECKED));
  CheckDlgButton(window, 101, BST_CHECKED);
  f->ReadControls(window);
  EXPECT_TRUE(f->ValidateRefTags());
  EXPECT_TRUE(f->OneErrorRefTags());  // no control of its own
  CheckDlgButton(window, 101, BST_UNCHECKED);
  f->ReadControls(window);
  EXPECT_FALSE(f->ValidateRefTags());
  // The page's window is a child of parent, so it is taken down before the parent is destroyed.
  page->Deactivate();
  DestroyWindow(parent);
}

TEST_P(Plugin, TheModuleByNameHandsOutItsFilter) {
  HMODULE module = LoadLibraryW(GetParam().module);
  ASSERT_NE(module, nullptr);
  // The function is fetched by name and needs a cast to its real signature; the detour through
  // void * converts the generic pointer.
  auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void **)>(
      reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
  ASSERT_NE(get, nullptr);
  IClassFactory *factory = nullptr;
  // GUID_NULL names no class, and the module must still hand out its factory.
  ASSERT_EQ(get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
  IUnknown *outer = static_cast<IImportFilter *>(f);
  IUnknown *object = nullptr;
  // The filter under test merely serves as some outer object here; a non-null outer must be
  // refused.
  EXPECT_EQ(factory->CreateInstance(outer, IID_IPlugIn, reinterpret_cast<void **>(&object)), CLASS_E_NOAGGREGATION);
  for (const IID *iid : {&IID_IPlugIn, &IID_IDispatch, &IID_IDispatchEx}) {
    // Each pass creates a separate filter and asks it for its class id, so the three entry
    // interfaces must lead to the same class.
    ASSERT_EQ(factory->CreateInstance(nullptr, *iid, reinterpret_cast<void **>(&object)), S_OK);
    IPersist *persist = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
    CLSID clsid{};
    persist->GetClassID(&clsid);
    WCHAR text[39];
    StringFromGUID2(clsid, text, 39);
    EXPECT_EQ(Narrow(text), GetParam().clsid);
    persist->Release();
    object->Release();
  }
  factory->Release();
}

INSTANTIATE_TEST_SUITE_P(Modules, Plugin, ::testing::ValuesIn(kModules), qvtest::ByName);

// ---- script members ------------------------------------------------------------------------

std::string Member(IDispatchEx *script, const char16_t *name, HRESULT *result) {
  BSTR text = SysAllocString(name);
  DISPID id = 0;
  HRESULT hr = script->GetDispID(text, 0, &id);
  SysFreeString(text);
  // Here *result stays as the caller set it, so a preset E_UNEXPECTED shows that nothing was
  // invoked.
  if (FAILED(hr)) return "no member";
  VARIANT value;
  // Starting as VT_EMPTY makes a failed call that writes no value come out as "empty".
  VariantInit(&value);
  DISPPARAMS none{};
  *result = script->InvokeEx(id, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none, &value, nullptr, nullptr);
  std::string out = value.vt == VT_NULL       ? "null"
                    : value.vt == VT_DISPATCH ? "object"
                    : value.vt == VT_BSTR     ? "\"" + Narrow(value.bstrVal) + "\""
                    : value.vt == VT_EMPTY    ? "empty"
                                              : "vt " + std::to_string(value.vt);
  // The text was copied into out before, as this frees the string or releases the object.
  VariantClear(&value);
  return out;
}

struct MemberCase {
  const char *name;
  const char16_t *member;
  HRESULT result;
  const char *value;
};

class MxliffScript : public ::testing::TestWithParam<MemberCase> {};

TEST_P(MxliffScript, MembersItLeavesToTheImportFilterBase) {
  Mxliff f;
  HRESULT hr = E_UNEXPECTED;
  std::string value = Member(static_cast<IDispatchEx *>(f->AsDispatch()), GetParam().member, &hr);
  EXPECT_EQ(hr, GetParam().result);
  EXPECT_EQ(value, GetParam().value);
}

// OpenFile and CleanFile do have ids, or the value would read "no member"; it is the call that
// answers DISP_E_MEMBERNOTFOUND. The last four succeed with null or an empty string.
INSTANTIATE_TEST_SUITE_P(Members, MxliffScript,
                         ::testing::Values(MemberCase{"OpenFile", u"OpenFile", DISP_E_MEMBERNOTFOUND, "empty"},
                                           MemberCase{"CleanFile", u"CleanFile", DISP_E_MEMBERNOTFOUND, "empty"},
                                           MemberCase{"ResultPage", u"ResultPage", S_OK, "null"},
                                           MemberCase{"Selection", u"Selection", S_OK, "null"},
                                           MemberCase{"Settings", u"Settings", S_OK, "null"},
                                           MemberCase{"FileExtension", u"FileExtension", S_OK, "\"\""}),
                         qvtest::ByName);

// The two filters differ here: the MXLIFF one answers null for the same member.
TEST(AcrossScript, ResultPageIsTheBases) {
  Across f;
  HRESULT hr = E_UNEXPECTED;
  EXPECT_EQ(Member(static_cast<IDispatchEx *>(f->AsDispatch()), u"ResultPage", &hr), "object");
  EXPECT_EQ(hr, S_OK);
}

}  // namespace
