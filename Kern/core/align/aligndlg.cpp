// The alignment dialog: choice of the two documents and languages, the aligner's argument
// vector, its launch and the watch over its process.
#include "align/aligndlg.h"

#include <cstring>
#include <interfaces/language.h>
#include <win32/win32.h>
#include "streams/textfile.h"
#include "coretexts.h"
#include "dialogs/filedialog.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "objects/cmdline.h"
#include "objects/strings.h"
#include "objects/unk.h"
#include "project/heap.h"
#include "windows/proppage.h"

namespace {

constexpr long long kGuessLimit = 65536;
// ProfileFolder allocates one character more than this, so a terminator fits even when the path
// fills the whole room.
constexpr ULONG kFolderRoom = 1024;

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// The profile entry's text; false when it is missing or empty.
bool ReadProfileText(IProfileW *profile, const WCHAR *section, const WCHAR *entry, std::u16string &out) {
  if (!profile) return false;
  std::vector<WCHAR> buffer(256);
  for (;;) {
    // GetString overwrites the size, so every round has to set it again.
    ULONG size = static_cast<ULONG>(buffer.size());
    if (FAILED(profile->GetString(section, entry, buffer.data(), &size))) return false;
    // A size equal to the buffer may mean cut-off text, so only a smaller one is accepted: 255 of
    // 256 is taken, 256 leads to another try with 512.
    if (size < buffer.size()) {
      if (size == 0) return false;
      out.assign(buffer.data(), size);
      return true;
    }
    // The doubling ends at 65536 characters; an entry that still fills the buffer then counts as
    // missing, and the caller keeps its default.
    if (buffer.size() >= (1u << 16)) return false;
    buffer.resize(buffer.size() * 2);
  }
}

std::u16string ProfileFolder(IProfileW *profile, const WCHAR *name) {
  if (!profile) return {};
  std::vector<WCHAR> buffer(kFolderRoom + 1, 0);
  ULONG size = kFolderRoom;
  // Only S_OK counts; another success code gives an empty folder, just as a failure does.
  if (profile->GetPath(name, buffer.data(), &size) != S_OK) return {};
  buffer[kFolderRoom] = 0;
  return buffer.data();
}

// The extension of the path's last part, without the dot; either separator ends a folder.
std::u16string Extension(const std::u16string &path) {
  size_t dot = path.find_last_of(u'.');
  size_t separator = path.find_last_of(u"\\/");
  // A dot in a folder name is no extension: in "C:\a.b\file" the last dot is at 4 and the last
  // separator at 6, so the result is empty.
  if (dot == std::u16string::npos || (separator != std::u16string::npos && dot < separator)) return {};
  return path.substr(dot + 1);
}

// The result has no separator at its end; a bare file name gives an empty folder.
std::u16string FolderOf(const std::u16string &path) {
  size_t separator = path.find_last_of(u"\\/");
  return separator == std::u16string::npos ? std::u16string() : path.substr(0, separator);
}

bool FileExists(const std::u16string &path) {
  if (path.empty()) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// On failure *time stays untouched, so a caller may read it only after true. A folder of that name
// counts as a failure.
bool FileWriteTime(const std::u16string &path, FILETIME *time) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  *time = data.ftLastWriteTime;
  return true;
}

// Joins the two halves into one number that can be compared. The cast has to come before the
// shift, as a 32-bit value cannot be shifted by 32.
unsigned long long Ticks(const FILETIME &time) {
  return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::u16string LocaleText(bMultiLangModule &texts, LCID lcid, LCTYPE type) {
  WCHAR buffer[128] = {};
  int n = texts.GetLocaleInfo(lcid, type, buffer, 128, nullptr);
  if (n <= 0) return {};
  buffer[127] = 0;
  return buffer;
}

// The text comes from the core texts by number. When they have none, the fallback is used, and
// only its first {1} is replaced: "exit code {1}." with "3" becomes "exit code 3.". A null
// parameter counts as empty text.
std::u16string FormatText(UINT number, const WCHAR *fallback, const WCHAR *parameter) {
  CPrintParam parameters;
  parameters.AddString(parameter ? parameter : u"");
  const WCHAR *text = CoreTexts().FormatString(number, parameters);
  if (text && *text) return text;
  std::u16string out = fallback;
  size_t at = out.find(u"{1}");
  if (at != std::u16string::npos) out.replace(at, 3, parameter ? parameter : u"");
  return out;
}

}  // namespace

// ---- settings and language helpers ----

void AlignerSettings::Read(IProfileW *profile) {
  std::u16string value;
  if (ReadProfileText(profile, kSection, u"Program", value)) program = value;
  if (ReadProfileText(profile, kSection, u"ClassPath", value)) classPath = value;
  if (ReadProfileText(profile, kSection, u"MainClass", value)) mainClass = value;
}

void FillLanguageCombo(HWND combo, LCID lcid, bMultiLangModule &texts) {
  if (!combo) return;
  // Emptied first, so that filling the same box again does not double its entries.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (LCID primary = 1; primary <= 511; ++primary)
    for (LCID sub = 1; sub <= 31; ++sub) {
      // The primary language takes the low ten bits and the sub-language those above: primary 9
      // with sub-language 1 gives 9 + 1024 = 1033, English (United States). Combinations without a
      // language name are skipped below.
      LCID id = primary | (sub << 10);
      std::u16string name = LocaleText(texts, id, LOCALE_SLANGUAGE);
      if (name.empty()) continue;
      LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      if (index < 0) continue;
      // The identifier goes to the index that CB_ADDSTRING returned, as a sorting box may insert
      // the name anywhere.
      SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(id));
    }
  // The smallest identifier in the list is 1025, so an lcid of 0 matches no entry.
  SelectComboByData(combo, static_cast<LPARAM>(lcid));
}

