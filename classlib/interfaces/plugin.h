// The plug-in host's interfaces: plug-ins (IPlugIn and their descriptions), the host's
// register of plug-ins with its finders and enumerators, user plug-ins, and the
// application's own faces that plug-ins and sub-objects reach through the host.
#pragma once
#include <win32/com.h>
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>
#include <interfaces/node.h>

QV_DEFINE_GUID(IID_IPlugIn, 0x225B6316, 0xA622, 0x4735, 0x9D, 0x3C, 0xCF, 0x28, 0x72, 0x37, 0x8A, 0x99);
QV_DEFINE_GUID(IID_IPluginInfo, 0xFB71C5A8, 0x0317, 0x4330, 0x83, 0xFB, 0x9F, 0x1C, 0x84, 0xC7, 0x39, 0xCC);
QV_DEFINE_GUID(IID_IPluginInfoEx, 0x446DFB0A, 0x01E5, 0x45AF, 0x90, 0x4F, 0xC3, 0xD9, 0x47, 0x38, 0x7B, 0x4A);
QV_DEFINE_GUID(IID_IPluginSettings, 0x4296BAC3, 0xE5C6, 0x4FE5, 0x9C, 0xB3, 0xE2, 0x9A, 0x83, 0x6B, 0x5A, 0x8B);
QV_DEFINE_GUID(IID_IPlugInCollection, 0xB884B149, 0x9F22, 0x4C7E, 0x8A, 0xE9, 0x8B, 0x42, 0x75, 0xAD, 0x21, 0x09);
QV_DEFINE_GUID(IID_IFindPlugin, 0x8318FA7B, 0x9CCD, 0x4730, 0x8A, 0x6D, 0x46, 0x77, 0xE5, 0x39, 0xAA, 0x42);
QV_DEFINE_GUID(IID_IPluginFactory, 0xA747E36C, 0x4C39, 0x2490, 0xB2, 0xDB, 0xA7, 0x29, 0xD4, 0x6D, 0x97, 0x23);
QV_DEFINE_GUID(IID_IEnumPlugin, 0xD60DBBF6, 0x4DD2, 0x4D39, 0xB6, 0xF3, 0x1A, 0x77, 0x2F, 0x6A, 0x04, 0x39);
QV_DEFINE_GUID(IID_IEnumProcessSegments, 0xBBCBAE41, 0x8840, 0x4177, 0x94, 0x04, 0x64, 0xB9, 0xBD, 0xB9, 0xFC, 0xF9);
QV_DEFINE_GUID(IID_IEnumShareData, 0x7AB28C19, 0x37D1, 0x424D, 0xB3, 0x1E, 0x12, 0x42, 0x3C, 0x69, 0xB5, 0x45);
QV_DEFINE_GUID(IID_IEnumShareDataActive, 0xD121774F, 0x2103, 0x434E, 0x98, 0x02, 0x58, 0xC0, 0x73, 0xA0, 0x3C, 0xD9);
QV_DEFINE_GUID(IID_IEnumShareDataInactive, 0x4F2F277A, 0x794C, 0x4DC5, 0x86, 0x2F, 0xCB, 0xBC, 0xC2, 0x5A, 0x0A, 0x85);
QV_DEFINE_GUID(IID_IEnumShareOptions, 0x5F078D95, 0x514C, 0x4399, 0xAD, 0x30, 0x06, 0x11, 0x33, 0xA9, 0x7B, 0x31);
QV_DEFINE_GUID(IID_IUserDefinedError, 0x8B462431, 0xBB09, 0x4F3D, 0x80, 0xF6, 0x96, 0xA1, 0x6D, 0x5E, 0x8D, 0x36);
QV_DEFINE_GUID(IID_IUserPlugInsCollection, 0x60B44312, 0x8108, 0x4CC3, 0x9E, 0x4F, 0xBA, 0x13, 0x8D, 0xE6, 0x9F, 0x4E);
QV_DEFINE_GUID(IID_IPlugInUserObject, 0x7090B0FC, 0x3F06, 0x4124, 0x8B, 0x6F, 0x2A, 0xCC, 0x36, 0x28, 0xE8, 0x73);
QV_DEFINE_GUID(IID_IPlugInNodeScript, 0xC11E71F5, 0xB326, 0x4523, 0xA6, 0x4A, 0x7A, 0xB0, 0xD1, 0xEB, 0xA9, 0xD2);
QV_DEFINE_GUID(IID_IApplicationSelf, 0x16667209, 0xFE3F, 0x45F8, 0x90, 0x36, 0xD7, 0xC6, 0x4A, 0x18, 0x98, 0x44);
QV_DEFINE_GUID(IID_IFrameClient, 0x3232090E, 0x6F24, 0x4C7B, 0x86, 0x98, 0xD7, 0xEB, 0x01, 0xD4, 0xD7, 0x29);
QV_DEFINE_GUID(IID_IPreparePack, 0xCAB086E6, 0x3F6B, 0x48DD, 0x81, 0x53, 0x1F, 0x34, 0x08, 0x00, 0x8E, 0x4E);
QV_DEFINE_GUID(IID_IInternalDataChange, 0xCA5C2989, 0x6EE6, 0x44E7, 0xB5, 0xC1, 0x04, 0x3A, 0x7E, 0x85, 0xCB, 0xA2);

