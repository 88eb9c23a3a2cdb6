// A new empty document of the XML module, for filters that keep their file as an XML
// tree. The module is loaded once per filter module and stays loaded.
#pragma once
#include <interfaces/xmldom.h>

// S_OK with a new document; E_FAIL (and null) when the XML module cannot make one.
HRESULT NewXmlDocument(IQVXmlDocument **out);