// The result 0 is also what AlignerLanguageCode takes as no language chosen, so a missing
// selection passes through as an empty code.
LPARAM GetComboSelDataSafe(HWND combo) {
  if (!combo || !IsWindow(combo)) return 0;
  LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (index < 0) return 0;
  LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return data == CB_ERR ? 0 : static_cast<LPARAM>(data);
}

std::u16string AlignerLanguageCode(LCID lcid, bMultiLangModule &texts) {
  // 0 is no language chosen, not the user's default locale.
  if (lcid == 0) return {};
  std::u16string language = LocaleText(texts, lcid, LOCALE_SABBREVLANGNAME);
  if (language.empty()) return {};
  std::u16string country = LocaleText(texts, lcid, LOCALE_SABBREVCTRYNAME);
  // substr from position 0 also accepts text shorter than two characters, so short names need no
  // check of their own.
  return language.substr(0, 2) + u"-" + country.substr(0, 2);
}

std::u16string AlignerCharset(const std::u16string &path, LCID lcid, bMultiLangModule &texts) {
  std::u16string extension = Extension(path);
  // The result is the position in the list: 0 for DOC and 1 for DOCX. TXT (2) goes on to the code
  // page below, like an extension that is not in the list.
  int kind = FindListTokenNoCase(extension.c_str(), u"DOC|DOCX|TXT", u'|');
  if (kind == 0 || kind == 1) return u"UTF-8";
  std::u16string codePage = LocaleText(texts, lcid, LOCALE_IDEFAULTANSICODEPAGE);
  WCHAR name[64] = {};
  // The code page arrives as decimal text and is turned into a number to ask for its name. Without
  // a name, the digits themselves are returned.
  if (!codePage.empty() && texts.CodePageInfo(static_cast<DWORD>(WcsToInt(codePage.c_str())), 1, name, 64) > 0) {
    name[63] = 0;
    if (name[0]) return name;
  }
  return codePage;
}

// ---- the dialog ----

