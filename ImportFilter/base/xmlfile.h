// Documents of the XML module for the import filters: the module is loaded by name once
// per process, for every filter object of this module and every thread.
#pragma once
#include <interfaces/xmldom.h>
#include <string>
#include "xml/xmldocument.h"

// A new document loaded from the file with the load options: S_OK; E_POINTER;
// E_NOINTERFACE without the XML module; E_FAIL when the file cannot be opened or its
// load does not succeed completely. Releases what *document held first.
HRESULT LoadXmlDocumentFile(const WCHAR *path, DWORD options, IQVXmlDocument **document);
// The attribute's value into out: true when the node has it (an empty value counts).
bool ReadAttribute(IQVXmlNode *node, const WCHAR *name, IMalloc *heap, std::u16string &out);
