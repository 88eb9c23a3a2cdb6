// Texts of a plug-in page's settings: one value element per key under a settings node
// (the store's value tag, its key attribute, the text as the value).
#pragma once
#include "settings/xmlprops.h"

// Copies the value text of the key into the buffer (at most size - 1 characters and a
// closing zero). S_FALSE, buffer untouched, when the key is missing or its text cannot
// be read; E_POINTER for a null buffer or node, E_INVALIDARG for a size of 0.
HRESULT ReadSettingString(CXmlProps &store, IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key,
                          WCHAR *buffer, ULONG size);
// The value text of the key into the array; when missing, the default (when given) and
// S_FALSE. E_POINTER for a null node.
HRESULT ReadSettingText(CXmlProps &store, IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key,
                        String &text, const WCHAR *defaultText);
// Sets the value text of the key, making its element when missing; a null text is the
// empty text. S_FALSE when the element can be neither found nor made.
HRESULT WriteSettingString(CXmlProps &store, IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key,
                           const WCHAR *text);
