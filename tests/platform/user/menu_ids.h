// Resource and command numbers of the menu tests' resources (menu.rc).
#pragma once
#define IDM_MAIN 100
#define IDM_MAINEX 101
#define IDM_BROKEN 102
#define IDA_MAIN 200
#define ID_FILE_NEW 1001
#define ID_FILE_OPEN 1002
#define ID_FILE_EXIT 1003
#define ID_EDIT_UNDO 1101
#define ID_EDIT_COPY 1102
#define ID_RECENT_ONE 1201
#define ID_VIEW_SMALL 1301
#define ID_VIEW_LARGE 1302
#define ID_VIEW_POPUP 1300
#define ID_HELP_ABOUT 1401
