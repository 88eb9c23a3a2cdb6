// The original file kept inside an XLIFF file (file / header / skl / internal-file,
// with "?xlf-get-unit" placeholders where the units belong) written back with the
// source or target texts, and the name and type of that original.
#include "xliffplugin.h"

#include <string>
#include <string_view>
#include <vector>
#include <win32/nls.h>
#include "objects/guarded.h"
#include "objects/strings.h"
#include "xmlfile.h"

namespace {
// Names are compared exactly; 0 answers "descend", 1 "skip".
bool NameIs(IQVXmlNode *node, WCHAR (&name)[256], const char16_t *word) {
  // size goes in as the capacity, so it is set afresh for every call. The last unit is forced to 0
  // below, which lets the view find an end whatever GetName wrote.
  ULONG size = 256;
  if (FAILED(node->GetName(name, &size))) return false;
  name[255] = 0;
  return std::u16string_view(name) == word;
}

// Folds only A to Z, so the result does not depend on the system's locale; other letters must
// match exactly.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char16_t>(a[i] + 32) : a[i];
    char16_t y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char16_t>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The pointer returned carries a reference that the caller must release; null means there is no
// XML node to look at.
IQVXmlNode *AsXmlNode(INode *node) {
  IQVXmlNode *x = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x)))) return nullptr;
  return x;
}

// The name and type of the original from the "original" of every file element (the
// last one decides).
class iWalkRestoreInfo final : public bUnk, public INodeWalk {
 public:
  // The record is borrowed and filled in during the walk, so it must outlive the walker. asked
  // holds the flags the caller set, taken before they were cleared.
  iWalkRestoreInfo(RESTORE_INFO *record, DWORD asked) : info(record), asked(asked) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
      *ppv = static_cast<INodeWalk *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    // The first node entered is the root, which is accepted whatever its name. If nothing was
    // asked for, the walk is refused here and the record keeps its cleared flags.
    if (levels.empty()) {
      if (!asked) return E_FAIL;
      levels.push_back(1);
      return 0;
    }
    IQVXmlNode *x = AsXmlNode(node);
    if (!x) return 1;
    HRESULT answer = 1;
    if (levels.back() == 1 && NameIs(x, name, u"xliff")) {
      levels.push_back(3);
      answer = 0;
    } else if (levels.back() == 3 && NameIs(x, name, u"file")) {
      std::u16string original;
      // The file element is read but not entered: the answer stays 1 and nothing is pushed. Each
      // one that has the attribute overwrites what an earlier one gave.
      if (ReadAttribute(x, u"original", &heap, original)) Take(original);
    }
    x->Release();
    return answer;
  }
  HRESULT Leave(INode *) override {
    // Pops one level per call, so the stack stays right only if Leave comes just for nodes whose
    // Enter answered 0; refused nodes push nothing.
    if (!levels.empty()) levels.pop_back();
    return 0;
  }

 private:
  void Take(const std::u16string &original) {
    if (asked & RESTORE_DOCUMENT) {
      WcsCopyLimit(info->document, original.c_str(), 512);
      info->document[511] = 0;
      // The flag is set only once the field is filled, so the caller can tell a name that was
      // found from one that was not.
      info->flags |= RESTORE_DOCUMENT;
    }
    if (asked & RESTORE_EXTENSION) {
      // The type is what follows the last dot: "report.final.docx" gives "docx". Without a dot it
      // is empty, but the flag is still set.
      size_t dot = original.rfind(u'.');
      std::u16string type = dot == std::u16string::npos ? u"" : original.substr(dot + 1);
      WcsCopyLimit(info->extension, type.c_str(), 256);
      info->extension[255] = 0;
      info->flags |= RESTORE_EXTENSION;
    }
  }

  RESTORE_INFO *info;
  DWORD asked;
  iMallocHeap heap;
  std::vector<int> levels;
  WCHAR name[256] = {};
};

