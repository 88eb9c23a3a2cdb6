// Loading a TBX file through QVXmlDom: a document is taken only when it was read whole and
// its root element is martif; otherwise the reason is answered.
#pragma once
#include <string>
#include <interfaces/xmldom.h>

enum TBX_LOAD_PROBLEM : int {
  TBX_LOAD_OK = 0,
  TBX_LOAD_NO_DOCUMENT,  // QVXmlDom could not be had
  TBX_LOAD_UNREADABLE,   // the XML reader failed (a mismatched end tag, nesting too deep, no memory)
  TBX_LOAD_TRUNCATED,    // elements still open where the input ends
  TBX_LOAD_NOT_XML,      // no markup at all
  TBX_LOAD_WRONG_ROOT,   // another root element than martif (another format), or none
  TBX_LOAD_ENCODING,     // a declared encoding that cannot be read, or bytes it does not define
};

struct TBX_LOAD_RESULT {
  TBX_LOAD_PROBLEM problem = TBX_LOAD_OK;
  HRESULT reader = S_OK;      // what the XML reader answered
  std::u16string rootName;    // the root element found (wrong root)
};

// A new document with the file's nodes (S_OK), or null and E_FAIL with the problem.
HRESULT LoadTbxDocument(IStream *stream, DWORD options, IQVXmlDocument **document, TBX_LOAD_RESULT *result);
// The first element under a document's root ("$"), referenced, or null.
IQVXmlNode *TbxRootElement(IQVXmlDocument *document);
