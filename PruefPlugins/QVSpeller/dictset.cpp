// Additional dictionaries, the dictionary of a side, and word cutting.
#include "dictset.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <new>
#include <win32/file.h>
#include <win32/path.h>
#include <win32/nls.h>
#include <win32/user.h>
#include <win32/wstring.h>
#include "dialogs/filedialog.h"
#include "encoding.h"
#include "lang/langextra.h"
#include "objects/alloc.h"
#include "objects/strings.h"
#include "objects/words.h"
#include "settings/xmlprops.h"
#include "settings/xmlwalk.h"
#include "settings/settingstext.h"
#include "pluginshell/settingsstring.h"
#include "texts.h"
#include "windows/cmdui.h"

namespace {
// The system's hunspell folders: hunspell/ in the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share) and in every data folder of $XDG_DATA_DIRS (else /usr/local/share and
// /usr/share), then /usr/share/hunspell.
std::vector<std::u16string> SystemDictionaryFolders() {
  // The order of this list is the search order: the user's folder comes first, so a dictionary
  // there wins over one of the system. With neither variable set, the user's folder is simply left
  // out.
  std::vector<std::string> data;
  const char *dataHome = std::getenv("XDG_DATA_HOME");
  const char *home = std::getenv("HOME");
  if (dataHome && *dataHome)
    data.push_back(dataHome);
  else if (home && *home)
    data.push_back(std::string(home) + "/.local/share");
  const char *dirs = std::getenv("XDG_DATA_DIRS");
  const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  // Empty parts are skipped: "/a::/b" gives "/a" (0 to 2), nothing at 3, then "/b" (4 to 6); start
  // then becomes 7, past the size of 6, and the loop ends.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) data.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::u16string> folders;
  // A folder already listed keeps its earlier place, so the fixed folder added last changes
  // nothing when the data folders have named it already.
  auto add = [&](const std::string &folder) {
    std::u16string wide = qv::FromUtf8(folder);
    for (const std::u16string &known : folders)
      if (known == wide) return;
    folders.push_back(wide);
  };
  // back() needs a non-empty string, which holds because the code above pushes no empty folder.
  for (const std::string &folder : data) add(folder + (folder.back() == '/' ? "" : "/") + "hunspell");
  add("/usr/share/hunspell");
  return folders;
}
}  // namespace

// ---- CDictList ----

void CDictList::Clear() {
  keys.clear();
  texts.clear();
}

// Either output may be null when the caller wants only the other; beyond the count neither is
// written.
int CDictList::GetAt(UINT index, DWORD *key, std::u16string *text) const {
  if (index >= keys.size()) return 0;
  if (key) *key = keys[index];
  if (text) *text = texts[index];
  return 1;
}

// keys and texts are parallel: entry i is keys[i] with texts[i], so whatever changes one must
// change the other at the same place.
void CDictList::Append(DWORD key, const std::u16string &text) {
  keys.push_back(key);
  texts.push_back(text);
}

// FindKey answers the count for a missing key, which is why the index is compared with the size.
// With duplicate keys only the first entry gets the new text.
void CDictList::SetForKey(DWORD key, const std::u16string &text) {
  UINT at = FindKey(key);
  if (at < keys.size())
    texts[at] = text;
  else
    Append(key, text);
}

// Entries behind the removed one move down by one, so indices kept elsewhere, such as the numbers
// in a list box filled by FillAdditionals, are stale until it is filled again.
int CDictList::RemoveAt(UINT index) {
  if (index >= keys.size()) return 0;
  keys.erase(keys.begin() + index);
  texts.erase(texts.begin() + index);
  return 1;
}

