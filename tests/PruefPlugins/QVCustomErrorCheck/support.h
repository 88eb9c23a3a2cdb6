// Helpers of the user-error tests: a settings node from XML text, the stored form of a
// node written back as text, and segments with tag characters.
#pragma once
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <interfaces/checkrun.h>
#include "checktest.h"
#include "objects/alloc.h"
#include "streams/streammem.h"
#include "support/com_ptr.h"

namespace uetest {

using checktest::Narrow;

// A settings document and its first element.
struct CSettings {
  explicit CSettings(const std::string &xml) { loaded = checktest::SettingsNode(xml, &document.p, &node.p); }
  // The document as saved (UTF-8 text, declaration dropped).
  std::string Text() const {
    iMallocHeap *heap = new iMallocHeap;
    iStreamMem *mem = new iStreamMem(heap, nullptr);
    heap->Release();
    document->Save(mem);
    ULONG size = 0;
    BYTE *data = mem->GetBuffer(&size);
    std::string out(reinterpret_cast<const char *>(data), size);
    mem->Release();
    if (out.rfind("<?xml", 0) == 0) out.erase(0, out.find("?>") + 2);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    while (!out.empty() && (out.front() == '\n' || out.front() == '\r')) out.erase(0, 1);
    return out;
  }
  HRESULT loaded = E_FAIL;
  qvtest::Ptr<IQVXmlDocument> document;
  qvtest::Ptr<IQVXmlNode> node;
};

// A segment; characters of the target between '{' and '}' (the braces included) carry
// the tag bit 0x20000.
struct CSegment {
  CSegment(uint32_t index, const std::u16string &t) : target(t) {
    classes.assign(target.size() + 1, 0);
    bool inTag = false;
    for (size_t i = 0; i < target.size(); ++i) {
      if (target[i] == u'{') inTag = true;
      if (inTag) classes[i] = 0x20000;
      if (target[i] == u'}') inTag = false;
    }
    data.size = sizeof(SEGMENT_DATA);
    data.index = index;
    data.source = u"";
    data.target = target.c_str();
    data.targetClasses = classes.data();
    data.targetLength = static_cast<uint32_t>(target.size());
    data.matchValue = -1;
  }
  std::u16string target;
  std::vector<DWORD> classes;
  SEGMENT_DATA data{};
};

}  // namespace uetest

#include <win32/module.h>
#include "lang/multilang.h"
#include "plugin.h"
#include "texts.h"

namespace uetest {

// The module's texts for the plug-in objects made in this process.
inline void BindTexts() {
  static HMODULE module = LoadLibraryW(u"QVCustomErrorCheck.dll");
  static bool bound = [] {
    UserErrorTexts().Bind(module);
    return true;
  }();
  (void)bound;
}

// A plug-in object of this process; its one reference the caller's.
inline iQVPlugIn *NewPlugIn() {
  BindTexts();
  return new iQVPlugIn;
}

}  // namespace uetest
