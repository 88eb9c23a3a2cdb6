// Refused documents of the XML-based import filters: the whole-file load with its root
// check, and the error information telling why.
#include "refusal.h"

#include <new>
#include <string_view>
#include <win32/file.h>
#include <win32/nls.h>
#include "format/printparam.h"
#include "objects/unk.h"
#include "lang/multilang.h"
#include "streams/streamfile.h"
#include "xml/xmldocument.h"

namespace {
// The node's name; empty when it cannot be had.
std::u16string NameOf(IQVXmlNode *node) {
  ULONG size = 0;
  // The call without a buffer only asks for the length, and it counts only when it answers
  // TYPE_E_BUFFERTOOSMALL; any other result, or a length of 0, is taken as no name.
  if (node->GetName(nullptr, &size) != TYPE_E_BUFFERTOOSMALL || !size) return {};
  std::u16string name(size, u'\0');
  if (FAILED(node->GetName(name.data(), &size))) return {};
  name.resize(size);
  return name;
}

// Text, comments ("!-"), document types (""), CDATA sections and declarations ("?...")
// stand beside the document element.
bool IsElementName(std::u16string_view name) {
  // The empty test stands first because name[0] is read last. It also skips a node whose name
  // NameOf could not get.
  return !name.empty() && name != u"$Raw" && name != u"!-" && name != u"CDATA" && name[0] != u'?';
}

bool SameName(std::u16string_view a, std::u16string_view b, bool anyCase) {
  if (a.size() != b.size()) return false;
  // Adding 32 turns "B" (66) into "b" (98). Letters outside A to Z must match exactly even with
  // anyCase.
  auto fold = [&](char16_t c) { return anyCase && c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The encoding name the XML declaration at the start of the file gives ("" for none):
// only an ASCII-compatible declaration can name one the reader did not know.
std::u16string DeclaredEncoding(const WCHAR *path) {
  auto *file = new (std::nothrow) iStreamFile(nullptr, false);
  if (!file) return {};
  char head[1024];
  ULONG got = 0;
  // A file that does not open leaves got at 0, so the text is empty and the checks below return no
  // name.
  if (file->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0) file->Read(head, sizeof head, &got);
  file->Release();
  std::string_view text(head, got);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // UTF-16 text stops here, since its two-byte units cannot match these five single bytes.
  if (text.substr(0, 5) != "<?xml") return {};
  // Cutting at "?>" keeps the word "encoding" in later content from being found. Without "?>" in
  // the first 1024 bytes, everything read is searched.
  text = text.substr(0, text.find("?>"));
  size_t at = text.find("encoding");
  if (at == std::string_view::npos) return {};
  at = text.find_first_of("\"'", at);
  if (at == std::string_view::npos) return {};
  // The closing quote must be the same character as the opening one. In encoding="abc" the quotes
  // stand at 9 and 13, so three characters from 10 are taken.
  size_t end = text.find(text[at], at + 1);
  if (end == std::string_view::npos) return {};
  std::u16string name;
  // Going through unsigned char keeps byte 0xE9 as U+00E9; a signed char would be extended to
  // U+FFE9.
  for (char c : text.substr(at + 1, end - at - 1)) name += static_cast<char16_t>(static_cast<unsigned char>(c));
  return name;
}

XML_REFUSAL Refused(XML_REFUSAL::Kind kind, HRESULT result, const WCHAR *root) {
  XML_REFUSAL why;
  why.kind = kind;
  why.result = result;
  why.wanted = root ? root : u"";
  return why;
}
}  // namespace

XML_REFUSAL::Kind RefusalOfLoad(HRESULT result) {
  // S_OK is compared exactly because S_FALSE is a success code too, and SUCCEEDED would pass it as
  // a loaded document.
  if (result == S_OK) return XML_REFUSAL::kNone;
  if (result == QVXML_E_NOMARKUP) return XML_REFUSAL::kNoElement;
  if (result == QVXML_E_UNCLOSED) return XML_REFUSAL::kIncomplete;
  if (result == QVXML_E_TOODEEP) return XML_REFUSAL::kTooDeep;
  if (result == E_OUTOFMEMORY) return XML_REFUSAL::kNoMemory;
  if (result == E_FAIL) return XML_REFUSAL::kMalformed;
  if (result == QVXML_E_ENCODING) return XML_REFUSAL::kEncoding;
  // S_FALSE: an end tag before any element; nothing was read.
  if (result == S_FALSE) return XML_REFUSAL::kNoElement;
  return XML_REFUSAL::kUnreadable;
}

IQVXmlNode *DocumentElementOf(IQVXmlDocument *document) {
  IQVXmlNode *root = nullptr;
  if (!document || FAILED(document->GetRoot(&root)) || !root) return nullptr;
  INode *node = nullptr;
  // Only S_OK counts as a child found; any other success code ends the search, as it does for
  // GetNext below.
  if (root->GetFirstChild(&node) != S_OK) node = nullptr;
  root->Release();
  while (node) {
    IQVXmlNode *element = nullptr;
    if (SUCCEEDED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element))) && element) {
      if (IsElementName(NameOf(element))) {
        // The element holds its own reference from QueryInterface, so the node can go while the
        // caller takes over the element's.
        node->Release();
        return element;
      }
      element->Release();
    }
    INode *next = nullptr;
    if (node->GetNext(&next) != S_OK) next = nullptr;
    node->Release();
    node = next;
  }
  return nullptr;
}