MessageMap CDlgAlignment::map_{};
// MessageKey ties a control's identifier to a message. The entries with kCmdUIPlaceholder exchange
// data or set states and get a CmdUI through lParam; the others react to the user, the timer or
// the cursor. The size 18 is also in the class declaration, and both must change together.
MessageMapEntry CDlgAlignment::entries_[18] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(IDOK, WM_COMMAND), &CDlgAlignment::OnOK),
    MapEntry(MessageKey(IDOK, kCmdUIPlaceholder), &CDlgAlignment::UpdateOK),
    MapEntry(MessageKey(kSourceOpen, WM_COMMAND), &CDlgAlignment::OnOpenSource),
    MapEntry(MessageKey(kTargetOpen, WM_COMMAND), &CDlgAlignment::OnOpenTarget),
    MapEntry(MessageKey(kSourceEdit, kCmdUIPlaceholder), &CDlgAlignment::UpdateSourceFile),
    MapEntry(MessageKey(kTargetEdit, kCmdUIPlaceholder), &CDlgAlignment::UpdateTargetFile),
    MapEntry(MessageKey(kSourceEdit, WM_NOTIFY), &CDlgAlignment::OnEditChange),
    MapEntry(MessageKey(kTargetEdit, WM_NOTIFY), &CDlgAlignment::OnEditChange),
    MapEntry(MessageKey(kSourceCombo, kCmdUIPlaceholder), &CDlgAlignment::UpdateSourceLanguage),
    MapEntry(MessageKey(kTargetCombo, kCmdUIPlaceholder), &CDlgAlignment::UpdateTargetLanguage),
    MapEntry(MessageKey(kCreateBatchBox, kCmdUIPlaceholder), &CDlgAlignment::UpdateBatchFile),
    MapEntry(MessageKey(kHideBox, kCmdUIPlaceholder), &CDlgAlignment::UpdateHideWindow),
    MapEntry(MessageKey(kHideBox, WM_COMMAND), &CDlgAlignment::OnHideWindowClicked),
    MapEntry(MessageKey(kDeleteBatchBox, kCmdUIPlaceholder), &CDlgAlignment::UpdateDeleteBatch),
    MapEntry(MessageKey(kPauseBox, kCmdUIPlaceholder), &CDlgAlignment::UpdatePause),
    MapEntry(MessageKey(kTimer, WM_TIMER), &CDlgAlignment::OnTimer),
    MapEntry(WM_SETCURSOR, &CDlgAlignment::OnSetCursor),
};

// The reference taken here is released in the destructor.
CDlgAlignment::CDlgAlignment(IUnknown *owner) : owner(owner) {
  LinkMessageMap(map_, entries_);
  if (owner) {
    owner->AddRef();
    RefreshUserMode(&userMode, owner);
    QueryDrawFrame(owner);
  }
}

CDlgAlignment::~CDlgAlignment() {
  StopWatching();
  if (profile) profile->Release();
  if (owner) owner->Release();
  Reset();
}

void CDlgAlignment::SetProfile(IProfileW *newProfile) {
  // The new profile gets its reference before the old one loses its own, so setting the same
  // profile again cannot destroy it in between.
  if (newProfile) newProfile->AddRef();
  if (profile) profile->Release();
  profile = newProfile;
}

int CDlgAlignment::DoModal(HWND ownerWindow) { return DoCoreDialogModal(*this, *this, kTemplate, ownerWindow); }

void CDlgAlignment::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  LRESULT result = 0;
  // The map comes first; a message it handles never reaches bDlg, and its result is passed on in
  // current.result.
  if (HandleMessage(hwnd, message, *wParam, *lParam, &result)) {
    current.result = result;
    return;
  }
  bDlg::RouteMessage(message, wParam, lParam);
}

void CDlgAlignment::OnInitDialog() {
  bDlg::OnInitDialog();
  documentsFolder.clear();
  alignerFolder.clear();
  if (profile) {
    // The aligner's folder is "Alignment" below this path: "C:\Tools" becomes
    // "C:\Tools/Alignment", and a separator already at the end is not doubled. Without the path
    // the folder stays empty, and Run then starts the aligner in this process's current folder.
    alignerFolder = ProfileFolder(profile, u"External64");
    if (!alignerFolder.empty()) {
      if (!IsSeparator(alignerFolder.back())) alignerFolder += u'/';
      alignerFolder += u"Alignment";
    }
    documentsFolder = ProfileFolder(profile, u"Documents");
  }
  // Back to the defaults first, because Read only replaces what the profile holds; otherwise
  // values from an earlier opening would remain.
  settings = AlignerSettings();
  settings.Read(profile);
  FillLanguageCombo(GetDlgItem(hwnd, kSourceCombo), sourceLcid, CoreTexts());
  FillLanguageCombo(GetDlgItem(hwnd, kTargetCombo), targetLcid, CoreTexts());
  // Must follow the filling of the language boxes, as this write selects their entries.
  UpdateControls(CMDUI_WRITE);
}

void CDlgAlignment::OnNcDestroy() {
  // Before the base class handles the end of the window, since stopping the timer needs hwnd.
  StopWatching();
  bDlg::OnNcDestroy();
}

void CDlgAlignment::UpdateControls(DWORD direction) {
  // Without a window nothing happens, so the fields keep what SetFiles, SetLanguages and SetFlags
  // gave them.
  if (hwnd && IsWindow(hwnd)) UpdateCmdUI(hwnd, direction);
}

// ---- states ----