// Kinds of plug-ins: the interface a plug-in answers decides its kind.
// IProcessSegments and IProcessFile: checkrun.h.
QV_DEFINE_GUID(IID_IReport, 0x1C1D8F52, 0x73DC, 0x46F1, 0x80, 0x72, 0x1C, 0x1F, 0x27, 0x9E, 0x6D, 0x99);
// IImportFilter: importfilter.h.
QV_DEFINE_GUID(IID_ILearnPlugins, 0xA3484B79, 0x40EA, 0x43C9, 0xB9, 0xFE, 0xC2, 0x0E, 0x16, 0x64, 0xFA, 0xE6);
QV_DEFINE_GUID(IID_IExchangeData, 0xC8BF20C2, 0x27C8, 0x459A, 0x8C, 0xD7, 0x19, 0x39, 0x10, 0xA1, 0x48, 0xB3);
// The segment filter's faces, which the register's root hands on to the built-in filter
// (IProcessFilter: checkrun.h).
QV_DEFINE_GUID(IID_IProcessFilterOptions, 0x752D9BD7, 0x7352, 0x9545, 0x89, 0xD0, 0x22, 0x7A, 0x6D, 0xA6, 0x4B, 0xC3);
// Category defaults an import filter sets before the segment filter's settings load:
// property 12 to 20; S_FALSE when the bit is set already and force is 0.
struct IProcessFilterOptions : IUnknown {
  virtual HRESULT SetOption(DWORD property, LONG value, LONG force) = 0;
};

// Every plug-in's main interface. SetHost hands it the host connector.
struct IPlugIn : IUnknown {
  virtual HRESULT SetHost(IUnknown *host) = 0;
  virtual HRESULT SetLanguage(LANGID language) = 0;
  virtual HRESULT GetOrder(LONG *order) = 0;
};

// A plug-in's dotted error identifiers and their texts; sizes in characters, in: the
// buffer's room, out: the characters copied (without the closing zero).
struct IPluginInfo : IUnknown {
  virtual HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) = 0;
  virtual HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) = 0;
};
struct IPluginInfoEx : IPluginInfo {
  virtual HRESULT IsErrorEnabled(const WCHAR *id, int *enabled) = 0;
};

struct IQVXmlNode;
// A settings dialog: the element that holds a plug-in page's values.
struct IPluginSettings : IUnknown {
  virtual HRESULT GetPluginNode(IUnknown *page, IQVXmlNode **node) = 0;
};

struct IEnumShareData;
struct IEnumProcessSegments;
// The host's register of plug-ins.
struct IPlugInCollection : IUnknown {
  virtual HRESULT LoadPlugIns(const WCHAR *folder, IUnknown *host) = 0;
  virtual HRESULT RemoveAll() = 0;
  virtual HRESULT EnumShareData(IEnumShareData **out) = 0;
  virtual HRESULT EnumProcessSegments(IEnumProcessSegments **out) = 0;
  virtual HRESULT AddPlugIn(IUnknown *object, IUnknown *host) = 0;
};

// Look-ups in the register: a chain of interfaces asked in turn, optionally a class
// identifier; one match hands out the interface itself, several an IEnumPlugin.
struct IFindPlugin : IUnknown {
  virtual HRESULT Find(const IID *const *iids, ULONG count, const CLSID *clsid, IUnknown **out) = 0;
  virtual HRESULT FindActive(const IID *const *iids, ULONG count, const CLSID *clsid, IUnknown **out) = 0;
};
struct IEnumPlugin : IUnknown {
  virtual HRESULT GetCount(ULONG *count) = 0;
  virtual HRESULT GetItem(ULONG index, IUnknown **out) = 0;
};
// A new main object of the module that provides the plug-in of that class identifier.
struct IPluginFactory : IUnknown {
  virtual HRESULT CreatePlugIn(REFCLSID clsid, REFIID riid, void **ppv) = 0;
};

// Enumerators over the plug-ins: Next asks each entry for the interface.
struct IEnumProcessSegments : IUnknown {
  virtual HRESULT Next(ULONG count, REFIID riid, void **out, ULONG *fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumProcessSegments **out) = 0;
};
struct IEnumShareData : IUnknown {
  virtual HRESULT Next(ULONG count, REFIID riid, void **out, ULONG *fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumShareData **out) = 0;
};
struct IEnumShareDataActive : IEnumShareData {
  virtual HRESULT NextActive(ULONG count, REFIID riid, void **out, ULONG *fetched) = 0;
};
struct IEnumShareDataInactive : IEnumShareData {
  virtual HRESULT NextInactive(ULONG count, REFIID riid, void **out, ULONG *fetched) = 0;
};
struct IEnumShareOptions : IUnknown {
  virtual HRESULT FindByClassId(REFCLSID clsid, REFIID riid, void **out) = 0;
};

