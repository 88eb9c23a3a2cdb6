// Numbers of the main program's resources and commands (read by QVFront.rc too).
#pragma once

// Menus and accelerator tables.
#define IDM_FRAME 1
#define IDM_FRAMEPOPUPS 2
#define IDA_FRAME 1
#define IDA_LAYOUTEDIT 2
#define IDA_PROGRAM 3
#define IDI_FRAME 1
// The frame icon: colour and mask (an 8-bit grey opacity).
#define IDB_FRAMEICON 100
#define IDB_FRAMEMASK 101

// The frame's own commands.
#define CMD_EXIT 101
#define CMD_MENUBAR 102
#define CMD_TOOLBAR 103
#define CMD_STATUSBAR 104
#define CMD_CAPTION 105
#define CMD_TOPMOST 106
#define CMD_CUSTOMIZE 107
#define CMD_CUSTOMIZE2 108
#define CMD_SPEECH 109
#define CMD_CHECKSBAR 110
#define CMD_OPTIONSBAR 111
#define CMD_SOURCESEGMENT 112
#define CMD_TARGETSEGMENT 113
#define CMD_PLUGINBAR 114
#define CMD_FILTERTREE 115
#define CMD_SELECTALL 116
#define CMD_LAYOUTEDIT 150
#define CMD_LAYOUT1 151
#define CMD_LAYOUT5 155
#define CMD_HELP 201
#define CMD_VERSIONS 202

// Texts.
#define IDS_TAB_ERRORLIST 1040
#define IDS_TAB_ERRORREPORT 1041
#define IDS_STATUS 2040