UINT CDictList::FindKey(DWORD key) const {
  for (UINT i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return i;
  return static_cast<UINT>(keys.size());
}

// The node is emptied before anything is written, so saving twice does not double the entries. If
// an element cannot be created, the old entries are already gone and only those written so far
// remain.
HRESULT CDictList::Save(IQVXmlDocument *document, IQVXmlNode *node) const {
  if (!document || !node) return E_POINTER;
  INode *removed = nullptr;
  if (SUCCEEDED(node->RemoveChildren(&removed)) && removed) removed->Release();
  // The node's own text would be read back as one more entry on every load.
  node->SetText(u"", 0);
  for (UINT i = 0; i < keys.size(); ++i) {
    IQVXmlNode *child = nullptr;
    if (FAILED(document->CreateElement(u"dict", node, &child)) || !child) return E_FAIL;
    WCHAR key[16] = {};
    // 0x407 becomes "0407". Key 0 becomes "0000", which the load reads as no key and appends with
    // key 0 again, so such entries survive the round trip.
    WcsFormat(key, 16, u"%04X", static_cast<unsigned>(keys[i]));
    child->SetAttribute(u"lang", key, -1);
    child->SetText(texts[i].c_str(), static_cast<int>(texts[i].size()));
    child->Release();
  }
  return S_OK;
}

namespace {
// The visitor of one load: every element with its text into the list.
class iWalkDictNodes final : public iXMLWalk {
 public:
  explicit iWalkDictNodes(CDictList &list) : list(list) {}
  ~iWalkDictNodes() override { heap->Release(); }

 protected:
  // A "dict" with a usable "lang" is finished here, even when its text is empty. One without falls
  // through and is treated like any other element, so its text is appended with key 0.
  HRESULT EnterElement(IQVXmlNode *node) override {
    ULONG size = 1024;
    name[0] = 0;
    if (FAILED(node->GetName(name, &size))) return 0;
    // The name is used below without its length, so it must end in a zero even if it filled the
    // buffer.
    name[1023] = 0;
    std::u16string text = Read(node, nullptr);
    if (SameText(name, u"dict")) {
      std::u16string lang = Read(node, u"lang");
      DWORD key = HexKey(lang);
      if (key) {
        if (!text.empty()) list.SetForKey(key, text);
        return 0;
      }
    }
    // Nodes with these names carry markup or raw character data and not a path of their own, so
    // their text makes no entry.
    if (!text.empty() && name[0] != u'!' && !SameText(name, u"$Raw") && !SameText(name, u"CDATA"))
      list.Append(0, text);
    return 0;
  }
  HRESULT LeaveElement(IQVXmlNode *) override { return S_OK; }

 private:
  // The element's text (attribute null) or the attribute's value; empty when missing.
  std::u16string Read(IQVXmlNode *node, const WCHAR *attribute) {
    WCHAR *value = nullptr;
    ULONG length = 0;
    HRESULT hr = attribute ? node->GetAttribute(attribute, heap, &value, &length) : node->GetText(heap, &value, &length);
    std::u16string out;
    if (SUCCEEDED(hr) && value) out.assign(value, length);
    // Freed whenever a pointer came back, also after a failed call; the text has been copied by
    // then.
    if (value) heap->Free(value);
    return out;
  }
  // Zero stands for "no key": an empty text, more than eight digits or a character that is no
  // hexadecimal digit gives the same result as a written zero. "0407" runs through 0, 4, 0x40 and
  // 0x407; eight digits just fill a DWORD, so nothing overflows.
  static DWORD HexKey(const std::u16string &text) {
    if (text.empty() || text.size() > 8) return 0;
    DWORD key = 0;
    for (WCHAR c : text) {
      int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (digit < 0) return 0;
      key = key * 16 + static_cast<DWORD>(digit);
    }
    return key;
  }

  CDictList &list;
  iMallocHeap *heap = new iMallocHeap();
  WCHAR name[1024];
};
}  // namespace

// The list is cleared even without a node, so a load does not leave old entries behind. The walker
// refers to the caller's list directly and is meant to live for this one walk only.
void LoadDictList(CDictList &list, IQVXmlNode *node) {
  list.Clear();
  if (!node) return;
  auto *walker = new iWalkDictNodes(list);
  node->Walk(walker);
  walker->Release();
}

// "/usr/share/hunspell/de_DE.dic" becomes "hunspell : de_DE": only the last folder is shown and
// only the last extension is cut. A bare "my.dic" becomes "my", and a path ending in a slash is
// returned whole.
std::u16string FormatDictionaryLabel(const std::u16string &path) {
  size_t slash = path.find_last_of(u"\\/");
  std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
  if (file.empty()) return path;
  size_t dot = file.rfind(u'.');
  std::u16string name = dot == std::u16string::npos ? file : file.substr(0, dot);
  if (slash == std::u16string::npos) return name;
  std::u16string folder = path.substr(0, slash);
  size_t before = folder.find_last_of(u"\\/");
  if (before != std::u16string::npos) folder = folder.substr(before + 1);
  return folder + u" : " + name;
}

// ---- CDictLanguage ----

CDictLanguage::~CDictLanguage() {
  // The dictionary and the language object are counted references and are given back here; the
  // context is only pointed to and must outlive its use.
  CloseDictionary();
  if (language) language->Release();
}

// The kept object is let go first, also when the answer is 1, so calling this on a side that is
// off drops its language. Bit 0 of active decides, so Load has to run before.
int CDictLanguage::SetParser(IParseTable *next) {
  if (language) language->Release();
  language = nullptr;
  if (!(active & 1) || !next) return 1;
  language = next;
  language->AddRef();
  return 0;
}

void CDictLanguage::CloseDictionary() {
  if (dictionary) dictionary->Release();
  dictionary = nullptr;
}

// The additional dictionaries and the context stay as they are. The identifier goes back to -1,
// which UpdatePathField takes as no language known yet.
void CDictLanguage::Reset() {
  CloseDictionary();
  if (language) language->Release();
  language = nullptr;
  active = 0;
  lcid = static_cast<LCID>(-1);
  usage = kAutomatic;
  userDictionary.clear();
}

iDictionary *CDictLanguage::Dictionary() const {
  if (dictionary) dictionary->AddRef();
  return dictionary;
}

// The new reference is taken before the old one is released; the other way round, setting the
// dictionary already held could destroy it.
void CDictLanguage::SetDictionary(iDictionary *replacement) {
  if (replacement) replacement->AddRef();
  CloseDictionary();
  dictionary = replacement;
}

// This only looks a path up and changes nothing. The user's own path is returned unchecked, while
// the automatic search returns only files it has found.
std::u16string CDictLanguage::GetDictionaryPath(LCID id) const {
  std::u16string folder = context ? context->DictionaryFolder() : std::u16string();
  switch (usage) {
    case kFromLanguage: {
      if (!language) return {};
      const std::u16string name = LanguageExtraText(language, u"Hunspell.dictionary");
      // Only a file inside the dictionary folder counts.
      return ResolveInsideFolder(folder, name);
    }
    case kAutomatic: {
      WCHAR name[32] = {};
      // The plain name is the identifier in hexadecimal: 0x407 gives "0407.dic".
      WcsFormat(name, 32, u"%04X.dic", static_cast<unsigned>(id));
      auto found = [](const std::u16string &path) {
        return PathFileExistsW(path.c_str()) && !PathIsDirectoryW(path.c_str());
      };
      std::u16string path = JoinFolder(folder, name);
      // The search ends here on a hit, and also when system folders may not be used; the second
      // test only separates the two cases.
      if (found(path) || !context || !context->SearchesSystemFolders()) return found(path) ? path : std::u16string();
      // The system's dictionaries are named by the locale ("de_DE.dic").
      WCHAR locale[LOCALE_NAME_MAX_LENGTH] = {};
      std::u16string localeName;
      // "de-DE" becomes "de_DE.dic". If the system knows no name for the identifier, localeName
      // stays empty and the loop below tries the hexadecimal name alone.
      if (LCIDToLocaleName(id, locale, LOCALE_NAME_MAX_LENGTH, 0) > 0) {
        localeName = locale;
        for (WCHAR &c : localeName)
          if (c == u'-') c = u'_';
        localeName += u".dic";
      }
      // The folder counts before the form of the name: both names are tried in one folder before
      // the next one is looked at.
      for (const std::u16string &system : SystemDictionaryFolders()) {
        for (const std::u16string &file : {std::u16string(name), localeName}) {
          if (file.empty()) continue;
          path = JoinFolder(system, file);
          if (found(path)) return path;
        }
      }
      return {};
    }
    case kUserDefined: return userDictionary;
    default: return {};
  }
}

int CDictLanguage::OpenForLanguage(LCID id) {
  // Only the identifier is compared. After a change of the usage, the user's path or the
  // additional dictionaries, CloseDictionary must come first, or the dictionary already held stays
  // in use; this also keeps one set by SetDictionary.
  if (id == lcid && dictionary) return 1;
  std::u16string path = GetDictionaryPath(id);
  if (path.empty()) return 0;
  CloseDictionary();
  lcid = id;
  dictionary = new (std::nothrow) iDictionary();
  if (!dictionary || !dictionary->Open(path)) return 0;
  // The additional files are opened into the same object after the main one. Their keys are not
  // asked for, and their results are ignored, so a missing extra file does not fail the language.
  for (UINT i = 0; i < additionals.GetCount(); ++i) {
    std::u16string extra;
    additionals.GetAt(i, nullptr, &extra);
    dictionary->Open(extra);
  }
  return 1;
}

void CDictLanguage::Load(CXmlProps &props, IQVXmlDocument *document, IQVXmlNode *node) {
  if (!node) return;
  WCHAR text[32] = {};
  // A missing value gives 0, which leaves the side off. The whole number is kept and not just bit
  // 0, so Save writes back the other bits as well.
  active = ReadSettingString(props, document, node, u"active", text, 32) == S_OK ? static_cast<DWORD>(ParseDecimal(text)) : 0;
  text[0] = 0;
  usage = ReadSettingString(props, document, node, u"usage", text, 32) == S_OK ? static_cast<DWORD>(ParseDecimal(text)) : 0;
  String path;
  ReadSettingText(props, document, node, u"user_dictionary", path, u"");
  userDictionary = path.Text();
  IQVXmlNode *child = FindChildElement(node, nullptr, u"additionals", nullptr, nullptr, nullptr);
  if (child) {
    LoadDictList(additionals, child);
    child->Release();
  } else {
    // Without the element the list must still be emptied, or a second load would keep the entries
    // of the first.
    additionals.Clear();
  }
}

void CDictLanguage::Save(CXmlProps &props, IQVXmlDocument *document, IQVXmlNode *node) {
  if (!node) return;
  WCHAR text[32] = {};
  // Signed, as they are read: a value read from out of range comes back the same.
  WcsFormat(text, 32, u"%d", static_cast<int>(active));
  WriteSettingString(props, document, node, u"active", text);
  WcsFormat(text, 32, u"%d", static_cast<int>(usage));
  WriteSettingString(props, document, node, u"usage", text);
  WriteSettingString(props, document, node, u"user_dictionary", userDictionary.c_str());
  IQVXmlNode *child = FindChildElement(node, nullptr, u"additionals", nullptr, nullptr, nullptr);
  // An existing element is reused, so the node does not collect several; CDictList::Save empties
  // it before writing.
  if (!child && document) document->CreateElement(u"additionals", node, &child);
  if (child) {
    additionals.Save(document, child);
    child->Release();
  }
}

bool CDictLanguage::ChooseFile(HWND owner, IUnknown *host, std::u16string &chosen) const {
  CFileOpen dialog(host);
  dialog.SetOwner(owner);
  dialog.SetFilter(SpellText(IDS_DICTIONARY_FILTER));
  dialog.SetDefaultExtension(u"dic");
  dialog.SetTitle(SpellText(IDS_LOAD_DICTIONARY));
  std::u16string folder = context ? context->DictionaryFolder() : std::u16string();
  // The dialog starts in the dictionary folder if that exists; the path of a user dictionary, when
  // there is one, is set after it.
  if (!folder.empty() && PathIsDirectoryW(folder.c_str())) dialog.SetInitialFolder(folder.c_str());
  if (!userDictionary.empty()) dialog.SetInitialPath(userDictionary.c_str());
  if (dialog.DoModal() != 1) return false;
  chosen = dialog.GetSelectedFile(0);
  return !chosen.empty();
}

bool CDictLanguage::AddAdditional(HWND owner, IUnknown *host) {
  std::u16string chosen;
  if (!ChooseFile(owner, host, chosen)) return false;
  // Key 0 marks an entry without a language. Only the list changes: a dictionary already open does
  // not get the new file until it is opened again.
  additionals.Append(0, chosen);
  return true;
}

bool CDictLanguage::BrowseUserDictionary(HWND owner, IUnknown *host) {
  std::u16string chosen;
  if (!ChooseFile(owner, host, chosen)) return false;
  // The usage is not switched here, so the path has an effect only while the usage is
  // kUserDefined.
  userDictionary = chosen;
  return true;
}

void CDictLanguage::FillAdditionals(HWND list) const {
  if (!list) return;
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (UINT i = 0; i < additionals.GetCount(); ++i) {
    std::u16string path;
    additionals.GetAt(i, nullptr, &path);
    std::u16string label = FormatDictionaryLabel(path);
    LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    // The position in the box need not match the list, for example when the box sorts, so each
    // item carries its index plus one: the first entry has 1. RemoveAdditional takes that number
    // minus one.
    if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i + 1));
  }
}

