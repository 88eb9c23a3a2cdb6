// The choice of term properties for the term information view (dialog 300) over three
// enumerators: the book's own term fields left out, chosen pairs checked, OK taking the
// checked items and Cancel nothing; an entry's way into the dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <win32/commctrl.h>
#include <win32/user.h>
#include "checktest.h"
#include "datasources.h"
#include "objects/unk.h"
#include "termview.h"
#include "texts.h"

namespace {

// The static's initializer runs once per process, so the module is loaded and bound at the first
// call and later calls do nothing. Both tests call it first, so either one can run alone.
void BindTexts() {
  static bool bound = [] {
    TermTexts().Bind(LoadLibraryW(u"QVTermCheck.dll"));
    return true;
  }();
  (void)bound;
}

// Stands in for a property enumerator over a fixed list of names. The cursor moves only in Reset
// and Next; GetCurrent reads the name under it and leaves it in place.
class CNames final : public bUnk, public IPropertyENUM {
 public:
  explicit CNames(std::vector<std::u16string> n) : names(std::move(n)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IPropertyENUM)) {
      *ppv = static_cast<IPropertyENUM *>(this);
      // The pointer handed out carries its own reference, which the caller has to release.
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reset() override {
    at = 0;
    // An empty list is told by S_FALSE, which is still a success code, so a caller must compare
    // with S_OK before it reads a name.
    return names.empty() ? S_FALSE : S_OK;
  }
  // The cursor moves before the test. With three names the calls give S_OK, S_OK, S_FALSE, and
  // from then on GetCurrent fails until Reset.
  HRESULT Next() override { return ++at < names.size() ? S_OK : S_FALSE; }
  HRESULT GetCurrent(IMalloc *allocator, WCHAR **name, ULONG *length) override {
    if (at >= names.size()) return E_FAIL;
    const std::u16string &n = names[at];
    *name = static_cast<WCHAR *>(allocator->Alloc((n.size() + 1) * sizeof(WCHAR)));
    std::memcpy(*name, n.c_str(), (n.size() + 1) * sizeof(WCHAR));
    *length = static_cast<ULONG>(n.size());
    return S_OK;
  }
  HRESULT GetByName(const WCHAR *, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }

 private:
  std::vector<std::u16string> names;
  size_t at = 0;
};

// A data source's command object: field name texts by value code; its enumerators by
// object 18 to 20; the values set on it recorded.
class CCommand final : public bUnk, public IExchangeDataCommand {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IExchangeDataCommand)) {
      *ppv = static_cast<IExchangeDataCommand *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetValue(DWORD code, const void *, ULONG size) override {
    set.push_back(std::to_string(code) + ":" + std::to_string(size));
    return S_OK;
  }
  // Only code 21 has a text. The copy includes the terminator, 12 bytes for "Usage", but the size
  // handed back counts 10, in bytes and without it.
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override {
    if (code != 21) return E_FAIL;
    const std::u16string name = u"Usage";
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    *size = static_cast<ULONG>(name.size() * sizeof(WCHAR));
    return S_OK;
  }
  HRESULT GetObject(DWORD kind, REFIID riid, void **out) override {
    // Kinds 18, 19 and 20 map to slots 0, 1 and 2. An empty slot fails like an unknown kind, which
    // is the state in the first test, where the slots are not filled.
    if (kind < 18 || kind > 20 || !enumerators[kind - 18]) return E_FAIL;
    return enumerators[kind - 18]->QueryInterface(riid, out);
  }
  HRESULT Execute(DWORD, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
  // Borrowed pointers: nothing here adds or releases a reference, so whoever fills the slots must
  // keep the enumerators alive as long as the command is asked for them.
  IPropertyENUM *enumerators[3] = {};
  std::vector<std::string> set;
};

// Holds the creating reference of the command and the three enumerators and releases it at the end
// of the scope. The tests declare it before the config, so the config is destroyed first, while
// its sources still exist.
struct Sources {
  Sources() {
    common = new CNames({u"Note", u"English"});
    source = new CNames({u"Gender", u"English"});
    // "Gender" also stands in the source list, so a match by name alone would check both entries.
    // "Usage" equals the text the command gives for field 21 and has to drop out.
    target = new CNames({u"Gender", u"German", u"Usage"});
    command = new CCommand;
  }
  ~Sources() {
    command->Release();
    common->Release();
    source->Release();
    target->Release();
  }
  CNames *common, *source, *target;
  CCommand *command;
};

// Turns each choice into "category/name", with " x" added when it is checked, and keeps the order,
// so one comparison covers content, order and check marks.
std::vector<std::string> Shown(const std::vector<CTermViewConfig::CHOICE> &items) {
  std::vector<std::string> out;
  for (const auto &c : items)
    out.push_back(checktest::Narrow(c.category) + "/" + checktest::Narrow(c.name) + (c.checked ? " x" : ""));
  return out;
}

TEST(TermViewChoice, OwnTermFieldsLeftOutAndChosenPairsChecked) {
  BindTexts();
  Sources s;
  CTermViewConfig config;
  config.SetSources(static_cast<IExchangeDataCommand *>(s.command), s.common, s.source, s.target);
  config.SetFieldNames(u"English", u"German");
  config.AddPair(u"Source properties", u"Gender");
  EXPECT_EQ(Shown(config.Choices()),
            (std::vector<std::string>{"Options/Do not remind unused categories", "Common properties/Note",
                                      "Source properties/Gender x", "Target properties/Gender"}))
      << "English and German are the book's term fields, Usage the source's field 21";
  std::vector<CTermViewConfig::CHOICE> items = config.Choices();
  // The indexes follow the list compared above: 0 is the reminder option, 2 the source's Gender
  // and 3 the target's. "Note" at 1 stays unchecked.
  items[0].checked = true;
  items[2].checked = false;
  items[3].checked = true;
  config.TakeChoices(items);
  // The option row ends up as a bit in the options and not as a pair. The single pair left shows
  // that TakeChoices replaces the earlier selection instead of adding to it.
  EXPECT_EQ(config.options & CTermViewConfig::kNoReminder, CTermViewConfig::kNoReminder);
  ASSERT_EQ(config.PairCount(), 1u);
  EXPECT_EQ(checktest::Narrow(config.Category(0)), "Target properties");
  EXPECT_EQ(checktest::Narrow(config.Name(0)), "Gender");
}

// The dialog checks the second property and ends with the button the test asks for.
int g_button = IDOK;
// Keeps later timer ticks from answering the dialog twice. It is cleared before each run, and
// afterwards it proves that the dialog really came up.
bool g_seen = false;
// Run blocks until the dialog ends, so this timer procedure does the user's part from inside its
// message loop. Ticks that come before the dialog is visible return at once, and the next one
// tries again.
void CALLBACK Answer(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = FindWindowW(nullptr, u"Terminology information configuration");
  if (!dialog || !IsWindowVisible(dialog) || g_seen) return;
  g_seen = true;
  HWND tree = GetDlgItem(dialog, 101);
  // The walk goes from the first top-level item to its next sibling and then to that one's first
  // child: past "Options" to "Common properties" and down to "Note".
  HTREEITEM category = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  category = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(category)));
  HTREEITEM note = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(category)));
  TVITEMW item{};
  item.mask = TVIF_STATE;
  item.hItem = note;
  item.stateMask = TVIS_STATEIMAGEMASK;
  // State image 2 is the checked box of a tree view with check boxes, 1 the unchecked one. The
  // mask limits the change to the image, so the item's other state bits stay.
  item.state = INDEXTOSTATEIMAGEMASK(2);
  SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // Posted and not sent, so this procedure returns before the dialog handles its button and
  // closes.
  PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(g_button), 0);
}

