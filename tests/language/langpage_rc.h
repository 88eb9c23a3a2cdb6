// Resource numbers of the language module's page tests.
#pragma once
#define IDD_LANGTESTPAGE 300
#define IDD_LANGSTATICPAGES 301

#define IDC_LANGBOLD 3001
#define IDC_LANGLABEL 3002
#define IDC_LANGEDIT 3003
#define IDC_LANGCOMBO 3004
