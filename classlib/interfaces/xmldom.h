// Interfaces of the XML document module (QVXmlDom): the document, its nodes and its
// text store. A document is made by loading the module by name and asking its
// DllGetClassObject(GUID_NULL, IID_IQVXmlDocument), for instance:
//   CreateFromGetClassObject(&doc, modules.LoadDependentModule(kXmlDomModule), IID_IQVXmlDocument);
#pragma once
#include <interfaces/node.h>

inline constexpr WCHAR kXmlDomModule[] = u"QVXmlDom.dll";

QV_DEFINE_GUID(IID_IQVXmlDocument, 0xA7D0203C, 0xBF12, 0x44B0, 0xBB, 0x4F, 0x6B, 0x55, 0xB9, 0x13, 0xC9, 0xD7);
QV_DEFINE_GUID(IID_IQVXmlDocumentCreate, 0x1C3BB481, 0x5D4D, 0x4075, 0xAA, 0xBA, 0x78, 0xA9, 0xA3, 0xCD, 0xAA, 0x28);
QV_DEFINE_GUID(IID_IQVXmlNode, 0xF87ED2B5, 0x8AE2, 0x4BCD, 0x92, 0x94, 0x6D, 0xD1, 0x2B, 0x23, 0x6F, 0x76);
QV_DEFINE_GUID(IID_IQVXmlNodePos, 0x70D79401, 0x0DE8, 0x4479, 0x88, 0x2B, 0x66, 0x87, 0xF0, 0xC5, 0xB1, 0x03);
QV_DEFINE_GUID(IID_IQVXmlNodePropEnum, 0xB416E92D, 0x6965, 0x42A6, 0xA8, 0x27, 0xF4, 0x6A, 0xDB, 0x95, 0xB4, 0xE0);
QV_DEFINE_GUID(IID_IQVXmlNodeSelf, 0x85FD883F, 0x1203, 0x4A7B, 0xAC, 0xAD, 0x93, 0x65, 0xAA, 0x8A, 0xA8, 0xC7);
QV_DEFINE_GUID(IID_IQVXmlCData, 0xCEF84799, 0x759F, 0x4C25, 0x83, 0xD9, 0xB2, 0x9D, 0x35, 0x93, 0xB3, 0x15);
QV_DEFINE_GUID(IID_IStringHolder, 0xAEFFAFDE, 0xA66A, 0x4E44, 0x8F, 0xCD, 0x90, 0x0D, 0x84, 0x9A, 0x08, 0x00);

// Load options (kept by the document; Save reads them too).
enum : DWORD {
  QVXML_KEEP_SPACE = 0x01,     // text between tags kept as it is; no CR LF after the declaration
  QVXML_DECL_NODES = 0x02,     // declaration written from the declaration nodes; with 0x01: indented
  QVXML_STRICT = 0x04,         // a mismatched end tag fails the load
  QVXML_KEEP_DECL = 0x08,      // with 0x02: the declaration's encoding is left as it is
  QVXML_UTF8_BOM = 0x10,       // UTF-8: the byte-order mark is written
  QVXML_COMMENTS = 0x20,       // comments are written
  QVXML_KEEP_TEXT = 0x40,      // text between tags kept as it is
  QVXML_KEEP_BYTES = 0x80,     // the text inside tags (layout between attributes, quotes,
                               // processing-instruction content) and the UTF-8 byte-order
                               // mark are written back as they were read
  QVXML_ALLOW_UNCLOSED = 0x100,  // lenient: elements still open at the end of the input are
                                 // taken as closed there and the load answers as without
                                 // them (for a caller that reads only the start of a file);
                                 // a save writes their end tags
};

// Load results beside S_OK, S_FALSE (stopped at the first record), E_POINTER,
// E_FAIL (a mismatched end tag under QVXML_STRICT), QVXML_E_ENCODING and E_OUTOFMEMORY: input of three
// bytes or more without any markup, elements nested deeper than QVXML_MAX_DEPTH, or (without QVXML_ALLOW_UNCLOSED)
// elements still open, or a tag, comment, CDATA section or declaration unended, where the input ends: a file cut off or
// not written whole. After E_FAIL, QVXML_E_TOODEEP and QVXML_E_UNCLOSED the nodes read so far stay in the document; a
// caller that keeps documents whole releases it. A failed read gives its error, a short stream STG_E_READFAULT.
#define QVXML_E_NOMARKUP _HRESULT_TYPEDEF_(0x8007000DL)  // ERROR_INVALID_DATA
#define QVXML_E_TOODEEP _HRESULT_TYPEDEF_(0x800703E9L)  // ERROR_STACK_OVERFLOW
#define QVXML_E_UNCLOSED _HRESULT_TYPEDEF_(0x80070026L)  // ERROR_HANDLE_EOF
// The declared encoding is none the platform converts, or the text holds bytes that
// encoding does not define: nothing is read.
#define QVXML_E_ENCODING _HRESULT_TYPEDEF_(0x80070459L)  // ERROR_NO_UNICODE_TRANSLATION
#define QVXML_MAX_DEPTH 2000

