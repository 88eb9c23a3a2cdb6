// New documents of the XML document module, which is loaded by name once per process
// for every object and thread of the module that asks.
#pragma once
#include <interfaces/xmldom.h>

// A new empty document: S_OK; E_NOINTERFACE when the XML module cannot be loaded.
HRESULT NewXmlDocument(IQVXmlDocument **document);
