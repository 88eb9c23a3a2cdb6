// iTableFactory: the one way of the look-up module to its database for one connection. Each
// statement is a stored-procedure call, described by its template
// ("EXEC QV_Name N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, ...;"): the factory fills in the
// connection's term base, user and password and the call's own values, sends the call as the
// ODBC escape "{call QV_Name(?, ...)}" with every value bound as a typed parameter (32-bit
// integers, wide texts) through the provider's parameter channel, caches read results in memory
// by the call with all its values (a bounded number and size of them, the least recently used
// let go first), retries once with the other password form when a call
// fails, and writes what it does to the log (never the password).
#pragma once
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <interfaces/exchange.h>

#include "objects/alloc.h"
#include "objects/arr.h"
#include "objects/strpool.h"
#include "objects/unk.h"

// The call's own values by placeholder name ("__LANGID__" -> "1031"): numbers in decimal, texts
// as they are.
using LookupValues = std::vector<std::pair<std::u16string, std::u16string>>;

// One statement made ready to send.
struct LOOKUP_CALL {
  std::u16string call;                 // "{call QV_Name(?, ?)}"
  std::vector<VARIANT> values;         // VT_I4 or VT_BSTR, in the template's order
  std::u16string key;                  // the call with all its values (the cache key)
  std::u16string logged;               // the same with "__PASSWORD__" where the password stands
  LOOKUP_CALL() = default;
  LOOKUP_CALL(const LOOKUP_CALL &) = delete;
  LOOKUP_CALL &operator=(const LOOKUP_CALL &) = delete;
  ~LOOKUP_CALL();
};

class iTableFactory final : public bUnk {
 public:
  struct TABLE_CACHE_ITEM {
    std::u16string key;
    IRecordSetQV *table;
    size_t size;  // about what its texts and its key take in memory, in bytes
  };
  // The cache's bounds: so many tables, so many bytes of their texts.
  static constexpr UINT kCachedTablesMost = 256;
  static constexpr size_t kCachedBytesMost = size_t(32) << 20;

  // Asks the provider for its default data object and that for its connection object; either
  // may stay empty, and every query then answers E_NOINTERFACE.
  iTableFactory(IExchangeData *provider, const WCHAR *host, const WCHAR *termBase, const WCHAR *user,
                const WCHAR *password0, const WCHAR *password1);
  ~iTableFactory() override;

  void SetLog(IUnknown *sink);
  // Runs one statement with one password retry. With `noCache` the cache is neither used nor
  // filled; with `refresh` this statement's cached table is dropped first.
  HRESULT Query(const WCHAR *sql, const LookupValues &values, IRecordSetQV **out, bool noCache, bool refresh);
  void Invalidate(const WCHAR *sql, const LookupValues &values);
  void ClearCache();
  // Empties the cache and lets the provider close its connections.
  HRESULT Refresh();
  // The provider's last error text (pooled); empty when there is none.
  const WCHAR *LastError();
  // Switches the password value between form 1 and form 0; 1 (0 without a password pair).
  int TogglePassword();
  // Whether a provider's error text is the server refusing the login (the one failure another
  // password form can mend).
  static bool IsLoginFailure(const WCHAR *error);

  // Builds the call of a template (E_INVALIDARG for a number that is not a decimal 32-bit
  // integer, such as a term base of other characters, or an unknown placeholder).
  HRESULT Prepare(const WCHAR *sql, const LookupValues &values, LOOKUP_CALL &out) const;

  const std::u16string &TermBase() const { return termBase; }
  // The password form in use (1 at creation).
  int PasswordForm() const { return passwordForm; }
  UINT CachedTables() const { return UINT(cache.size()); }
  size_t CachedBytes() const { return cachedBytes; }
  // Other bounds for the cache (tests); tables past them are let go at once.
  void SetCacheBounds(UINT tables, size_t bytes);

  // A refused login may switch the password form; cleared once a form has worked.
  bool alternatePassword = true;

 private:
  HRESULT Attempt(const WCHAR *sql, const LookupValues &values, IRecordSetQV **out, bool noCache, bool refresh);
  void InsertIntoCache(const std::u16string &key, const std::u16string &logged, IRecordSetQV *table);
  // Lets the least recently used tables go until the cache is within its bounds.
  void TrimCache();
  // Writes the table to the log when there is one; its size in bytes, about.
  size_t DumpAndMeasure(IRecordSetQV *table);
  const std::u16string *Placeholder(const std::u16string &name, const LookupValues &values) const;

  IUnknown *log = nullptr;
  IExchangeData *provider = nullptr;
  IExchangeDataDB *connection = nullptr;
  IExchangeDataInfo *info = nullptr;
  iMallocHeap *heap = nullptr;
  std::recursive_mutex lock;
  tStrPool<WCHAR> keys;                 // the provider's error texts
  std::vector<TABLE_CACHE_ITEM> cache;  // the most recently used last
  size_t cachedBytes = 0;
  UINT mostTables = kCachedTablesMost;
  size_t mostBytes = kCachedBytesMost;
  std::u16string host, termBase, user, password0, password1;
  int passwordForm = 1;
};
