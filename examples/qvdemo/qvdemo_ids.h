// Resource identifiers of the demo.
#pragma once
#define IDM_DEMO 100
#define IDM_DIALOG 101
#define IDM_ABOUT 102
#define IDM_EXIT 103
#define IDD_CONTROLS 200
#define IDC_NAME 201
#define IDC_CHECK 202
// CheckRadioButton clears the whole id range from IDC_SMALL to IDC_LARGE, so no other button may
// get an id between.
#define IDC_SMALL 203
#define IDC_LARGE 204
#define IDC_COMBO 205
#define IDC_LIST 206
#define IDC_PROGRESS 207
#define IDC_TRACK 208
#define IDC_TREE 209
#define IDC_SPIN 210
#define IDC_NUMBER 211
