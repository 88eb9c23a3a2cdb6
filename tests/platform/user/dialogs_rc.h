// Resource ids of the window-system tests' dialogs.
#pragma once
#define IDD_SAMPLE 100
#define IDD_PLAIN 101
#define IDC_LABEL 10
#define IDC_CHECK 11
#define IDC_THREE 12
#define IDC_GROUP 13
#define IDC_SMALL 14
#define IDC_MEDIUM 15
#define IDC_LARGE 16
#define IDC_APPLY 17
#define IDC_LINE 18
#define IDD_PAGE 102
#define IDC_INNER 20
#define IDC_INSIDE 21
#define IDC_PROBE 22
