// iQVPlugIn: the spell check. For every segment pair of a check run it cuts the source
// and the target text into words by the language objects' character classes, asks each
// side's hunspell dictionary about every word and reports the rejected ones (1.12.2.1
// source, 1.12.1.1 target), and a side whose dictionary is missing (1.12.2.2, 1.12.1.2).
// The object is also its own settings page ("Hunspell") and a scriptable object.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/plugin.h>
#include "automation/dispatch.h"
#include "dictset.h"
#include "errorid/erroridtable.h"
#include "windows/blindgroup.h"
#include "windows/cmdui.h"
#include "windows/fontholder.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVSpeller, 0x44042ECA, 0x4A96, 0x4A43, 0x8E, 0x05, 0x7C, 0x8A, 0x6F, 0x7C, 0x76, 0xF2);

class iSpellQuickOptions;

// Detail numbers of the findings: which side a finding belongs to.
enum : int32_t {
  SPELL_DETAIL_SOURCE = 1,
  SPELL_DETAIL_TARGET = 2,
  SPELL_DETAIL_NO_TARGET_DICTIONARY = 3,
  SPELL_DETAIL_NO_SOURCE_DICTIONARY = 4,
};

class iQVPlugIn : public bDispatch,
                  public IPlugIn,
                  public IProcessSegments,
                  public IPersist,
                  public IPluginInfoEx,
                  public biPropertyPage,
                  public vUIwnd,
                  public vLanguageSettingsContext {
 public:
  static constexpr LONG kOrder = 882;
  // Run flags.
  enum : DWORD { kSourceReady = 1, kTargetReady = 2, kLanguagesSet = 4 };

  iQVPlugIn();
  ~iQVPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IHostDepends: the host's services, then the frame drawing module ----
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // ---- IProcessSegments ----
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override;
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *finding, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *progress) override;
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *progress) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IPluginInfo, IPluginInfoEx ----
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT IsErrorEnabled(const WCHAR *id, int *enabled) override;
  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;
  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- the page base ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override { LoadValues(document, element); }
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override { SaveValues(document, element); }
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnCommand(WPARAM *wParam, LPARAM *lParam);

  // ---- settings ----
  void LoadValues(IQVXmlDocument *document, IQVXmlNode *element);
  void SaveValues(IQVXmlDocument *document, IQVXmlNode *element);
  void ResetDefaults();
  std::u16string GetDefaultDictionaryPath();
  // vLanguageSettingsContext
  std::u16string DictionaryFolder() override { return dictionaryPath; }
  bool SearchesSystemFolders() override;

  // ---- the run ----
  // E_FAIL when a side lacks its dictionary; with add, its finding goes into the held list.
  HRESULT ReportMissingDictionaries(LCID source, LCID target, bool add);
  void AddFinding(int32_t segment, const WCHAR *id, UINT message, int32_t detail, const WCHAR *value, bool source,
                  UINT start, UINT end);

  CDictLanguage &Side(int target) { return target ? targetSide : sourceSide; }
  std::u16string &DictionaryPath() { return dictionaryPath; }
  const CDictList &UserDictionaries() const { return userDictionaries; }
  DWORD RunFlags() const { return runFlags; }
  iSpellQuickOptions *QuickOptions() const { return quickOptions; }
  CBlindGroupBox *Panels() const { return panels; }

 private:
  HRESULT InvokeDictionary(int target, WORD flags, DISPPARAMS *params, VARIANT *result);
  void ReleaseRunDictionaries();
  void PassFonts();
  void BuildPanels(HWND placeholder);
  void ShowPanels();
  void KeepPanelState();
  // The control of a panel (or the page) by its identifier.
  HWND Control(UINT id);

  iSpellQuickOptions *quickOptions = nullptr;
  IErrorList *errorList = nullptr;
  LCID sourceLcid = 0, targetLcid = 0;
  CLogFont sourceFont, targetFont;
  bool sourceFontSet = false, targetFontSet = false;
  DWORD runFlags = 0;
  // The dictionaries the run reads, held from SetLanguages to the next one or EndRun, so
  // that a script replacing a side's dictionary cannot free it under the check worker.
  iDictionary *runDictionaries[2] = {};
  ErrorIdTable errorIds;
  std::u16string dictionaryPath;
  CDictLanguage sourceSide, targetSide;
  CDictList userDictionaries;
  std::u16string binariesFolder;
  CBlindGroupBox *panels = nullptr;
  tArr<BYTE> panelState;
  tArr<LENSTR> words;
  std::u16string scratch;
  void CheckWord(const SEGMENT_DATA *data, int side, bool translated, iDictionary *dictionary, UINT start, UINT end,
                 bool single);

  static MessageMap map_;
  static MessageMapEntry entries_[33];
};

// The owner window of scripting argument i: a handle as a number, or an object's window;
// null when absent or not a window.
HWND WindowArgument(UINT i, DISPPARAMS *params);

// The object as the host sees it (its IPlugIn part).
inline IPlugIn *AsPlugIn(iQVPlugIn *plugin) { return static_cast<IPlugIn *>(plugin); }