HRESULT LoadFilterDocument(const WCHAR *path, DWORD options, const WCHAR *root, IQVXmlDocument **document,
                           XML_REFUSAL *why, bool anyCase) {
  // This return comes before anything is touched: *document keeps what it held and *why is not
  // filled in.
  if (!path || !document || !root || !why) return E_POINTER;
  // The caller must pass a pointer that is null or holds a reference, since what it holds is
  // released here.
  ReleaseAndNull(*document);
  IQVXmlDocument *doc = nullptr;
  HRESULT hr = NewXmlDocument(&doc);
  if (FAILED(hr) || !doc) {
    *why = Refused(XML_REFUSAL::kUnreadable, FAILED(hr) ? hr : E_NOINTERFACE, root);
    // Every refusal returns plain E_FAIL; the underlying result is found only in why->result.
    return E_FAIL;
  }
  auto *file = new (std::nothrow) iStreamFile(nullptr, false);
  if (!file) {
    doc->Release();
    *why = Refused(XML_REFUSAL::kNoMemory, E_OUTOFMEMORY, root);
    return E_FAIL;
  }
  // Sharing for writing lets a file be read while another program holds it open for writing.
  if (file->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != 0) {
    file->Release();
    doc->Release();
    *why = Refused(XML_REFUSAL::kCannotOpen, E_FAIL, root);
    return E_FAIL;
  }
  hr = doc->Load(file, options);
  file->Release();
  *why = Refused(RefusalOfLoad(hr), hr, root);
  if (why->kind == XML_REFUSAL::kEncoding) {
    // The name is read from the file itself in a second, separate opening, after the load's stream
    // has been released.
    why->encoding = DeclaredEncoding(path);
    why->knownEncoding = IsValidEncodingName(why->encoding.c_str()) != FALSE;
  }
  // A document of another kind that is also not well-formed (an HTML page) is told by its
  // root: the elements read before the fault stay in the document.
  if (why->kind == XML_REFUSAL::kMalformed) {
    // Without an element, or with the expected root, the refusal stays kMalformed. With "html"
    // found where "xliff" is wanted it becomes kForeignRoot, while why->result keeps the load's
    // E_FAIL.
    if (IQVXmlNode *element = DocumentElementOf(doc)) {
      std::u16string name = NameOf(element);
      element->Release();
      if (!SameName(name, root, anyCase)) {
        why->kind = XML_REFUSAL::kForeignRoot;
        why->root = std::move(name);
      }
    }
  }
  // A load that succeeded can still be refused here. why->result then stays S_OK although the
  // function returns E_FAIL, so callers must judge by why->kind.
  if (why->kind == XML_REFUSAL::kNone) {
    IQVXmlNode *element = DocumentElementOf(doc);
    if (!element) {
      why->kind = XML_REFUSAL::kNoElement;
    } else {
      std::u16string name = NameOf(element);
      element->Release();
      if (!SameName(name, root, anyCase)) {
        why->kind = XML_REFUSAL::kForeignRoot;
        why->root = std::move(name);
      }
    }
  }
  if (why->kind != XML_REFUSAL::kNone) {
    // The document is released on every refusal; on success its one reference passes to the caller
    // without an AddRef.
    doc->Release();
    return E_FAIL;
  }
  *document = doc;
  return S_OK;
}

