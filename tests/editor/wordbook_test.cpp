// The user's word book as the program joins it up: the learning plug-in held by the core's
// plug-in collection reaches the editor through the core's host look-up, with the parts the
// grid uses of it (its marks and its dictionary).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <interfaces/learning.h>
#include <interfaces/markup.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include <win32/oleauto.h>
#include <win32/wstring.h>
#include "application.h"
#include "mainwnd/mainwnd.h"
#include "objects/alloc.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

HRESULT PutMember(IDispatch *object, const WCHAR *name, VARIANT value) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names = const_cast<LPOLESTR>(name);
  HRESULT hr = object->GetIDsOfNames(IID_NULL, &names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &put, 1, 1};
  return object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

TEST(EditorWordBook, TheCoresWordBookPlugInIsTheOneTheEditorReachesAndItsPairsAreMarkedAndOffered) {
  HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVUserLexicon.dll").c_str());
  ASSERT_NE(module, nullptr);
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  IDispatch *book = nullptr;
  ASSERT_EQ(get(GUID_NULL, IID_IDispatch, reinterpret_cast<void **>(&book)), S_OK);
  const fs::path file = qvtest::FreshFolder("editor-wordbook") / "words.book-csv";
  std::ofstream(file, std::ios::binary) << "Source;Target;CaseSource;CaseTarget\r\n";
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(qv::FromUtf8(file.string()).c_str());
  ASSERT_EQ(PutMember(book, u"DataURI", value), S_OK);
  VariantClear(&value);
  value.vt = VT_I4;
  value.lVal = 1;
  ASSERT_EQ(PutMember(book, u"MarkMatches", value), S_OK);

  // The core holds the plug-in among its plug-ins, and hosts the editor with its connector.
  IApplicationSelf *self = nullptr;
  ASSERT_EQ(CreateApplication(nullptr, IID_IApplicationSelf, reinterpret_cast<void **>(&self)), S_OK);
  IUnknown *connector = nullptr;
  ASSERT_EQ(self->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&connector)), S_OK);
  IPlugInCollection *plugIns = nullptr;
  ASSERT_EQ(self->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&plugIns)), S_OK);
  IPlugIn *plugIn = nullptr;
  ASSERT_EQ(book->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugIn)), S_OK);
  ASSERT_EQ(plugIns->AddPlugIn(plugIn, connector), S_OK);
  plugIns->Release();
  auto *editor = new CEditorApp;
  editor->SetHost(connector);

  void *found = nullptr;
  ASSERT_EQ(editor->QueryHostInterface(IID_ILearnWordsPlugins, &found), S_OK);
  auto *words = static_cast<ILearnWordsPlugins *>(found);
  ILearnWordsPlugins *own = nullptr;
  ASSERT_EQ(book->QueryInterface(IID_ILearnWordsPlugins, reinterpret_cast<void **>(&own)), S_OK);
  EXPECT_EQ(words, own) << "the book the core holds";
  own->Release();

  // A pair added through it, as the editor reaches it.
  WORD_PAIR pair{};
  pair.size = sizeof pair;
  pair.flags = WORD_PAIR_SOURCE | WORD_PAIR_TARGET;
  pair.source = const_cast<WCHAR *>(u"Backup");
  pair.target = const_cast<WCHAR *>(u"Sicherung");
  ASSERT_EQ(words->AddWord(&pair), S_OK);

  // The grid's dictionary: the source text that is the term gives the target.
  ILearnWordsEnum *dictionary = nullptr;
  ASSERT_EQ(words->QueryInterface(IID_ILearnWordsEnum, reinterpret_cast<void **>(&dictionary)), S_OK);
  ILearnMatchingEnum *matches = nullptr;
  ASSERT_EQ(dictionary->FindMatches(u"Backup", &matches), S_OK);
  ULONG count = 0;
  EXPECT_EQ(matches->GetCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  iMallocHeap allocator;
  WORD_PAIR item{};
  item.size = sizeof item;
  item.flags = WORD_PAIR_TARGET;
  ASSERT_EQ(matches->GetItem(0, &allocator, &item), S_OK);
  ASSERT_NE(item.target, nullptr);
  EXPECT_EQ(std::u16string(item.target), u"Sicherung");
  allocator.Free(item.target);
  matches->Release();
  dictionary->Release();

  // The grid's second mark provider: the term where it occurs in a source text.
  IBilingualMarkupHost *marks = nullptr;
  ASSERT_EQ(words->QueryInterface(IID_IBilingualMarkupHost, reinterpret_cast<void **>(&marks)), S_OK);
  const std::u16string text = u"Start the first backup now.";
  MARKUP_TEXT_INFO info{};
  info.flags = uint32_t(MARKUP_TEXT_GIVEN) | MARKUP_RANGE | MARKUP_COLOR;
  info.text = text.c_str();
  info.length = -1;
  MARKUP_KEY key{u"small.ttx", 1, 0};
  ASSERT_EQ(marks->GetSourceInfo(&key, reinterpret_cast<MARKUP_SOURCE_INFO *>(&info)), S_OK);
  EXPECT_EQ(info.start, 16);
  EXPECT_EQ(info.end, 22);
  marks->Release();
  words->Release();

  editor->SetHost(nullptr);
  editor->Release();
  plugIn->Release();
  connector->Release();
  self->Release();
  book->Release();
}

}  // namespace