void CDlgAlignment::UpdateOK(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // OK stays disabled while an aligner runs and until both paths name existing files; folders do
  // not count.
  ui->Enable(!process && FileExists(sourcePath) && FileExists(targetPath) ? 1 : 0);
}

namespace {
void ExchangePath(CmdUI *ui, std::u16string &path) {
  if (ui->flags & CMDUI_WRITE)
    ui->SetText(path.c_str());
  else
    path = ui->GetText();
}
}  // namespace

void CDlgAlignment::UpdateSourceFile(WPARAM *, LPARAM *lParam) {
  ExchangePath(reinterpret_cast<CmdUI *>(*lParam), sourcePath);
}

void CDlgAlignment::UpdateTargetFile(WPARAM *, LPARAM *lParam) {
  ExchangePath(reinterpret_cast<CmdUI *>(*lParam), targetPath);
}

// Writing selects the entry of lcid; reading back a box without a selection sets lcid to 0.
void CDlgAlignment::UpdateLanguage(LPARAM *lParam, LCID &lcid) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (ui->flags & CMDUI_WRITE)
    SelectComboByData(ui->hwnd, static_cast<LPARAM>(lcid));
  else
    lcid = static_cast<LCID>(GetComboSelDataSafe(ui->hwnd));
}

void CDlgAlignment::UpdateSourceLanguage(WPARAM *, LPARAM *lParam) { UpdateLanguage(lParam, sourceLcid); }
void CDlgAlignment::UpdateTargetLanguage(WPARAM *, LPARAM *lParam) { UpdateLanguage(lParam, targetLcid); }

// The box is shown only for the higher user modes, but its bit is exchanged either way. Only this
// bit changes: with flags 6, clearing bit 4 leaves 2 and setting bit 1 gives 7.
void CDlgAlignment::UpdateFlagBox(LPARAM *lParam, DWORD bit) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  ui->Show(IsUserModeAbove1(&userMode));
  if (ui->flags & CMDUI_WRITE) {
    ui->SetCheck((flags & bit) ? 1 : 0);
  } else {
    flags = ui->GetCheck() == BST_CHECKED ? flags | bit : flags & ~bit;
  }
}

void CDlgAlignment::UpdatePause(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  bool hidden = (flags & kHideWindow) != 0;
  // A hidden window excludes the pause: flags 10 (hide 2, pause 8) become 2. This comes before
  // UpdateFlagBox, so a write shows the box unchecked.
  if (hidden) flags &= ~static_cast<DWORD>(kPause);
  UpdateFlagBox(lParam, kPause);
  ui->Enable(hidden ? 0 : 1);
}

// ---- commands ----

void CDlgAlignment::OnEditChange(WPARAM *, LPARAM *lParam) {
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  if (!header || header->code != EN_CHANGE) return;
  // Only reads the controls back; a full write here would put the text back into the field the
  // user is typing in.
  UpdateControls(0);
  // OK follows the paths at once.
  UpdateCommandCmdUI(hwnd, IDOK, CMDUI_WRITE);
}

void CDlgAlignment::OnHideWindowClicked(WPARAM *, LPARAM *) {
  HWND box = GetDlgItem(hwnd, kHideBox);
  if (box) flags = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? flags | kHideWindow : flags & ~kHideWindow;
  // The write runs UpdatePause too, so the pause box follows the new state at once.
  UpdateControls(CMDUI_WRITE);
}

void CDlgAlignment::OpenFile(bool source) {
  // Takes over typed paths and chosen languages first; the write at the end would otherwise
  // replace them with older values.
  UpdateControls(0);
  std::u16string &path = source ? sourcePath : targetPath;
  const std::u16string &other = source ? targetPath : sourcePath;
  LCID &lcid = source ? sourceLcid : targetLcid;
  CFileOpen dialog(owner);
  dialog.SetOwner(hwnd);
  // The file dialog starts at this side's own file if it exists, else in the folder of the other
  // side's file, else in the documents folder.
  if (FileExists(path)) {
    dialog.SetInitialPath(path.c_str());
  } else if (FileExists(other)) {
    std::u16string folder = FolderOf(other);
    dialog.SetInitialFolder(folder.c_str());
  } else if (!documentsFolder.empty()) {
    dialog.SetInitialFolder(documentsFolder.c_str());
  }
  // The parameter extends the list of patterns: in a user mode other than 0 the fallback ends in
  // "*.txt;*.rtf", else in "*.txt".
  std::u16string filter = FormatText(IDS_FILTER, u"Alignment files|*.doc;*.docx;*.txt{1}||",
                                     UserModeLevel(&userMode) != 0 ? u";*.rtf" : u"");
  dialog.SetFilter(filter.c_str());
  if (dialog.DoModal() != 1) return;
  std::u16string chosen = dialog.GetSelectedFile(0);
  if (chosen.empty()) return;
  path = chosen;
  // The file's language replaces the selection only when it can be detected; otherwise the current
  // one comes back.
  lcid = DetectLanguage(path, lcid);
  UpdateControls(CMDUI_WRITE);
}

