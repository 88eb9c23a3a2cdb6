// Resource numbers of the option-list and markup tests.
#pragma once
#define IDD_IMPORTSETTINGS 300
#define IDC_HEADING 1101
#define IDC_CHECKS 1102
#define IDC_TREE 1103

#define IDS_IMPORTHEADING 3001
#define IDS_PLAINTEXT 3002
#define IDR_MARKUPDATA 3100
