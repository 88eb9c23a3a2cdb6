// CBrokerQuery: the client side of the broker protocol. One query at a time: the broker's root
// object is created (the broker started from the given folder when its class is not
// registered), Database(path) and SQL(statement) are called, and the result's section is mapped
// read-only and read in place.
#pragma once
#include <string>

#include <win32/oleauto.h>

#include "sharedtable.h"

namespace jet {

// The broker program's file name in the client's folder.
constexpr char16_t kBrokerFileName[] = u"QVJetBroker.exe";

// Starts the broker program `folder` + "QVJetBroker.exe" and waits until it takes calls; false
// when it cannot be started.
bool StartBroker(const std::u16string &folder);

class CBrokerQuery {
 public:
  CBrokerQuery() = default;
  ~CBrokerQuery() { Release(); }
  CBrokerQuery(const CBrokerQuery &) = delete;
  CBrokerQuery &operator=(const CBrokerQuery &) = delete;

  // `folder` holds the broker program (it ends with a separator). S_OK exactly when the result
  // table is mapped and read whole; E_FAIL otherwise. A previous query's result is let go first.
  HRESULT Run(const std::u16string &folder, const std::u16string &database, const std::u16string &statement);
  const CSharedTableReader &Table() const { return table_; }
  // The section's name (the result object's identifier) of the last successful query.
  const std::u16string &SectionName() const { return section_name_; }
  // How often Run started the broker program (test support).
  int Starts() const { return starts_; }
  // Unmaps the view, closes the section and lets go of the result object.
  void Release();

 private:
  HRESULT Attempt(const std::u16string &folder, const std::u16string &database, const std::u16string &statement,
                  HRESULT *databaseCall);
  IDispatch *result_ = nullptr;
  HANDLE section_ = nullptr;
  void *view_ = nullptr;
  std::u16string section_name_;
  CSharedTableReader table_;
  int starts_ = 0;
};

// Calls member `name` of `object` with flags method | property-get and the given arguments (in
// the callee's order: last argument first).
HRESULT CallMember(IDispatch *object, const char16_t *name, VARIANT *args, UINT count, VARIANT *result);

}  // namespace jet
