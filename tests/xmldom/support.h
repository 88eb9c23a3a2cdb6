// Helpers of the XML document tests: documents from the module loaded by name, loading
// from and saving to bytes, and a compact text form of a tree.
#pragma once
#include "support/com_ptr.h"
#include <string>
#include <interfaces/xmldom.h>

namespace xmltest {

// A new document from bin/QVXmlDom.dll (the module stays loaded for the process).
IQVXmlDocument *NewDocument();
// The module's handle.
HMODULE XmlDomModule();

HRESULT LoadBytes(IQVXmlDocument *doc, const std::string &bytes, DWORD options);
// Saves through a memory stream; the bytes written.
std::string SaveBytes(IQVXmlDocument *doc, HRESULT *result = nullptr);

std::string Utf8(const std::u16string &text);
std::u16string Name(IQVXmlNode *node);
// The decoded text, "<none>" when GetText answers S_FALSE, "<E_NOTIMPL>" for that answer.
std::u16string Text(IQVXmlNode *node);
std::u16string Attribute(IQVXmlNode *node, const WCHAR *name);
// Child i (0-based) with a reference, or null.
IQVXmlNode *Child(IQVXmlNode *node, int i);
// The first child of the document's root with a reference, or null.
IQVXmlNode *TopElement(IQVXmlDocument *doc);

// The tree under the root: name[attr=value,...](text){children}, children separated
// by spaces; raw-data nodes as "#text", comments as "!-" and other "<!" constructs as "<!>".
std::string Dump(IQVXmlDocument *doc);

std::string ReadFile(const std::string &path);

using qvtest::Ptr;

}  // namespace xmltest