// User plug-ins: plug-ins the core makes for a name and class identifier.
struct IUserDefinedError : IUnknown {
  // Kind 0 the name, 1 the weight as decimal text; the text comes from the allocator.
  virtual HRESULT GetText(int kind, IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
  virtual HRESULT SetText(int kind, const WCHAR *text, ULONG length) = 0;
};
struct IPlugInUserObject : IUnknown {
  virtual HRESULT IsNamed(const WCHAR *name) = 0;
  virtual HRESULT HasClassId(const CLSID *clsid) = 0;
  virtual HRESULT Init(const WCHAR *name, const CLSID *clsid) = 0;
};
struct IUserPlugInsCollection : IUnknown {
  virtual HRESULT FindByName(const WCHAR *name, IUnknown **out) = 0;
  virtual HRESULT ReleaseAll() = 0;
};

struct IErrorList;
struct IParseTable;
struct ERROR_INFO;

// The application's own operations, for code of the core itself.
struct IApplicationSelf : IUnknown {
  virtual HRESULT GetUserPlugIn(const WCHAR *name, REFCLSID clsid, IUnknown **out) = 0;
  // The segment views of a finding. An import filter's settings page (IImportFilter
  // GetSettingsPage) shown in the options bar; mode 1 shows it at once.
  virtual HRESULT ShowDocumentPage(IUnknown *page, int mode) = 0;
  // One segment checked again by one IProcessSegments plug-in, reporting into the temporary
  // list; S_OK when the plug-in ran, its marks then in the ERROR_INFO (allocated with its
  // allocator). The page the plug-in hands back for the finding is shown in the bars.
  virtual HRESULT CheckOneSegment(IErrorList *temp, IUnknown *resolver, IUnknown *filter, IUnknown *plugIn,
                                  SEGMENT_DATA *segment, ERROR_INFO *info) = 0;
  // The plug-in's suggestions for the finding as the asked interface (an IEnumSuggest).
  virtual HRESULT GetSuggestions(IErrorList *temp, IUnknown *resolver, IUnknown *filter, IUnknown *plugIn,
                                 SEGMENT_DATA *segment, ERROR_INFO *info, REFIID riid, void **out) = 0;
  // The application's language object of a language (through its language cache).
  virtual HRESULT GetLanguageObject(LCID lcid, IErrorList *temp, IUnknown *resolver, IParseTable **out) = 0;
  // The bilingual editor: S_OK when it can open the document, S_FALSE when it cannot (or
  // cannot be made).
  virtual HRESULT EditorCanOpen(const WCHAR *path) = 0;
  // Shows the editor in its own window (placement 1) or as a tab of the main window (2);
  // S_OK when it is shown.
  virtual HRESULT ShowEditor(int placement) = 0;
};

// Correction suggestions of a check for one finding.
QV_DEFINE_GUID(IID_IEnumSuggest, 0x3F793CDA, 0x4F4F, 0x9C48, 0x9B, 0x85, 0x9C, 0xAB, 0x65, 0x18, 0x52, 0x78);
struct IEnumSuggest : IUnknown {
  // S_OK with at least one, S_FALSE with none.
  virtual HRESULT GetCount(ULONG *count) = 0;
  // A copy of suggestion index from the allocator; QV_S_NOMOREITEMS (1413) past the end.
  virtual HRESULT GetSuggestion(ULONG index, IMalloc *allocator, WCHAR **text) = 0;
};

struct ICommandState2;
// How the main program drives the core (window: the frame's IWindow object).
struct IFrameClient : IUnknown {
  virtual HRESULT SetFrameHost(IUnknown *host) = 0;
  virtual HRESULT GetMenu(HMENU *menu) = 0;
  virtual HRESULT OnCommand(IUnknown *window, UINT id) = 0;
  virtual HRESULT GetCommandState(IUnknown *window, UINT id, ICommandState2 *state) = 0;
  virtual HRESULT QueryClose() = 0;
  virtual HRESULT IsBusy() = 0;
  virtual HRESULT Start() = 0;
  virtual HRESULT ApplySettings() = 0;
  virtual HRESULT ProcessCommandLine(const WCHAR *text) = 0;
};

// Taking part in project packages: Begin(1) before packing, Begin(0) after unpacking.
struct IPreparePack : IUnknown {
  virtual HRESULT Begin(int packing) = 0;
  virtual HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) = 0;
  virtual HRESULT SetFileName(ULONG index, const WCHAR *path) = 0;
};

// The profile's change notices: Reload rebuilds its data for the current plug-ins.
struct IInternalDataChange : IUnknown {
  virtual HRESULT Reload(IUnknown *ignored, IUnknown *host) = 0;
  virtual HRESULT SetValue(DWORD id, const void *data, ULONG bytes) = 0;
  virtual HRESULT SetPath(const WCHAR *name, const WCHAR *path) = 0;
};
