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

#define IDD_EMPTYPAGE 129
#define IDD_FRAMEHELP 208
#define IDD_STATICPAGE 209
#define IDD_OUTER 210
#define IDD_INNER 211
#define IDC_STATICPUSH 1050
#define IDC_STATICEDIT 1051
#define IDC_INNERPUSH 1052
#define IDC_OUTERTEXT 1053

#define IDD_PANEL_GENERAL 260
#define IDD_PANEL_COLOURS 261
#define IDD_PANEL_ADVANCED 262
#define IDC_PANELCHECK 1060
#define IDC_PANELEDIT 1061
#define IDC_PANELTEXT 1062

// Toolbar resources of the band tests: their buttons, and the tip text of the first (its
// command id + 1000); 234 has no tip text.
#define IDR_BANDLEFT 400
#define IDR_BANDRIGHT 401
#define IDR_BANDMORE 402
#define ID_BAND_RED 410
#define ID_BAND_BLUE 411
#define ID_BAND_GREEN 412
#define ID_BAND_UNNAMED 234
#define ID_BAND_CROSS 421
#define ID_BAND_MORE 430
#define IDS_BAND_RED_TIP 1410
