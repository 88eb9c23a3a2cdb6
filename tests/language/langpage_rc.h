// Resource numbers of the language module's page tests.
#pragma once
#define IDD_LANGTESTPAGE 300
#define IDD_LANGSTATICPAGES 301

#define IDC_LANGBOLD 3001
#define IDC_LANGLABEL 3002
#define IDC_LANGEDIT 3003
#define IDC_LANGCOMBO 3004

// The multi-line row dialog: a row template (label, edit, button) and a page that holds it.
#define IDD_LANGROWS 302
#define IDD_LANGROWPAGE 303
#define IDD_LANGMULTIPAGE 304
#define IDC_ROWLABEL 101
#define IDC_ROWEDIT 102
#define IDC_ROWBUTTON 103
#define IDC_FIXEDLABEL 50
#define IDC_WIDEROW 30000
