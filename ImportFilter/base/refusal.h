// Documents an XML-based import filter refuses: loading a file whole with a check of its
// root element, the reason when that fails, and the error information that tells it.
// The texts come from refusal.rc, which the .rc file of every such filter module includes.
#pragma once
#include <string>
#include <interfaces/xmldom.h>
#include "errorinfo.h"

class bMultiLangModule;

// Numbers of the refusal texts in refusal.rc.
enum : UINT {
  IDS_REFUSE_CANNOT_OPEN = 1900,
  IDS_REFUSE_NO_ELEMENT = 1901,
  IDS_REFUSE_INCOMPLETE = 1902,
  IDS_REFUSE_TOO_DEEP = 1903,
  IDS_REFUSE_MALFORMED = 1904,
  IDS_REFUSE_NO_MEMORY = 1905,
  IDS_REFUSE_FOREIGN_ROOT = 1906,
  IDS_REFUSE_UNREADABLE = 1907,
  IDS_REFUSE_FOREIGN_VERSION = 1908,
  IDS_REFUSE_ENCODING = 1909,
  IDS_REFUSE_INCOMPLETE_DETAIL = 1912,
  IDS_REFUSE_TOO_DEEP_DETAIL = 1913,
  IDS_REFUSE_FOREIGN_ROOT_DETAIL = 1916,
  IDS_REFUSE_UNREADABLE_DETAIL = 1917,
  IDS_REFUSE_FOREIGN_VERSION_DETAIL = 1918,
  IDS_REFUSE_ENCODING_DETAIL = 1919,
  IDS_REFUSE_ENCODING_BYTES_DETAIL = 1920,
};

// Why a document was refused.
struct XML_REFUSAL {
  enum Kind {
    kNone,         // read whole, the root is the filter's
    kCannotOpen,   // the file does not open for reading
    kNoElement,    // no element at all (an empty file, text without markup)
    kIncomplete,   // elements still open at the end: cut off or not written whole
    kTooDeep,      // nested deeper than the XML module reads
    kMalformed,    // refused by the XML module's strict reading
    kNoMemory,
    kForeignRoot,  // another document element than the filter's
    kUnreadable,   // any other failure of the load (result)
    kForeignVersion,  // the filter's document element, of a version the filter does not read
    kEncoding,        // an encoding the platform does not convert, or bytes it does not define
  };
  Kind kind = kNone;
  HRESULT result = S_OK;  // the load's result
  std::u16string root;    // the document element found (kForeignRoot)
  std::u16string wanted;  // the filter's document element
  std::u16string version, wantedVersion;  // kForeignVersion: the document's, the filter's
  std::u16string encoding;                // kEncoding: the name the declaration gives
  bool knownEncoding = false;             // kEncoding: the name is known, the bytes are not
};

// The reason behind a failed load result of the XML module.
XML_REFUSAL::Kind RefusalOfLoad(HRESULT result);

// The document element: the first top-level node that is neither text, comment,
// document type, CDATA section nor declaration; null when there is none. One reference.
IQVXmlNode *DocumentElementOf(IQVXmlDocument *document);

// A new document of the file read whole with the load options, whose document element is
// named `root` (exactly, or ignoring the case of A to Z for a filter whose walk reads names
// so): S_OK. Otherwise E_FAIL (E_POINTER without path or out pointer), *document null and
// *why filled in. Releases what *document held first.
HRESULT LoadFilterDocument(const WCHAR *path, DWORD options, const WCHAR *root, IQVXmlDocument **document,
                           XML_REFUSAL *why, bool anyCase = false);

// Error information telling the refusal (source: the reason; description: the detail,
// when there is one), with the filter's class as its GUID. Null for kNone.
bErrorInfo *NewRefusalInfo(bMultiLangModule &texts, REFGUID filter, const XML_REFUSAL &why);
