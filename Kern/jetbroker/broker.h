// The broker's objects: the root object iQVJet (also the class object), database objects
// iQVJetMDB (one per path, each with its connection state) and result objects iQVJetSQL (one per
// statement of a database object, each owning the shared section of its table).
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <win32/com.h>

#include "automation/dispatch.h"
#include "sharedtable.h"
#include "store.h"

namespace jet {

// {EDA92049-CE24-466B-B9ED-61EB01A99857}: the broker class; its string form names the
// single-instance mutex.
constexpr CLSID kBrokerClass = {0xEDA92049, 0xCE24, 0x466B, {0xB9, 0xED, 0x61, 0xEB, 0x01, 0xA9, 0x98, 0x57}};

// The process-wide live-object count: database and result objects while they live, the root
// object and LockServer(true).
std::atomic<long> &LiveObjects();

// "{XXXXXXXX-XXXX-...}" as the CLSID-to-string conversion writes it.
std::u16string GuidText(const GUID &guid);

}  // namespace jet

// The cache-entry side of database and result objects.
class vCacheObject {
 public:
  // Database object: held by a client or has results; result object: held by a client.
  virtual bool IsInUse() = 0;
  // The path (database object) or statement (result object) equals the text exactly.
  virtual bool Matches(const std::u16string &text) = 0;
  // Database object: drops the results not in use; result object: nothing.
  virtual void Prune() = 0;
  // The result at `index` among this object's results (*count = how many it has);
  // E_NOINTERFACE past them.
  virtual HRESULT GetAt(UINT index, UINT *count, REFIID riid, void **ppv) = 0;

 protected:
  ~vCacheObject() = default;
};

class iQVJetSQL final : public bDispatch, public vCacheObject {
 public:
  iQVJetSQL(const std::u16string &path, const std::u16string &statement, jet::CSharedTable table);
  ~iQVJetSQL() override;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  bool IsInUse() override { return refcount.load() > 1; }
  bool Matches(const std::u16string &text) override { return text == statement_; }
  void Prune() override {}
  HRESULT GetAt(UINT index, UINT *count, REFIID riid, void **ppv) override;

  // Creates the shared section of the table once (the section's name is Identifier()); false
  // when it cannot be made (the next call tries again).
  bool BuildSection();
  std::u16string Identifier() const { return jet::GuidText(id_); }
  uint32_t Columns() const { return table_.Columns(); }
  uint32_t Rows() const { return table_.Rows(); }

 private:
  GUID id_{};
  std::u16string path_, statement_;
  jet::CSharedTable table_;
  HANDLE section_ = nullptr;
  bool building_ = false;
};

class iQVJetMDB final : public bDispatch, public vCacheObject {
 public:
  explicit iQVJetMDB(const std::u16string &path);
  ~iQVJetMDB() override;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  bool IsInUse() override;
  bool Matches(const std::u16string &text) override { return text == path_; }
  void Prune() override;
  HRESULT GetAt(UINT index, UINT *count, REFIID riid, void **ppv) override;

  // The result object of the statement (an existing one, or the statement run now); E_FAIL when
  // the statement fails or is refused (the connection state keeps the reason).
  HRESULT FindOrRunResult(const std::u16string &statement, IDispatch **out);
  const jet::CConnectionState &Connection() const { return connection_; }

 private:
  GUID id_{};
  std::u16string path_;
  std::mutex lock_;
  std::vector<iQVJetSQL *> results_;
  jet::CConnectionState connection_;
};

class iQVJet final : public bDispatch, public IClassFactory {
 public:
  iQVJet();
  ~iQVJet() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // IClassFactory: every client gets this one object.
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override;
  HRESULT LockServer(BOOL lock) override;

  HRESULT FindOrAddDatabase(const std::u16string &path, IDispatch **out);
  // After every dispatched message: drops the results and database objects nobody holds.
  void PruneCache();
  IClassFactory *AsFactory() { return static_cast<IClassFactory *>(this); }

 private:
  std::mutex lock_;
  std::vector<iQVJetMDB *> databases_;
};