// Writes the internal file of every file element, each placeholder replaced by the
// plain text of its segment (counted from 1) of the node array given.
class iWalkSaveAs final : public bUnk, public INodeWalk {
 public:
  // Stream and node array are borrowed, the array by reference, so both must stay alive and the
  // array unchanged until the walk is over.
  iWalkSaveAs(IStream *out, const std::vector<IQVXmlNode *> &nodes, DWORD walkFlags)
      : stream(out), nodes(nodes), walkFlags(walkFlags) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
      *ppv = static_cast<INodeWalk *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    // After a failed write every further node is refused, so nothing more reaches the stream and
    // the first error is kept for Result.
    if (FAILED(result)) return 1;
    IQVXmlNode *x = AsXmlNode(node);
    if (!x) return 1;
    HRESULT answer = EnterNode(x);
    x->Release();
    return answer;
  }
  HRESULT Leave(INode *) override {
    if (!levels.empty()) levels.pop_back();
    return 0;
  }
  HRESULT Result() const { return result; }

 private:
  // Each value stands for the element the walk is inside, and the top of levels decides which
  // child names are accepted next.
  enum : int { kRoot = 1, kSkip = 2, kXliff = 3, kFile = 4, kHeader = 5, kSkl = 6, kInternal = 7, kBody = 8 };

  // Follows the one path down to internal-file and refuses everything else. An accepted node
  // pushes its level and answers 0; a refused one answers 1 and pushes nothing, which keeps the
  // pops in Leave matched.
  HRESULT EnterNode(IQVXmlNode *x) {
    ULONG size = 256;
    if (FAILED(x->GetName(name, &size))) return 1;
    name[255] = 0;
    std::u16string_view n(name);
    int level = levels.empty() ? 0 : levels.back();
    int next = 0;
    switch (level) {
      case 0: next = kRoot; break;
      case kRoot: next = n == u"xliff" ? kXliff : 0; break;
      case kXliff:
        if (n == u"file") {
          // Chosen anew for each file element, so one with a different charset, or with none, does
          // not inherit the encoding of the file before it.
          ChooseWriter(x);
          next = kFile;
        }
        break;
      case kFile: next = n == u"body" ? kBody : n == u"header" ? kHeader : 0; break;
      case kHeader: next = n == u"skl" ? kSkl : 0; break;
      case kSkl:
        if (n != u"internal-file") break;
        // Text the element holds as its own comes before its children.
        WriteOwnText(x);
        next = kInternal;
        break;
      case kInternal:
        if (n == u"?xlf-get-unit") WriteUnit(x);
        WriteOwnText(x);
        // Children of internal-file are written where they stand and never entered, so the output
        // keeps their order.
        return 1;
      default: break;
    }
    if (!next) return 1;
    levels.push_back(next);
    return 0;
  }

  // "datatype" without a charset part names no encoding the original could be read in
  // by: those files are written in the system's code page, as the tool that made them did.
  void ChooseWriter(IQVXmlNode *file) {
    std::u16string datatype;
    // A missing attribute means UTF-8, unlike one that is present but names no charset.
    if (!ReadAttribute(file, u"datatype", &heap, datatype)) {
      codePage = CP_UTF8;
      return;
    }
    codePage = CP_ACP;
    size_t semicolon = datatype.find(u';');
    if (semicolon == std::u16string::npos) return;
    // Everything after the first semicolon must match, apart from case: "html;charset=UTF-8" gives
    // UTF-8, while "html;charset=iso-8859-1" keeps the system's code page.
    std::u16string_view rest = std::u16string_view(datatype).substr(semicolon + 1);
    if (EqualsNoCase(rest, u"charset=utf-8"))
      codePage = CP_UTF8;
    else if (EqualsNoCase(rest, u"charset=windows-1252"))
      codePage = 1252;
  }

  void WriteUnit(IQVXmlNode *placeholder) {
    std::u16string id;
    if (!ReadAttribute(placeholder, u"id", &heap, id) || id.empty()) return;
    ULONG n = 0;
    for (char16_t c : id) {
      // The limit is tested before the multiplication, so n is at most 100000000 there and the
      // result at most 1000000009, which fits in 32 bits. An id with any other character writes
      // nothing.
      if (c < '0' || c > '9' || n > 100000000) return;
      n = n * 10 + static_cast<ULONG>(c - '0');
    }
    // Ids count from 1 and the array from 0, so id 12 takes nodes[11]. Zero is refused because n -
    // 1 would wrap round.
    if (n == 0 || n > nodes.size() || !nodes[n - 1]) return;
    auto *walker = new CWalkGetRawData(&heap);
    walker->SetFlags(walkFlags);
    if (nodes[n - 1]->Walk(walker) != E_FAIL) Write(walker->Text().data(), walker->Text().size());
    walker->Release();
  }

  // The text of an element or text node, or the content of a CDATA section.
  void WriteOwnText(IQVXmlNode *x) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (OwnText(x, &heap, &text, &length) != S_OK || !text) return;
    Write(text, length);
    heap.Free(text);
  }

  void Write(const WCHAR *text, size_t length) {
    if (!length || FAILED(result)) return;
    // The first call only measures, the second converts into a buffer of that size. The length is
    // passed explicitly, so no terminator is counted and successive pieces join without a zero
    // between them. One "é" takes two bytes in UTF-8 and one in 1252.
    int n = WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return;
    std::string bytes(static_cast<size_t>(n), '\0');
    n = WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), bytes.data(), n, nullptr, nullptr);
    if (n <= 0) return;
    ULONG written = 0;
    HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(n), &written);
    if (FAILED(hr))
      result = hr;
    else if (written < static_cast<ULONG>(n))
      result = STG_E_MEDIUMFULL;
  }

  IStream *stream;
  const std::vector<IQVXmlNode *> &nodes;
  DWORD walkFlags;
  iMallocHeap heap;
  std::vector<int> levels;
  WCHAR name[256] = {};
  UINT codePage = CP_UTF8;
  HRESULT result = S_OK;
};
}  // namespace

HRESULT bXLIFFImportPlugin::GetRestoreInfo(RESTORE_INFO *info) {
  if (!info) return E_POINTER;
  if (info->size < sizeof(RESTORE_INFO)) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    IQVXmlNode *root = nullptr;
    if (!document || FAILED(document->GetRoot(&root)) || !root) return E_FAIL;
    // flags works both ways: in, the fields wanted; out, the fields filled. It must be copied
    // before it is cleared, and S_OK alone does not mean that anything was found.
    DWORD asked = info->flags;
    info->flags = 0;
    auto *walker = new iWalkRestoreInfo(info, asked);
    root->Walk(walker);
    walker->Release();
    root->Release();
    return S_OK;
  });
}

HRESULT bXLIFFImportPlugin::SaveSide(IStream *stream, int side) {
  if (!stream) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    IQVXmlNode *root = nullptr;
    if (!document || FAILED(document->GetRoot(&root)) || !root) return E_FAIL;
    // Side 0 takes the source nodes and any other value the target nodes.
    auto *walker = new iWalkSaveAs(stream, side == 0 ? segments.sources : segments.targets, walkFlags);
    root->Walk(walker);
    // The outcome comes from the walker, which remembers the first write error. It must be read
    // before the Release, which may destroy the walker.
    HRESULT hr = walker->Result();
    walker->Release();
    root->Release();
    return hr;
  });
}

HRESULT bXLIFFImportPlugin::SaveAsSource(IStream *stream) { return SaveSide(stream, 0); }
HRESULT bXLIFFImportPlugin::SaveAsTarget(IStream *stream) { return SaveSide(stream, 1); }