// Encoding indexes of a document. QVXML_CHARSET: another encoding the declaration names,
// read into UTF-16 and written back in it (characters it lacks as references).
enum : DWORD {
  QVXML_UTF8 = 0,
  QVXML_UTF16 = 1,
  QVXML_LATIN1 = 2,
  QVXML_CP1252 = 3,
  QVXML_UNICODE = 4,
  QVXML_CHARSET = 5
};

// Length arguments of -1 mean "up to the closing zero". Texts handed out come from the
// caller's heap (IMalloc) and are freed through it.
struct IQVXmlNode : INode {
  virtual HRESULT GetName(WCHAR *buffer, ULONG *size) = 0;
  virtual HRESULT GetText(IMalloc *heap, WCHAR **text, ULONG *length) = 0;
  virtual HRESULT SetText(const WCHAR *text, int length) = 0;
  virtual HRESULT GetAttribute(const WCHAR *name, IMalloc *heap, WCHAR **value, ULONG *length) = 0;
  virtual HRESULT SetAttribute(const WCHAR *name, const WCHAR *value, int length) = 0;
};

struct IQVXmlNodePos : IQVXmlNode {
  virtual HRESULT GetSourcePosition(LONG *position) = 0;
};

struct IQVXmlNodePropEnum : IUnknown {
  virtual HRESULT GetCount(ULONG *count) = 0;
  virtual HRESULT GetAt(ULONG index, IMalloc *heap, WCHAR **name, ULONG *nameLength, WCHAR **value,
                        ULONG *valueLength) = 0;
  virtual HRESULT GetNameAt(ULONG index, IMalloc *heap, WCHAR **name, ULONG *length) = 0;
  virtual HRESULT GetValueAt(ULONG index, IMalloc *heap, WCHAR **value, ULONG *length) = 0;
};

// Answered by CDATA sections only (nodes named "CDATA"; an element of that name does not).
struct IQVXmlCData : IUnknown {
  // The section's content as plain text: the document's encoding undone, nothing else
  // (a CDATA section holds no entities). S_FALSE, with a null text, for an empty section.
  virtual HRESULT GetContent(IMalloc *heap, WCHAR **text, ULONG *length) = 0;
};

struct IQVXmlDocument : IUnknown {
  virtual HRESULT Clear() = 0;
  virtual HRESULT Load(IStream *stream, DWORD options) = 0;
  virtual HRESULT Save(ISequentialStream *stream) = 0;
  virtual HRESULT GetRoot(IQVXmlNode **root) = 0;
  virtual HRESULT CreateElement(const WCHAR *name, IQVXmlNode *parent, IQVXmlNode **node) = 0;
  virtual HRESULT RemoveNode(IQVXmlNode *start, IQVXmlNode *node) = 0;
  virtual HRESULT AppendNewNode(IQVXmlNode *parent, IQVXmlNode **node) = 0;
  // Plain text to its stored form under the document's encoding, and back.
  virtual HRESULT ConvertText(const WCHAR *text, IMalloc *heap, WCHAR **out, ULONG *length) = 0;
  virtual HRESULT ConvertText2(const WCHAR *text, IMalloc *heap, WCHAR **out, ULONG *length) = 0;
};

struct IQVXmlDocumentCreate : IUnknown {
  // Inserted after the child equal to `after`, after the last child when none is, at
  // the front for a null `after`.
  virtual HRESULT CreateNode(const WCHAR *name, IQVXmlNode *parent, IQVXmlNode *after, IQVXmlNode **node) = 0;
  virtual HRESULT CreateRawNode(IQVXmlNode *parent, IQVXmlNode *after, IQVXmlNode **node) = 0;
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
};

// The texts of one document, in their stored form. Answers pointers, not HRESULTs.
struct IStringHolder : IUnknown {
  virtual const WCHAR *Keep(const WCHAR *text, int length) = 0;
  virtual const WCHAR *Encode(const WCHAR *text, int length, ULONG *outLength) = 0;
  virtual const WCHAR *Decode(const WCHAR *text, int length, ULONG *outLength) = 0;
  virtual WCHAR *EncodeTo(IMalloc *heap, const WCHAR *text, int length, ULONG *outLength) = 0;
  virtual WCHAR *DecodeTo(IMalloc *heap, const WCHAR *text, int length, ULONG *outLength) = 0;
};
