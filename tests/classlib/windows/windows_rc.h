// Resource numbers of the window-base tests.
#pragma once
#define IDD_PROBE 200
#define IDD_CONTROLS 201
#define IDD_RESIZE 202
#define IDD_TABS 203
#define IDD_TABPAGE1 204
#define IDD_TABPAGE2 205
#define IDD_ENDTOEND 206

#define IDC_EDIT 1005
#define IDC_ANCHORED 12
#define IDC_SPINEDIT 1001
#define IDC_SPIN 1002
#define IDC_LIST 1003
#define IDC_COMBO 1004
#define IDC_PUSH 1006
#define IDC_TABS 100
#define IDC_GROWS 1020
#define IDC_SCALES 1021
#define IDC_PAGEONE 1030
#define IDC_PAGETWO 1031

#define IDD_SETTINGSPAGE 207
#define IDC_PAGEEDIT 1040
#define IDC_PAGECHECK 1041
#define IDC_PAGEBOLD 1042
#define IDC_PAGEHASH 1043