LCID CDlgAlignment::DetectLanguage(const std::u16string &path, LCID currentLcid) {
  IUnknown *resolver = nullptr;
  void *p = nullptr;
  // The owner's host is asked first, the profile's host only when the owner is missing or gives
  // nothing.
  if (owner && SUCCEEDED(QueryHostDependsInterface(owner, IID_IResolveLanguage, &p)) && p)
    resolver = static_cast<IUnknown *>(p);
  else if (profile && SUCCEEDED(QueryHostDependsInterface(profile, IID_IResolveLanguage, &p)) && p)
    resolver = static_cast<IUnknown *>(p);
  if (!resolver) return currentLcid;
  ITextLanguage *guess = nullptr;
  HRESULT asked = resolver->QueryInterface(IID_ITextLanguage, reinterpret_cast<void **>(&guess));
  // The resolver is needed only for this query, so its reference goes before the result is
  // checked, on success and failure alike.
  resolver->Release();
  if (FAILED(asked) || !guess) return currentLcid;
  LCID result = currentLcid;
  CTextFile file;
  HeapMalloc holder;
  IMalloc *heap = holder.Get();
  if (heap && file.Load(path.c_str(), kGuessLimit)) {
    LCID *lcids = nullptr;
    ULONG count = 0;
    // Of several languages the first one is taken. The list is freed below even if the call failed
    // but left a pointer.
    if (SUCCEEDED(guess->TextToLCID(file.Text(), file.Length(), heap, &lcids, &count)) && count > 0 && lcids)
      result = lcids[0];
    if (lcids) heap->Free(lcids);
  }
  guess->Release();
  return result;
}

std::u16string CDlgAlignment::SourceLanguageCode() const { return AlignerLanguageCode(sourceLcid, CoreTexts()); }
std::u16string CDlgAlignment::TargetLanguageCode() const { return AlignerLanguageCode(targetLcid, CoreTexts()); }
std::u16string CDlgAlignment::SourceCharset() const { return AlignerCharset(sourcePath, sourceLcid, CoreTexts()); }
std::u16string CDlgAlignment::TargetCharset() const { return AlignerCharset(targetPath, targetLcid, CoreTexts()); }

std::vector<std::u16string> CDlgAlignment::BuildArguments() const {
  // Run forms the same name for outputPath, which OutputWritten checks, so both places must change
  // together: "a.doc" gives "a.doc.TMX".
  std::u16string output = sourcePath + u".TMX";
  // The order matters: java takes the options before the main class for itself and hands
  // everything behind it to the aligner. The library path "lib" is relative to the folder the
  // aligner runs in.
  return {u"-cp",
          settings.classPath,
          u"-Djava.library.path=lib",
          u"-Xmx500M",
          settings.mainClass,
          u"-sourcefile",
          sourcePath,
          u"-targetfile",
          targetPath,
          u"-outputfile",
          output,
          u"-sourcelang",
          SourceLanguageCode(),
          u"-targetlang",
          TargetLanguageCode(),
          u"-sourcecharset",
          SourceCharset(),
          u"-targetcharset",
          TargetCharset()};
}

void CDlgAlignment::OnOK(WPARAM *, LPARAM *) {
  if (process) return;
  // Run works on the fields, so they are read from the controls first. The dialog stays open;
  // OnProcessEnded closes it.
  UpdateControls(0);
  Run();
}

void CDlgAlignment::ShowError(const std::u16string &text) {
  if (hwnd) SetDlgItemTextW(hwnd, kErrorText, text.c_str());
}

