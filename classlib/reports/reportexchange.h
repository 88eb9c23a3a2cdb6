// CReportExchange: the one record of the common report settings that every report holds
// (texts, quality levels, switches and per-plug-in weights), its stored form in a settings
// node, and the copies between two IReportExchange holders.
#pragma once
#include <interfaces/report.h>
#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>
#include "objects/arr.h"
#include "objects/strpool.h"

// One weight row; rows are kept in ascending class-identifier order (16 raw bytes).
struct WEIGHT_ROW {
  GUID clsid;
  LONG weight;          // 0..100
  const WCHAR *name;      // display name of the plug-in (pooled); empty: not stored
  const WCHAR *idPrefix;  // first two parts of the plug-in's error ids, e.g. "1.2" (pooled)
  LONG present;           // 1: found among the installed checks at the last refresh
  LONG line;              // -1 when the row is made; the weights table goes by the row map
};

class CReportExchange {
 public:
  static constexpr int kKeyCount = ReportKey::Count;
  static constexpr int kStoredTextRoom = 772;  // stored texts are cut to 771 characters
  static constexpr int kCopyRoom = 256;        // room of one value during a copy

  // The values of settings no page stored (Unstored; the kept switches off but "ShowPossibly").
  CReportExchange();
  CReportExchange(const CReportExchange &) = delete;
  CReportExchange &operator=(const CReportExchange &) = delete;

  // The defaults: empty texts, levels 2 and 3, the display switches; "OpenAfterCreate",
  // "Overwrite", "Consolidate", "AdvancedWeight" and "ShowPossibly" keep their state.
  void Reset();
  // The values of settings no page stored: the defaults, and findings in every state shown.
  void Unstored();

  // ---- the IReportExchange operations ----
  HRESULT GetValue(int key, LONG *value) const;
  HRESULT SetValue(int key, LONG value) { return SetValueMarked(key, value, 0); }
  HRESULT GetText(int key, WCHAR *buffer, ULONG capacity) const;
  HRESULT SetText(int key, const WCHAR *text) { return SetTextMarked(key, text, 0); }
  HRESULT GetWeightId(ULONG index, GUID *clsid) const;
  HRESULT GetWeight(REFGUID clsid, LONG *weight) const;
  HRESULT SetWeight(REFGUID clsid, LONG weight);

  // The record's own setters: a non-zero mark keeps the key through later copies in.
  HRESULT SetValueMarked(int key, LONG value, int mark);
  HRESULT SetTextMarked(int key, const WCHAR *text, int mark);
  // Sets a row's weight and name, inserting the row at its place when it is new.
  void SetWeightRow(REFGUID clsid, LONG weight, const WCHAR *name);
  void ClearWeights();

  // Copies from another holder (keys whose mark is set are skipped; weights only grow or
  // change) and to another holder.
  void CopyIn(IReportExchange *source);
  void CopyOut(IReportExchange *target) const;
  // The settings page's copy: every value the source gives (texts of up to 771 characters
  // whole), then every weight; a source that is this record reads nothing. Returns 1.
  int CopyFrom(IReportExchange *source);

  // ---- the weights table of the common report page ----
  // Clears the table and shows every present row in class-id order: name, then (with two
  // columns or more) the weight, then (with three) the id prefix. 0 without a table.
  int FillTable(ITableEdit *table, const WCHAR *const *titles, UINT count);
  // Reads the weights back from the table's second column, clamped to 0..100, into the
  // rows the last FillTable showed.
  int ReadTable(ITableEdit *table, const WCHAR *const *titles, UINT count);
  // Marks the rows of the installed checks (every segment check of the host's shared-data
  // enumerator that is no segment filter) as present, with their page title and id
  // prefix; new checks get a row of weight 0. Rows of checks that are gone stay. Returns 1.
  int RefreshRows(IUnknown *plugins);
  // RefreshRows, then FillTable when the object is a table; 0 when it is none.
  int FillTableFromPlugins(IUnknown *tableObject, IUnknown *plugins, const WCHAR *const *titles, UINT count);
  // The row index in the table last filled of weight row i, 0xFFFFFFFF when not shown.
  DWORD TableRowOf(UINT i) const { return i < rowMap.Count() ? rowMap[i] : 0xFFFFFFFFu; }
  void ClearTableRows() { rowMap.RemoveAll(); }
  void SetRowDetails(REFGUID clsid, const WCHAR *idPrefix, LONG present);

  // The stored form below a settings node ("val" values, "Weight", "Options").
  void Read(IQVXmlDocument *document, IQVXmlNode *node);
  void Write(IQVXmlDocument *document, IQVXmlNode *node) const;

  bool IsModified() const { return modified; }
  void SetModified(bool on) { modified = on; }
  bool IsKept(int key) const { return key >= 0 && key < kKeyCount && (keptMarks >> key & 1); }
  bool IsBusy() const { return busy != 0; }
  UINT WeightCount() const { return weights.Count(); }
  const WEIGHT_ROW &WeightRow(UINT i) const { return weights[i]; }
  WEIGHT_ROW &WeightRow(UINT i) { return weights[i]; }
  DWORD OptionBits() const { return options; }

  static bool IsTextKey(int key);
  static bool IsLevelKey(int key) { return key == ReportKey::LevelGood || key == ReportKey::LevelAccept; }
  static bool IsSwitchKey(int key);
  // The stored name of a key ("Tester", "LevelGood", ... ); null for an invalid key.
  static const WCHAR *KeyName(int key);

 private:
  // The row with the identifier, or the place where it would go (found false).
  UINT FindWeight(REFGUID clsid, bool *found) const;
  const String &TextOf(int key) const;
  String &TextOf(int key);
  void SetMark(int key, int mark);

  String tester, customer, translator, saveDir;
  LONG levelGood = 2;
  LONG levelAccept = 3;
  DWORD options = 0;
  tArr<WEIGHT_ROW> weights;
  tStrPool<WCHAR> names;
  tArr<DWORD> rowMap;
  DWORD keptMarks = 0;
  bool modified = false;
  int busy = 0;
};

// A GUID's brace text read strictly: false (and the null identifier) for anything else.
bool ReadGuidText(const WCHAR *text, GUID *guid);
