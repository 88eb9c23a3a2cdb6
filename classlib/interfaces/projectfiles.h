// The open project as plug-ins and reports see it: the project service, its document list
// and its languages (the project, its documents page and the package's documents node
// answer the list and the languages).
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IEnumProjectFiles, 0xCE34955C, 0x69AA, 0x1176, 0xBE, 0x02, 0xCB, 0x96, 0x2A, 0x31, 0xB2, 0xF1);
QV_DEFINE_GUID(IID_IEnumLanguages, 0x47207C82, 0x450F, 0x4813, 0xBF, 0x30, 0x62, 0x49, 0xA7, 0xE9, 0x82, 0x0F);
// The host service of the open project (its settings object).
QV_DEFINE_GUID(IID_IQVProject, 0xA40C4BD9, 0x99C1, 0x46E2, 0xA4, 0x56, 0x38, 0x87, 0x85, 0xA6, 0xBE, 0x1E);

// No operations: answering it tells a page that its host is a project.
struct IQVProject : IUnknown {};

// The project's languages. kind 0 source, 1 target.
struct IEnumLanguages : IUnknown {
  virtual HRESULT GetLanguage(UINT kind, UINT index, LONG *lcid) = 0;
};

// Every document entry, active or not, partners included.
struct IEnumProjectFiles : IUnknown {
  virtual HRESULT GetCount(UINT *count) = 0;
  virtual HRESULT GetFile(UINT index, IMalloc *allocator, WCHAR **text, UINT *length) = 0;
  virtual HRESULT FindFile(const WCHAR *path, ULONG unused, LONG *index) = 0;
};