bool CDlgAlignment::Run() {
  if (process) return false;
  ShowError(u"");
  outputPath = sourcePath + u".TMX";
  // Must be taken before the start, because OutputWritten compares the file with this earlier
  // state.
  outputExisted = FileWriteTime(outputPath, &outputBefore);
  std::u16string program = settings.program.empty() ? std::u16string(AlignerSettings::kDefaultProgram)
                                                    : settings.program;
  std::u16string line = BuildCommandLine(program, BuildArguments());
  // Stays the reported error when BuildCommandLine returns an empty line and nothing is started.
  DWORD error = ERROR_INVALID_NAME;
  if (!line.empty()) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>((flags & kHideWindow) ? SW_HIDE : SW_SHOW);
    PROCESS_INFORMATION info{};
    // The aligner runs in its folder (class path and library path are relative to it);
    // this process's own folder stays as it is.
    const WCHAR *folder = alignerFolder.empty() ? nullptr : alignerFolder.c_str();
    DWORD creation = (flags & kHideWindow) ? CREATE_NO_WINDOW : 0;
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant text.
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, creation, nullptr, folder, &startup,
                       &info)) {
      // The thread handle is not needed. The process handle is kept until StopWatching, and while
      // it is set the aligner counts as running.
      if (info.hThread) CloseHandle(info.hThread);
      process = info.hProcess;
      error = ERROR_SUCCESS;
    } else {
      // Read directly after the failed call, before another call can replace it.
      error = GetLastError();
    }
  }
  if (!process) {
    WCHAR message[256] = {};
    // IGNORE_INSERTS is needed as no arguments are passed for placeholders in the system's text.
    // If the call fails, the message stays empty.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), message, 256, nullptr);
    message[255] = 0;
    ShowError(FormatText(IDS_NOT_STARTED, u"The aligner cannot be started: {1}", message));
    return false;
  }
  // While this is set, OnSetCursor shows the busy cursor over the dialog.
  cursor = LoadCursorW(nullptr, IDC_APPSTARTING);
  if (hwnd) {
    // With process set, this write disables OK. The timer then looks once a second whether the
    // aligner has ended.
    UpdateControls(CMDUI_WRITE);
    SetTimer(hwnd, kTimer, 1000, nullptr);
  }
  return true;
}

void CDlgAlignment::OnTimer(WPARAM *, LPARAM *) {
  // A process handle is signalled when the process ends. Waiting just one millisecond keeps the
  // dialog responsive.
  if (process && WaitForSingleObject(process, 1) == WAIT_OBJECT_0) OnProcessEnded();
}

void CDlgAlignment::OnSetCursor(WPARAM *, LPARAM *) {
  if (cursor) {
    SetCursor(cursor);
    // TRUE tells Windows that the cursor is set, so default processing does not replace it.
    current.result = TRUE;
    return;
  }
  DefaultProcessing();
}

// Called when the process ends, when the window goes and from the destructor. Cursor and handle
// are cleared here, so a later call does not restore the arrow or close the handle again.
void CDlgAlignment::StopWatching() {
  if (hwnd && IsWindow(hwnd)) KillTimer(hwnd, kTimer);
  if (cursor) {
    cursor = nullptr;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  }
  // An aligner still running is left to run; only the handle goes.
  if (process) {
    CloseHandle(process);
    process = nullptr;
  }
}

bool CDlgAlignment::OutputWritten() const {
  FILETIME written{};
  if (!FileWriteTime(outputPath, &written)) return false;
  if (!outputExisted) return true;
  // An existing file must have a strictly later write time; an unchanged time means that the
  // aligner left the old file alone.
  return Ticks(written) > Ticks(outputBefore);
}

void CDlgAlignment::OnProcessEnded() {
  DWORD exitCode = STILL_ACTIVE;
  // The exit code must be read before StopWatching closes the handle. If it cannot be read, -1
  // stands in and the run counts as failed.
  if (!process || !GetExitCodeProcess(process, &exitCode)) exitCode = static_cast<DWORD>(-1);
  StopWatching();
  if (exitCode != 0) {
    WCHAR number[16] = {};
    // Shown as a signed number, so 0xFFFFFFFF appears as -1.
    WcsFormat(number, 16, u"%d", static_cast<int>(exitCode));
    ShowError(FormatText(IDS_EXIT_CODE, u"The aligner ended with exit code {1}.", number));
  } else if (!OutputWritten()) {
    ShowError(FormatText(IDS_NO_OUTPUT, u"The aligner wrote no new output file:\r\n{1}", outputPath.c_str()));
  } else {
    // Reached only with exit code 0 and a newly written file; the controls are not updated any
    // more, as the dialog is ending.
    Close(IDOK);
    return;
  }
  // After a failure process is null again, so this write enables OK for another try if both files
  // still exist.
  UpdateControls(CMDUI_WRITE);
}
