// The TMX filter's settings page (the one value "Text1", the page window with "No settings",
// titles) and the module's registration with its ProgID in the test registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <win32/registry.h>
#include <win32/user.h>
#include "objects/module.h"
#include "support.h"
#include "resultpage.h"
#include "support/regtree.h"
#include "xml/xmldocument.h"

using namespace tmxtest;

namespace {

// The settings tests pass the value through XML sections, using separate filter objects so that a
// value can only travel by way of the document. One test also builds the real page window and
// reads its controls back. The registration test calls the module's exported functions, inspects
// the registry keys they write, creates a filter through the class factory and finally removes the
// keys.
constexpr WCHAR kModuleClassKey[] = u"CLSID\\{A2BAD8FC-9523-4044-8D17-154C767DABD3}";

// A settings document with the filter's section element.
struct SettingsXml {
  // The root is needed only to create the section and is released at once. The document and the
  // section keep one reference each until the destructor, so the struct must not be copied.
  SettingsXml() {
    NewXmlDocument(&doc);
    IQVXmlNode *root = nullptr;
    doc->GetRoot(&root);
    doc->CreateElement(u"qvtmxi", root, &element);
    root->Release();
  }
  ~SettingsXml() {
    element->Release();
    doc->Release();
  }
  IQVXmlDocument *doc = nullptr;
  IQVXmlNode *element = nullptr;
};

// Writes the value "Text1" into the section as the settings keep it.
void WriteValue(SettingsXml &xml, const std::u16string &text) {
  // A throwaway filter does the writing, so the filter under test learns the value only by loading
  // it.
  FilterHolder writer;
  writer->WriteString(xml.doc, xml.element, u"Text1", text.c_str());
}

std::u16string Title(biPropertyPage *page) {
  WCHAR title[64] = {};
  // Starts at a value other than 0, so the check below proves that GetTitle sets it.
  DWORD help = 7;
  page->GetTitle(title, 64, &help);
  EXPECT_EQ(help, 0u);
  return title;
}

TEST(TmxSettings, TitlesAndNoSettingsPageInterface) {
  FilterHolder f;
  EXPECT_EQ(Title(f.filter), u"TMX import");
  EXPECT_EQ(Title(f->ResultPage()), u"TMX Import");
  // A non-null start value shows that the failing call still clears the pointer.
  IPropertyPage *page = reinterpret_cast<IPropertyPage *>(1);
  EXPECT_EQ(f.Import()->GetSettingsPage(&page), E_NOINTERFACE);
  EXPECT_EQ(page, nullptr);
}

TEST(TmxSettings, Text1IsKeptInTheSection) {
  SettingsXml xml;
  {
    FilterHolder f;
    EXPECT_EQ(std::u16string(f->Text1()), u"");
    f->OnLoadValues(xml.doc, xml.element);  // no value: empty
    EXPECT_EQ(std::u16string(f->Text1()), u"");
    WriteValue(xml, u"kept text");
    f->OnLoadValues(xml.doc, xml.element);
    EXPECT_EQ(std::u16string(f->Text1()), u"kept text");
    // Saving into an empty second document and loading that with another filter proves that the
    // value was written and not just remembered.
    SettingsXml copy;
    f->OnSaveValues(copy.doc, copy.element);
    FilterHolder g;
    g->OnLoadValues(copy.doc, copy.element);
    EXPECT_EQ(std::u16string(g->Text1()), u"kept text");
  }
  // A longer value is cut to 255 characters.
  WriteValue(xml, std::u16string(300, u'x'));
  // A new filter, so that nothing remains from the shorter value loaded before.
  FilterHolder f;
  f->OnLoadValues(xml.doc, xml.element);
  EXPECT_EQ(std::u16string(f->Text1()), std::u16string(255, u'x'));
}

// The page window over a hidden parent: "No settings", and reading it back keeps the value
// (the page has no control for it), so applying the page changes nothing.
TEST(TmxSettings, PageShowsNoSettingsAndApplyingChangesNothing) {
  SettingsXml xml;
  WriteValue(xml, u"kept text");
  FilterHolder f;
  f->OnLoadValues(xml.doc, xml.element);
  // Without WS_VISIBLE the popup never appears on the screen.
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(f->Create(parent));
  HWND page = nullptr;
  ASSERT_EQ(f->GetWindow(&page), S_OK);
  ASSERT_NE(page, nullptr);
  WCHAR caption[64] = {};
  GetWindowTextW(page, caption, 64);
  EXPECT_EQ(std::u16string(caption), u"QVTmxFilter");
  bool noSettings = false;
  // Goes through the page's direct children in sibling order; one with the wanted text is enough.
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR text[64] = {};
    GetWindowTextW(child, text, 64);
    noSettings = noSettings || std::u16string(text) == u"No settings";
  }
  EXPECT_TRUE(noSettings);
  // The same order as showing the page and then applying it. The value must survive both calls in
  // memory, and then a save and a load.
  f->FillControls(page);
  f->ReadControls(page);
  EXPECT_EQ(std::u16string(f->Text1()), u"kept text");
  SettingsXml saved;
  f->OnSaveValues(saved.doc, saved.element);
  FilterHolder g;
  g->OnLoadValues(saved.doc, saved.element);
  EXPECT_EQ(std::u16string(g->Text1()), u"kept text");
  // The page goes first: destroying the parent would destroy its child too and leave this handle
  // invalid.
  DestroyWindow(page);
  DestroyWindow(parent);
}

