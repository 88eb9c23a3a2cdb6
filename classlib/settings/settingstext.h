// Text forms of settings values: decimal numbers as the C library reads them, upper-case
// hexadecimal byte blocks, and the child search shared by the exchange and the props.
#pragma once
#include <interfaces/xmldom.h>
#include "objects/arr.h"

// Leading white space and a sign, then decimal digits up to the first other character;
// 0 without digits. Out of range clamps as wcstol (32-bit) does; the unsigned form wraps
// a negative number as wcstoul does and clamps on overflow.
LONG ParseDecimal(const WCHAR *text);
ULONG ParseDecimalUnsigned(const WCHAR *text);

// Two upper-case digits per byte, high half first; the text is zero-closed.
void HexEncode(const BYTE *data, ULONG n, String &text);
// Pairs while a whole pair and room remain; a trailing single character is ignored.
// Characters other than hexadecimal digits are not rejected: they give meaningless bytes.
void HexDecode(const WCHAR *text, ULONG length, tArr<BYTE> &bytes);

// First child of node after `after` (from the first child when null) whose name equals
// tag exactly and, when value is given, whose attribute equals it exactly; with a new
// reference, or null. A name of 256 characters or more is never matched.
IQVXmlNode *FindChildElement(IQVXmlNode *node, IQVXmlNode *after, const WCHAR *tag, const WCHAR *attribute,
                             const WCHAR *value, IMalloc *heap);
// As FindChildElement, but the first such element at any depth below node, in document order.
IQVXmlNode *FindDescendantElement(IQVXmlNode *node, const WCHAR *tag, const WCHAR *attribute, const WCHAR *value,
                                  IMalloc *heap);
// Exact comparison of two zero-closed texts.
bool SameText(const WCHAR *a, const WCHAR *b);
