// Fuzz target: arbitrary bytes as a settings document; its first element is the check
// page's settings node. The list of active modules is read into four fixed plug-ins,
// written back and read again: the checked set must come back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <win32/module.h>
#include "document.h"
#include "fakeplugins.h"
#include "modulepins.h"
#include "objects/alloc.h"
#include "settings/pagecheck.h"
#include "streams/streammem.h"

namespace {
using qvtest::FakePlugIn;
using qvtest::FakeRoot;

const CLSID kClassA = {0x7C2E0001, 0x5A1B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x20, 0x30, 0x40, 0x50, 0x61}};
const CLSID kClassB = {0x7C2E0002, 0x5A1B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x20, 0x30, 0x40, 0x50, 0x62}};
const CLSID kClassD = {0x7C2E0004, 0x5A1B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x20, 0x30, 0x40, 0x50, 0x64}};

class Page final : public bUnk, public biPageCheckPlugins {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return biPageCheckPlugins::QueryInterface(riid, ppv); }
  HRESULT GetClassID(CLSID *clsid) override { return clsid ? (*clsid = kClassA, S_OK) : E_POINTER; }
  bool Create(HWND) override { return false; }
  const DLGTEMPLATE *GetTemplate(DWORD *size) override { return *size = 0, nullptr; }
  int GetTitle(WCHAR *buffer, int, DWORD *) override { return buffer[0] = 0, 0; }
  int GetHelpFile(WCHAR *, int) override { return 0; }
};

std::string States(FakePlugIn *const *plugIns, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += plugIns[i]->Checked() ? '1' : '0';
  return s;
}

IQVXmlNode *FirstElement(IQVXmlNode *root) {
  INode *child = nullptr;
  if (!root || root->GetFirstChild(&child) != S_OK || !child) return nullptr;
  IQVXmlNode *element = nullptr;
  child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element));
  child->Release();
  return element;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The document module stays loaded for the whole run: its coverage counters must not go
  // away when a run lets the module go. A module's "clsid" that is no GUID has COM load and
  // free each installed module to find it: they stay loaded too.
  if (!qvfuzz::PinModule(kXmlDomModule)) abort();
  qvfuzz::PinInstalledModules();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  iQVXmlDocument *doc = new iQVXmlDocument(nullptr);
  IStream *stream = nullptr;
  CreateStreamOnMemory(nullptr, &stream);
  ULONG written = 0;
  stream->Write(data, static_cast<ULONG>(size), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  HRESULT loaded = doc->Load(stream, 0);
  stream->Release();
  IQVXmlNode *root = nullptr;
  IQVXmlNode *node = nullptr;
  if (loaded == S_OK && doc->GetRoot(&root) == S_OK) node = FirstElement(root);
  if (node) {
    FakeRoot *tree = new FakeRoot;
    FakePlugIn *plugIns[] = {new FakePlugIn(u"A", u"C:\\Programs\\QVTestA.dll", &kClassA),
                             new FakePlugIn(u"B", u"C:\\Programs\\qvtestb.dll", &kClassB),
                             new FakePlugIn(u"C", u"C:\\Programs\\NoClass.dll", nullptr),
                             new FakePlugIn(u"D", u"/opt/quorvix/Other.dll", &kClassD)};
    for (int i = 0; i < 4; ++i) {
      plugIns[i]->Set(i % 2 == 0, i != 3);
      tree->AddChild(plugIns[i]->AsNode());
    }
    Page *page = new Page;
    page->SetPluginRoot(tree->AsNode());
    page->InitValues(doc, node);
    const std::string first = States(plugIns, 4);
    page->StoreValues(doc, node);
    for (FakePlugIn *p : plugIns) p->Set(p->Checked() ? false : true);
    page->InitValues(doc, node);
    if (States(plugIns, 4) != first) abort();
    page->Release();
    for (FakePlugIn *p : plugIns) p->Release();
    tree->Release();
    node->Release();
  }
  if (root) root->Release();
  doc->Release();
  return 0;
}