TEST(TmxRegistration, TwiceGivesOneProgIdKeyAndRemovalLeavesNone) {
  HMODULE module = FilterModule();
  ASSERT_NE(module, nullptr);
  auto reg = ProcAs<PFN_DLLREGISTERSERVER>(GetProcAddress(module, "DllRegisterServer"));
  auto unreg = ProcAs<PFN_DLLUNREGISTERSERVER>(GetProcAddress(module, "DllUnregisterServer"));
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_TRUE(reg && unreg && get);
  ASSERT_EQ(reg(), S_OK);
  // Registering a second time must succeed and add nothing, which the exact comparison of the key
  // tree checks.
  ASSERT_EQ(reg(), S_OK);
  std::vector<std::string> progId = qvtest::ReadTree(HKEY_CLASSES_ROOT, kTmxProgId);
  // Sorted so that the comparison doesn't depend on the order in which the tree was read. An entry
  // reads as key, bar, value name, equals sign and data, with an empty name for the default value.
  std::sort(progId.begin(), progId.end());
  EXPECT_EQ(progId, (std::vector<std::string>{"", "CLSID", "CLSID|={A2BAD8FC-9523-4044-8D17-154C767DABD3}"}));
  WCHAR path[516] = {};
  GetModuleFileNameW(module, path, 516);
  std::vector<std::string> server = qvtest::ReadTree(HKEY_CLASSES_ROOT, kModuleClassKey);
  EXPECT_NE(std::find(server.begin(), server.end(), "InprocServer32|=" + Narrow(path)), server.end());
  EXPECT_NE(std::find(server.begin(), server.end(), "InprocServer32|ThreadingModel=Apartment"), server.end());
  EXPECT_NE(std::find(server.begin(), server.end(), "Control|=Quorvix.QVTmxFilter"), server.end());

  // The registered class is the one the module hands out.
  IClassFactory *factory = nullptr;
  ASSERT_EQ(get(CLSID_QVTmxModule, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
  IImportFilter *filter = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IImportFilter, reinterpret_cast<void **>(&filter)), S_OK);
  // The filter must work without its factory, so this reference is dropped before the filter is
  // used.
  factory->Release();
  IPersist *persist = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  CLSID id{};
  EXPECT_EQ(persist->GetClassID(&id), S_OK);
  // The factory is requested under the module's class ID, but the object reports the filter's own
  // ID, which is a different constant.
  EXPECT_TRUE(IsEqualGuid(id, CLSID_QVTmxFilter));
  persist->Release();
  filter->Release();

  ASSERT_EQ(unreg(), S_OK);
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, kTmxProgId));
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, kModuleClassKey));
}

}  // namespace