void CDictLanguage::UpdatePathField(CmdUI *ui) const {
  if (!ui || !(ui->flags & CMDUI_WRITE)) return;
  std::u16string shown;
  // The automatic path is looked up anew on each update, and only once a language is known. With
  // kFromLanguage the field stays empty, and only a user's own path leaves it enabled.
  if (usage == kAutomatic && lcid != static_cast<LCID>(-1)) shown = GetDictionaryPath(lcid);
  if (usage == kUserDefined) shown = userDictionary;
  ui->SetText(shown.c_str());
  ui->Enable(usage == kUserDefined);
}

// ---- words ----

UINT CutWords(const WCHAR *text, const DWORD *classes, UINT length, tArr<LENSTR> &words) {
  // The classes run parallel to the text, one for each character, so both must hold length
  // elements.
  if (!text || !classes) return 0;
  UINT count = 0;
  auto add = [&](UINT start, UINT end) {
    // The array grows from 0 to 32, then to 96 and 224 entries. What is stored points into text
    // and classes, so the words are valid only as long as the caller keeps both.
    if (count >= words.Count()) words.SetSize(32 + 2 * count);
    words.Items()[count++] = LENSTR{text + start, end - start, start, end, classes + start};
  };
  // Scripts written without spaces are split further at their dictionary words (the word
  // boundaries are asked once, for the first such run).
  std::vector<BYTE> marks;
  UINT i = 0;
  while (i < length) {
    // Of these three bits only WORD_CHARACTER may be set: 0x4 passes, 0x104 (also a digit) does
    // not.
    if ((classes[i] & (WORD_CHARACTER | WORD_DIGIT | WORD_NOT_A_WORD)) != WORD_CHARACTER) {
      ++i;
      continue;
    }
    UINT start = i++;
    // WORD_BEGINS_NEW ends a run here but is not tested above, so that character starts the next
    // word: classes 0x4, 0x4, 0x40004, 0x4 give the words 0 to 2 and 2 to 4.
    while (i < length &&
           (classes[i] & (WORD_CHARACTER | WORD_DIGIT | WORD_NOT_A_WORD | WORD_BEGINS_NEW)) == WORD_CHARACTER)
      ++i;
    UINT from = start;
    for (UINT k = start + 1; k < i; ++k) {
      // A cut is considered only where at least one neighbour is of such a script, so other runs
      // stay whole and do not ask for the word boundaries.
      if (!IsDictionaryScript(text[k]) && !IsDictionaryScript(text[k - 1])) continue;
      // The marks are made for the whole text and not for the run, so k indexes them directly and
      // later runs can use them too.
      if (marks.empty()) marks = WordMarksOf(text, length);
      if (marks[k] & WORDBREAK_START) {
        add(from, k);
        from = k;
      }
    }
    // The rest after the last cut. It is never empty, because from is at most i - 1: a run of 0 to
    // 6 with starts at 2 and 4 gives 0 to 2, 2 to 4 and 4 to 6.
    add(from, i);
  }
  return count;
}
