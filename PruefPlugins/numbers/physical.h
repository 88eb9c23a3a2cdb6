// iNVphysical: physical quantities, a number followed by a unit that a units database (a
// term source of the host) lists with its base unit, factor, offset, SI mark and
// tolerance; the value is converted to the base unit so that values in different units
// compare. The units database's files are named for project packages (IPreparePack).
#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/plugin.h>
#include "validator.h"

QV_DEFINE_GUID(CLSID_iNVphysical, 0xE491665D, 0xD602, 0x4688, 0xA2, 0x17, 0x22, 0x8C, 0x27, 0x23, 0x51, 0xAE);

class iNVphysical : public iNumValidate, public IPreparePack {
 public:
  UINT IconId() const override { return 1600; }
  static constexpr int kTypeId = 206;
  enum : DWORD { kOnlySI = 1, kSpaceBeforeUnit = 2 };
  enum : int { kUnit = 0, kBaseUnit, kFactor, kOffset, kIsSI, kTolerance, kFieldCount };
  static const WCHAR *const kFieldKeys[kFieldCount];

  iNVphysical() = default;
  ~iNVphysical() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  int GetTypeId() override { return kTypeId; }
  HRESULT GetName(WCHAR *buffer, int *length) override;
  HRESULT SetLanguage(IParseTable *language, BOOL sourceSide) override;
  HRESULT LoadSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) override;
  HRESULT ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) override;
  // Refused after a word character (digits are word characters too) that is no sign.
  START_RULE StartRule() const override {
    START_RULE rule;
    rule.beforeUnlessSign = 0x04;
    return rule;
  }
  HRESULT ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) override;
  HRESULT GetErrorText(unsigned code, WCHAR *buffer, int *length) override;
  HRESULT FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) override;
  HRESULT ResetSegment() override;
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IPreparePack: the units record set's files ----
  HRESULT Begin(int) override { return S_OK; }
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT SetFileName(ULONG index, const WCHAR *path) override;

  // ---- the settings page (dialog 1600) ----
  enum : int {
    kPage = 1600, kOnlySIBox = 1601, kIgnore = 1602, kNormalize = 1603, kAlwaysError = 1604, kSourceCombo = 1605,
    kCommandEdit = 1606, kOpen = 1607, kUnitCombo = 1608, kBaseUnitCombo = 1609, kFactorCombo = 1610,
    kIsSICombo = 1611, kOffsetCombo = 1612, kSpaceBox = 1613, kToleranceEdit = 1614, kToleranceCombo = 1615,
  };
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Apply() override;

  // Connects to the units database the settings name (after loading and Apply).
  void Connect();
  bool Connected() const { return records != nullptr; }
  DWORD Options() const { return options; }
  void SetOptions(DWORD next) { options = next; }
  const std::u16string &Command() const { return command; }
  void SetCommand(const std::u16string &text) { command = text; }
  void SetSource(const CLSID &clsid) { source = clsid; }
  void SetField(int which, const std::u16string &name) { fields[which] = name; }
  void SetTolerance(double value) { tolerance = value; }
  int FieldIndex(int which) const { return fieldIndex[which]; }
  // The connection text as it may be written to a file: without password values.
  static std::u16string WithoutPassword(const std::u16string &connection);

 private:
  struct UNIT {
    std::u16string base;
    double factor = 1.0, offset = 0.0, tolerance = 0.0;
    bool si = false;
  };
  bool PageMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Disconnect();
  // The sources the host shares (each with its class identifier); false without an
  // enumeration.
  bool ListSources(std::vector<IExchangeData *> &list, std::vector<CLSID> &ids);
  void LookUpFields();
  bool FindUnit(const WCHAR *unit, int length, UNIT *out);
  // The units book's answer for a unit: looked up once per run, connection and tolerance.
  bool LookUpUnit(const std::u16string &unit, UNIT *out);
  void ForgetUnits();
  // The units record set's IPreparePack, else that of its source opened again; null without.
  IPreparePack *UnitsPack();
  void FillPage();
  void ReadPage();
  void ChooseDatabase();

  DWORD options = 0;
  int diffUnits = 1;
  CLSID source{};
  std::u16string command;
  // The password typed into the open command stays in memory only.
  std::u16string fields[kFieldCount];
  double tolerance = 0.0;
  IExchangeData *exchange = nullptr;
  IRecordSetQV *records = nullptr;
  int fieldIndex[kFieldCount] = {-1, -1, -1, -1, -1, -1};
  std::vector<CLSID> pageSources;
  std::deque<std::u16string> units;  // the base unit names of the results handed out
  struct KNOWN_UNIT {
    bool found = false;
    UNIT unit;
  };
  // The units looked up since the run began or the book was opened, for the tolerance
  // they were read with.
  // Looked up by the text's characters in place: no key is made but for a unit not asked before.
  struct UNIT_HASH {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
  };
  std::unordered_map<std::u16string, KNOWN_UNIT, UNIT_HASH, std::equal_to<>> known;
  const std::pair<const std::u16string, KNOWN_UNIT> *lastKnown = nullptr;  // in known
  // The units asked lately, in front of the map (in known): a slot chosen by the length and
  // the first and last characters holds the last unit asked that fell on it.
  static constexpr size_t kRecentUnits = 256;
  const std::pair<const std::u16string, KNOWN_UNIT> *recentUnits[kRecentUnits] = {};
  double knownTolerance = 0.0;
};