TEST(TermViewChoice, DialogOkWritesTheCheckedPairsAndCancelNothing) {
  BindTexts();
  // Each round builds its own sources and config, so the result of one button can't carry over
  // into the other.
  for (int button : {IDCANCEL, IDOK}) {
    Sources s;
    s.command->enumerators[0] = s.common;
    s.command->enumerators[1] = s.source;
    s.command->enumerators[2] = s.target;
    CTermViewConfig config;
    config.SetSources(static_cast<IExchangeDataCommand *>(s.command), s.common, s.source, s.target);
    config.SetFieldNames(u"English", u"German");
    config.AddPair(u"Source properties", u"Gender");
    g_button = button;
    g_seen = false;
    // Without a window the system chooses the timer's id, so the returned value is the one
    // KillTimer needs.
    UINT_PTR timer = SetTimer(nullptr, 0, 30, Answer);
    const HRESULT hr = config.Run(nullptr);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_seen);
    std::vector<std::string> pairs;
    for (UINT i = 0; i < config.PairCount(); ++i)
      pairs.push_back(checktest::Narrow(config.Category(i)) + "/" + checktest::Narrow(config.Name(i)));
    if (button == IDOK) {
      EXPECT_EQ(hr, S_OK);
      // "Gender" was checked beforehand and stays, "Note" was checked in the dialog. The pairs
      // come back in the order of the list, with the common properties first.
      EXPECT_EQ(pairs, (std::vector<std::string>{"Common properties/Note", "Source properties/Gender"}));
    } else {
      // Cancel also returns a success code, so a caller can tell it from OK only by comparing with
      // S_OK.
      EXPECT_EQ(hr, S_FALSE);
      EXPECT_EQ(pairs, (std::vector<std::string>{"Source properties/Gender"}));
    }
  }
}

}  // namespace
