// iQVLookupPlugin: the look-up module's plug-in object. It identifies the module, keeps the
// module-wide connection settings (host, term base, user, password, the database login
// password), finds the SQL Server module among the host's shared-data plug-ins as its database
// provider, hands out one record set object per connection string, is its own settings page
// (one collapsible group box) and a scriptable object.
#pragma once
#include <string>
#include <vector>

#include <interfaces/exchange.h>
#include <interfaces/plugin.h>

#include "automation/dispatch.h"
#include "objects/unk.h"
#include "scriptpieces.h"
#include "windows/cmdui.h"
#include "windows/textspage.h"

class CBlindGroupBox;
class iPropertyPageDispatch;

// {12D1BDAF-0EAC-4807-8460-0AAECAFE9815}
QV_DEFINE_GUID(CLSID_QVLookupDb, 0x12D1BDAF, 0x0EAC, 0x4807, 0x84, 0x60, 0x0A, 0xAE, 0xCA, 0xFE, 0x98, 0x15);

class iQVLookupPlugin final : public bDispatch,
                              public IPlugIn,
                              public IPersist,
                              public IExchangeData,
                              public IExchangeDataInfo,
                              public IExchangeDataCommand,
                              public biTextsPage,
                              public vUIwnd {
 public:
  static constexpr const WCHAR *kVersion = u"LookUp (1.003.000)";
  static constexpr const WCHAR *kMembers =
      u"Version,PropertyPage,Host,DataBaseID,DataBaseName,User,Password,DataObject,DataBaseProvider,UUID,UserLevel,"
      u"LogFile";
  enum Member { kVersionMember, kPropertyPage, kHost, kDataBaseID, kDataBaseName, kUser, kPassword, kDataObject,
                kDataBaseProvider, kUUID, kUserLevel, kLogFile };
  // The settings keep texts of at most this many characters.
  static constexpr ULONG kValueRoom = 1024;

  // One open source: the object (its creation reference) and the connection string it was
  // opened with.
  struct DATA_ITEM {
    IUnknown *object;
    std::u16string connection;
  };

  iQVLookupPlugin();
  ~iQVLookupPlugin() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  // The page's host; on a new host the interface language from its profile; then the provider
  // bound anew.
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExchangeData ----
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override;
  HRESULT ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text, ULONG *length) override;
  // ---- IExchangeDataInfo: the connection objects answer these ----
  HRESULT GetConnection(IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetConnection(const WCHAR *) override { return E_NOTIMPL; }
  // ---- IExchangeDataCommand ----
  HRESULT SetValue(DWORD, const void *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetValue(DWORD, void *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetObject(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  // Command 2: the connection-info object is let go (the next empty OpenSource makes a new
  // one). Any other: E_INVALIDARG.
  HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) override;
  // ---- IHostDepends ----
  // ILogFile, IStream and ISequentialStream: the log sink's; anything else the page's.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // ---- IExtractIconW: icon 101 at both sizes; no file location ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }

  // ---- the settings page ----
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  // The group box in place of control 100 (made once), the collapsible panels opened or
  // closed by the panel state, the controls' states.
  void FillControls(HWND window) override;
  // The controls' states read back; the panel state from the open panels.
  void ReadControls(HWND window) override;
  void OnNcDestroy() override;
  // ---- vUIwnd ----
  bool IsOwnControl(HWND window, DWORD direction) override;

  // Finds the SQL Server module among the host's active, then its disabled shared-data
  // plug-ins: S_OK when a provider is held afterwards, else E_NOINTERFACE.
  HRESULT BindProvider();

  const std::u16string &HostName() const { return host_; }
  const std::u16string &TermBaseId() const { return termBaseId_; }
  const std::u16string &TermBaseName() const { return termBaseName_; }
  const std::u16string &UserName() const { return user_; }
  const std::u16string &Password() const { return password_; }
  LONG PanelState() const { return panelState_; }
  void SetPanelState(LONG state) { panelState_ = state; }
  LONG UserLevel() const { return userLevel_; }
  IExchangeData *Provider() const { return provider_; }
  const std::vector<DATA_ITEM> &OpenSources() const { return sources_; }
  CBlindGroupBox *GroupBox() const { return groupBox_; }
  const bDispatchError &LastError() const { return lastError_; }

 private:
  const WCHAR *Title() override;
  void ReleaseProvider();
  // A new record set object of the module for the connection string (empty: the
  // connection-info object); E_NOTIMPL while the module has none to make.
  HRESULT CreateSource(const std::u16string &connection, bool info, IUnknown **made);
  // Gives a new connection-info object the user's default term source when that is one of this
  // module's: its connection, both languages cleared. Nothing when the profile has none.
  void PreloadDefaultConnection(IExchangeDataInfo *info);
  // One warning line through the log sink, else the host's log.
  void WriteWarning(const char16_t *text);
  // A stored password value: the clear text of a protected one or of one written by an
  // earlier version; empty (and one warning line) for a protected value that does not
  // unprotect. `unreadable` tells which.
  std::u16string ReadPassword(IQVXmlNode *element, const WCHAR *key, ULONG room, bool &unreadable);
  void WritePassword(IQVXmlDocument *document, IQVXmlNode *element, const WCHAR *key, const std::u16string &password,
                     const std::u16string &unreadStored);
  HRESULT TextMember(std::u16string &member, bool hidden, DISPPARAMS *params, VARIANT *result);

  bDispatchError lastError_;
  iPropertyPageDispatch *pageDispatch_ = nullptr;
  LONG userLevel_ = 0;
  std::u16string host_, termBaseId_, termBaseName_, user_, password_;
  IExchangeData *provider_ = nullptr;
  IExchangeDataInfo *connectionInfo_ = nullptr;
  IUnknown *logSink_ = nullptr;
  std::vector<DATA_ITEM> sources_;
  LONG panelState_ = -1;
  CBlindGroupBox *groupBox_ = nullptr;
  // A protected value of the settings that did not unprotect: written back as it was while
  // its password stays empty, so that another user's value is not overwritten by nothing.
  std::u16string unreadPassword_, unreadLoginPassword_;

  static MessageMap map_;
  static MessageMapEntry entries_[1];
};