bErrorInfo *NewRefusalInfo(bMultiLangModule &texts, REFGUID filter, const XML_REFUSAL &why) {
  UINT reason = 0, detail = 0;
  CPrintParam parameters;
  // The switch has no default: a new kind without a case here would go on with reason 0 as its
  // text number. A detail left at 0 means no description is set.
  switch (why.kind) {
    case XML_REFUSAL::kNone: return nullptr;
    case XML_REFUSAL::kCannotOpen: reason = IDS_REFUSE_CANNOT_OPEN; break;
    case XML_REFUSAL::kNoElement: reason = IDS_REFUSE_NO_ELEMENT; break;
    case XML_REFUSAL::kIncomplete:
      reason = IDS_REFUSE_INCOMPLETE;
      detail = IDS_REFUSE_INCOMPLETE_DETAIL;
      break;
    case XML_REFUSAL::kTooDeep:
      reason = IDS_REFUSE_TOO_DEEP;
      detail = IDS_REFUSE_TOO_DEEP_DETAIL;
      parameters.AddInt(QVXML_MAX_DEPTH);
      break;
    case XML_REFUSAL::kMalformed: reason = IDS_REFUSE_MALFORMED; break;
    case XML_REFUSAL::kNoMemory: reason = IDS_REFUSE_NO_MEMORY; break;
    case XML_REFUSAL::kForeignRoot:
      reason = IDS_REFUSE_FOREIGN_ROOT;
      detail = IDS_REFUSE_FOREIGN_ROOT_DETAIL;
      // The root found is added before the wanted one, and the detail text has to use them in that
      // order.
      parameters.AddString(why.root.c_str()).AddString(why.wanted.c_str());
      break;
    case XML_REFUSAL::kUnreadable:
      reason = IDS_REFUSE_UNREADABLE;
      detail = IDS_REFUSE_UNREADABLE_DETAIL;
      // HRESULT is signed, so a failure such as 0x80004005 would be a negative number without the
      // cast.
      parameters.AddUInt(static_cast<UINT>(why.result));
      break;
    case XML_REFUSAL::kEncoding:
      reason = IDS_REFUSE_ENCODING;
      // LoadFilterDocument sets knownEncoding: a name the platform knows puts the blame on the
      // bytes, an unknown one on the name.
      detail = why.knownEncoding ? IDS_REFUSE_ENCODING_BYTES_DETAIL : IDS_REFUSE_ENCODING_DETAIL;
      parameters.AddString(why.encoding.c_str());
      break;
    // LoadFilterDocument never gives this kind; whoever compares versions must fill in wanted,
    // version and wantedVersion before calling.
    case XML_REFUSAL::kForeignVersion:
      reason = IDS_REFUSE_FOREIGN_VERSION;
      detail = IDS_REFUSE_FOREIGN_VERSION_DETAIL;
      parameters.AddString(why.wanted.c_str()).AddString(why.version.c_str()).AddString(why.wantedVersion.c_str());
      break;
  }
  auto *info = new bErrorInfo;
  info->SetGUID(filter);
  info->SetHelpContext(0);
  info->SetSource(texts.GetString(reason));
  if (detail) info->SetDescription(texts.FormatString(detail, parameters));
  return info;
}
