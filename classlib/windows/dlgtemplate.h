// Dialog templates with the look's font: a template is copied and its font section replaced
// by the dialog font of the draw frame before a dialog is made from it. Templates may come
// from interface-text modules on disk, so every walk stays within the template's size.
#pragma once
#include <win32/win32.h>
#include "interfaces/drawframe.h"
#include "objects/arr.h"

class bColoredDialog;

// Byte size of one item including its padding to a multiple of 4 (trusted, in-memory items).
UINT DlgItemSize(const DLGITEMTEMPLATE *item);
UINT DlgItemExSize(const DLGITEMTEMPLATEEX *item);

// True when the header, its strings and font section and every item lie within `size`.
bool IsDlgTemplateWithin(const void *dialogTemplate, DWORD size);

// Where each item of a template lies (offset, length without its padding); false when the
// template runs past its size.
struct DLGITEM_SPAN {
  DWORD offset;
  DWORD length;
};
bool GetDlgItemSpans(const void *dialogTemplate, DWORD size, tArr<DLGITEM_SPAN> &spans);

// The copy in `copy` with the draw frame's dialog font (DFM_DIALOGFONT) in place of the font
// section; the template itself when the draw frame is null. Null (and `copy` empty) for a
// null template or one whose strings, font section or items run past `size`.
const DLGTEMPLATE *ReplaceDlgTemplateFont(const void *dialogTemplate, DWORD size, IDrawFrame *frame,
                                          tArr<BYTE> &copy);
// ReplaceDlgTemplateFont with the draw frame the colour part holds (none: the template).
const DLGTEMPLATE *ApplyHostFontToTemplate(const bColoredDialog *colors, const void *dialogTemplate, DWORD size,
                                           tArr<BYTE> &copy);
