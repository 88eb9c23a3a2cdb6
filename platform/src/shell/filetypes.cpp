// The user's file types reflected into the desktop's folders: texts from the registry are
// escaped for XML and for desktop entries, every file is saved through the one safe save and
// named by us (no text of the registry becomes part of a path), and only files that carry our
// mark are ever replaced or removed.
#include "shell/filetypes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <win32/icon.h>
#include <win32/module.h>
#include <win32/registry.h>
#include <win32/resource.h>
#include <win32/wstring.h>

#include "file/safesave.h"
#include "gdi/icon.h"
#include "kernel/fd.h"
#include "process/cmdline.h"
#include "process/spawn.h"
#include "shell/desktop_entry.h"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

// Turns registry file associations into files of the Linux desktop. ReflectFileTypes drives it
// under one lock: ReadFileTypeKeys collects the keys, PlanReflection turns them into a MIME
// package text and one program per open command, and the loop there writes icons and entries.
// SaveText and RemoveOurs compare with what is on disk and report real changes, which decide
// whether the database tools run. The marks written into the package and the entries are the sole
// memory between runs: the old entries must be read before new ones are written, or stale icons
// could not be found.
constexpr const char *kPackageName = "quorvix.xml";
constexpr const char *kPackageMark = "<!-- The user's file types, written by Quorvix. -->";
constexpr const char *kEntryPrefix = "quorvix-";
constexpr const char *kEntryMark = "X-Quorvix-FileTypes=true";
constexpr const char *kIconFileKey = "X-Quorvix-IconFile=";

// ---- the keys ----

bool ReadText(HKEY key, const WCHAR *subKey, const WCHAR *value, std::u16string &out) {
  // A missing key or a value that is no string gives false; a string value of zero bytes gives
  // true with an empty text. A null `value` reads the key's default value.
  out.clear();
  HKEY opened = nullptr;
  if (RegOpenKeyExW(key, subKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = RegQueryValueExW(opened, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ);
  if (ok && size >= sizeof(WCHAR)) {
    // The registry counts bytes and may or may not include the closing null. "abc" stored with its
    // null is 8 bytes, so 4 characters here, and the cut at the first null below leaves 3.
    std::u16string text(size / sizeof(WCHAR), u'\0');
    ok = RegQueryValueExW(opened, value, nullptr, &type, reinterpret_cast<BYTE *>(text.data()), &size) ==
         ERROR_SUCCESS;
    if (ok) {
      // The second query sets `size` again, so a value that shrank between the two calls leaves no
      // padding beyond its data.
      text.resize(std::min<size_t>(text.size(), size / sizeof(WCHAR)));
      text.resize(std::char_traits<char16_t>::length(text.c_str()));
      out = std::move(text);
    }
  }
  RegCloseKey(opened);
  return ok;
}

bool KeyExists(const std::u16string &name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// ---- texts ----

// Characters XML 1.0 does not allow and that have no place in a name or a comment.
bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF; }

// Each control character becomes one blank instead of vanishing, so words parted by a tab or line
// break stay apart and no text can add a line to an entry.
std::string Clean(const std::u16string &text) {
  std::u16string kept;
  for (char16_t c : text) kept += IsControl(c) ? u' ' : c;
  return ToUtf8(kept);
}

// Going byte by byte is right for UTF-8: the five characters are ASCII, and the bytes of a longer
// sequence are all 0x80 or above.
std::string XmlEscape(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c; break;
    }
  }
  return out;
}

// An extension that globs as itself: no wildcard, bracket, separator or control character.
bool UsableExtension(const std::u16string &extension) {
  if (extension.empty()) return false;
  for (char16_t c : extension)
    if (IsControl(c) || c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'/' || c == u'\\') return false;
  return true;
}

// Capitals are missing because ParentType has lowered them before; '/' is missing because
// ParentType steps over the one slash itself.
bool TokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::string_view("!#$&^_.+-").find(c) != std::string::npos;
}

// A content type in the database's form ("text/xml" is known there as application/xml); empty
// when the text is no type/subtype.
std::string ParentType(const std::u16string &contentType) {
  std::string type;
  for (char16_t c : contentType) {
    // One character outside ASCII refuses the whole text: dropping it would name a different type.
    if (c > 0x7F) return {};
    char a = static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    type += a;
  }
  size_t slash = type.find('/');
  // Refuses a text with no slash, with nothing before or after it, or with a second one.
  if (slash == std::string::npos || slash == 0 || slash + 1 == type.size() || type.find('/', slash + 1) != std::string::npos)
    return {};
  // Parameters fail here too: "text/html; charset=utf-8" is refused for its ';' and blank, and the
  // type is then written without a parent.
  for (size_t i = 0; i < type.size(); ++i)
    if (i != slash && !TokenChar(type[i])) return {};
  if (type == "text/xml") return "application/xml";
  return type;
}

// The entry's name: the program's file name in lower case, letters and digits kept.
std::string EntryId(const std::u16string &program) {
  size_t cut = program.find_last_of(u"/\\");
  std::u16string base = cut == std::u16string::npos ? program : program.substr(cut + 1);
  // Longer than 4, so that a file called just ".exe" keeps its letters and becomes "quorvix-exe".
  if (base.size() > 4) {
    std::u16string tail = base.substr(base.size() - 4);
    for (auto &c : tail) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    if (tail == u".exe") base.resize(base.size() - 4);
  }
  // Other characters become one '-' per run, none at either end: "My Tool (x64).EXE" gives
  // "quorvix-my-tool-x64". The result holds ASCII letters, digits and '-' alone, which is what
  // lets it serve as a file name. Two programs can get the same id; PlanReflection tells them
  // apart.
  std::string id;
  for (char16_t c : base) {
    if (c >= u'A' && c <= u'Z') id += static_cast<char>(c + 32);
    else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) id += static_cast<char>(c);
    else if (!id.empty() && id.back() != '-') id += '-';
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  return kEntryPrefix + (id.empty() ? std::string("program") : id);
}

std::string MimePackage(const std::vector<FileTypeKeys> &types) {
  struct Type {
    std::string comment, parent;
    std::vector<std::string> globs;
  };
  // Keyed by MIME name, since several extensions may share a type, and two type keys may even give
  // one name. The sorted order also keeps the text the same for the same keys, so SaveText can see
  // that nothing changed.
  std::map<std::string, Type> byName;
  for (const FileTypeKeys &t : types) {
    std::string name = MimeTypeOf(t.progId);
    if (name.empty() || !UsableExtension(t.extension)) continue;
    Type &type = byName[name];
    // The first description and the first parent that are not empty win; later keys of the same
    // name add just their globs.
    if (type.comment.empty()) type.comment = Clean(t.description);
    if (type.parent.empty()) type.parent = ParentType(t.contentType);
    type.globs.push_back("*." + ToUtf8(t.extension));
  }
  if (byName.empty()) return {};
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += kPackageMark;
  out += "\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const auto &[name, type] : byName) {
    // The name needs no escape: MimeTypeOf lets through lower-case letters, digits and '-' after
    // its fixed start.
    out += "  <mime-type type=\"" + name + "\">\n";
    if (!type.comment.empty()) out += "    <comment>" + XmlEscape(type.comment) + "</comment>\n";
    // A content type equal to the type's own name would make it a subclass of itself.
    if (!type.parent.empty() && type.parent != name) out += "    <sub-class-of type=\"" + XmlEscape(type.parent) + "\"/>\n";
    for (const std::string &glob : type.globs) out += "    <glob pattern=\"" + XmlEscape(glob) + "\"/>\n";
    out += "  </mime-type>\n";
  }
  out += "</mime-info>\n";
  return out;
}

// ---- the program's own resources ----

std::u16string VersionText(const std::vector<BYTE> &block, const char16_t *field) {
  struct Translation {
    WORD language, codePage;
  };
  Translation *translations = nullptr;
  UINT size = 0;
  std::vector<Translation> tried;
  // The size is in bytes, 4 for each pair of language and code page.
  if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations), &size))
    tried.assign(translations, translations + size / sizeof(Translation));
  // Tried last, for a resource whose translation table is missing or names a block that is not
  // there.
  tried.push_back({0x0409, 1200});
  for (const Translation &t : tried) {
    static const char16_t kHex[] = u"0123456789abcdef";
    std::u16string path = u"\\StringFileInfo\\";
    // Four hex digits each, highest first: language 0x0409 and code page 1200 (0x04B0) give
    // "\StringFileInfo\040904b0\" before the field.
    for (int shift = 12; shift >= 0; shift -= 4) path += kHex[(t.language >> shift) & 15];
    for (int shift = 12; shift >= 0; shift -= 4) path += kHex[(t.codePage >> shift) & 15];
    path += u"\\";
    path += field;
    WCHAR *text = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&text), &length) && text && length > 0)
      return std::u16string(text, std::char_traits<char16_t>::length(text));
  }
  return {};
}

// The name the program's version resource gives it, else its file name.
std::u16string ProgramName(const std::u16string &program) {
  DWORD handle = 0, size = GetFileVersionInfoSizeW(program.c_str(), &handle);
  if (size > 0) {
    std::vector<BYTE> block(size);
    if (GetFileVersionInfoW(program.c_str(), 0, size, block.data())) {
      // An empty or missing description falls through to the product name, and that to the file
      // name with its extension.
      for (const char16_t *field : {u"FileDescription", u"ProductName"}) {
        std::u16string name = VersionText(block, field);
        if (!name.empty()) return name;
      }
    }
  }
  size_t cut = program.find_last_of(u"/\\");
  return cut == std::u16string::npos ? program : program.substr(cut + 1);
}

// Frees the module on every way out of ProgramIcon, after the icon made from it has been
// destroyed.
struct ModuleHolder {
  HMODULE module = nullptr;
  ~ModuleHolder() {
    if (module) FreeLibrary(module);
  }
};

// The program's icon 1 at the largest size it holds, as PNG bytes; `size` the side.
bool ProgramIcon(const std::u16string &program, std::string &png, int &size) {
  // A name without an extension would be looked for as a ".dll": the closing '.' says "this name".
  size_t cut = program.find_last_of(u"/\\");
  // The search starts after the last separator, so a dot in a folder does not count:
  // "/opt/app.d/tool" is bare and is loaded as "/opt/app.d/tool.".
  bool bare = program.find(u'.', cut == std::u16string::npos ? 0 : cut + 1) == std::u16string::npos;
  std::u16string file = bare ? program + u"." : program;
  ModuleHolder data;
  // Mapped as data: the program's resources can be read without running any of its code.
  data.module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!data.module) return false;
  HRSRC group = FindResourceW(data.module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  if (!group) return false;
  DWORD bytes = SizeofResource(data.module, group);
  const BYTE *dir = static_cast<const BYTE *>(LockResource(LoadResource(data.module, group)));
  if (!dir || bytes < 6) return false;
  // The icon directory has a 6-byte head with the count, low byte first, at offset 4; entries of
  // 14 bytes follow, each starting with its width.
  size_t count = dir[4] | (dir[5] << 8);
  size = 0;
  // An entry counts only if it lies wholly inside the resource, whatever the count says. A width
  // byte of 0 means 256, so widths 16, 32 and 0 give 256.
  for (size_t i = 0; i < count && 6 + (i + 1) * 14 <= bytes; ++i) size = std::max(size, dir[6 + i * 14] ? dir[6 + i * 14] : 256);
  if (size == 0) return false;
  HICON icon = static_cast<HICON>(LoadImageW(data.module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
  if (!icon) return false;
  bool ok = gdi::IconPng(icon, png);
  DestroyIcon(icon);
  return ok;
}

// ---- files ----

bool ReadWhole(const std::string &path, std::string &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool MakeFolders(const std::string &path) {
  // Creates each prefix in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the empty
  // prefix before the leading slash, and a folder that exists already is no failure.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    if (mkdir(path.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// ReflectFileTypes runs a database tool after Written alone; NotOurs means that the file there was
// left as it is.
enum class Saved { Unchanged, Written, Failed, NotOurs };

// Saves the text unless the file already holds it; a file without `mark` is not ours to replace.
Saved SaveText(const std::string &folder, const std::string &name, const std::string &text, const char *mark) {
  std::string path = folder + "/" + name, old;
  if (ReadWhole(path, old)) {
    if (old == text) return Saved::Unchanged;
    // A null `mark` skips this test and lets any differing file be replaced; it is used for icons,
    // whose PNG bytes carry no mark.
    if (mark && old.find(mark) == std::string::npos) return Saved::NotOurs;
  }
  if (!MakeFolders(folder)) return Saved::Failed;
  return file::SafeSave(path, text, 0644) ? Saved::Written : Saved::Failed;
}

// A file that carries our mark goes; anything else stays.
bool RemoveOurs(const std::string &path, const char *mark) {
  std::string old;
  if (!ReadWhole(path, old) || old.find(mark) == std::string::npos) return false;
  return unlink(path.c_str()) == 0;
}

// The icon file our entry names (relative to the data home), when it is one we would write.
std::string IconFileOf(const std::string &entryText) {
  // The line break before the key makes it match at the start of a line alone; the 1 added below
  // steps over it.
  size_t at = entryText.find(std::string("\n") + kIconFileKey);
  if (at == std::string::npos) return {};
  at += 1 + std::string_view(kIconFileKey).size();
  std::string file = entryText.substr(at, entryText.find('\n', at) - at);
  // The result is handed to unlink, so an edited entry must not be able to point elsewhere: it has
  // to lie in the icon theme, bear our prefix and contain no "..".
  if (!file.starts_with("icons/hicolor/") || file.find("..") != std::string::npos) return {};
  if (file.find("/apps/" + std::string(kEntryPrefix)) == std::string::npos || !file.ends_with(".png")) return {};
  return file;
}

// Our entries in the applications folder: id → text.
std::map<std::string, std::string> OurEntries(const std::string &applications) {
  std::map<std::string, std::string> found;
  std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(applications.c_str()), closedir);
  if (!dir) return found;
  while (dirent *e = readdir(dir.get())) {
    std::string name = e->d_name;
    if (!name.starts_with(kEntryPrefix) || !name.ends_with(".desktop")) continue;
    std::string text;
    if (ReadWhole(applications + "/" + name, text) && text.find(kEntryMark) != std::string::npos)
      found[name.substr(0, name.size() - 8)] = text;
  }
  return found;
}

// Runs a tool of the desktop's databases by argument vector and waits for it; every failure
// (not installed, did not start, failed) is ignored.
void RunTool(const char *tool, const std::string &folder) {
  auto program = process::FindInPath(tool);
  if (!program) return;
  // The tool's messages are kept out of our own output; the descriptor stays open until the
  // function returns.
  kernel::UniqueFd quiet(open("/dev/null", O_WRONLY | O_CLOEXEC));
  process::SpawnRequest request;
  request.program = *program;
  request.argv = {tool, folder};
  if (quiet.Valid()) request.stdio[1] = request.stdio[2] = quiet.Get();
  pid_t pid = 0;
  if (process::Spawn(request, &pid) != ERROR_SUCCESS) return;
  int status = 0;
  // A signal may interrupt the wait, so it is taken up again; the child is reaped and its exit
  // status is not looked at.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Held for a whole ReflectFileTypes, so that two threads cannot mix their reading, writing and
// removing. It does not hold back other processes.
std::mutex gReflectLock;

}  // namespace

std::vector<FileTypeKeys> ReadFileTypeKeys() {
  std::vector<FileTypeKeys> types;
  for (DWORD index = 0;; ++index) {
    WCHAR name[256];
    // Set again on each pass, because the call overwrites it with the length of the name found.
    DWORD length = 256;
    LSTATUS status = RegEnumKeyExW(HKEY_CLASSES_ROOT, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // no extension is that long
    if (status != ERROR_SUCCESS) break;
    if (name[0] != u'.' || name[1] == 0) continue;
    FileTypeKeys t;
    t.extension.assign(name + 1, length - 1);
    // The empty name is tested by itself: opening an empty subkey opens HKEY_CLASSES_ROOT and
    // would pass as an existing type.
    if (!ReadText(HKEY_CLASSES_ROOT, name, nullptr, t.progId) || t.progId.empty() || !KeyExists(t.progId)) continue;
    // These three may be missing and then stay empty. A type without an open command still gets
    // into the MIME package but yields no program.
    ReadText(HKEY_CLASSES_ROOT, name, u"Content Type", t.contentType);
    ReadText(HKEY_CLASSES_ROOT, t.progId.c_str(), nullptr, t.description);
    ReadText(HKEY_CLASSES_ROOT, (t.progId + u"\\shell\\open\\command").c_str(), nullptr, t.openCommand);
    types.push_back(std::move(t));
  }
  return types;
}

// A run of separators gives one '-', and none stays at the ends: "My  App.Doc_" gives
// "application/x-my-app-doc". The mapping is not reversible, as "My.App" and "my app" give the
// same name.
std::string MimeTypeOf(const std::u16string &progId) {
  std::string name;
  for (char16_t c : progId) {
    if (c >= u'A' && c <= u'Z') name += static_cast<char>(c + 32);
    else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) name += static_cast<char>(c);
    else if ((c == u'.' || c == u'_' || c == u' ' || c == u'-') && !name.empty() && name.back() != '-') name += '-';
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name.empty() ? std::string() : "application/x-" + name;
}

Reflection PlanReflection(const std::vector<FileTypeKeys> &types) {
  Reflection plan;
  plan.package = MimePackage(types);
  std::map<std::u16string, DesktopProgram> byProgram;
  for (const FileTypeKeys &t : types) {
    std::string mime = MimeTypeOf(t.progId);
    if (mime.empty() || !UsableExtension(t.extension) || t.openCommand.empty()) continue;
    // Every part by the run-time's rules, so that a quote in the program's path can be escaped.
    std::vector<std::u16string> words = process::SplitCommandLine(t.openCommand, false);
    if (words.empty() || words[0].empty()) continue;
    // Programs are told apart by the exact text of the path, so two spellings of one path make two
    // entries.
    DesktopProgram &p = byProgram[words[0]];  // one entry per program: the first command's arguments
    if (p.program.empty()) {
      p.program = words[0];
      p.arguments.assign(words.begin() + 1, words.end());
    }
    // Several extensions of one type would otherwise list it more than once.
    if (std::find(p.mimeTypes.begin(), p.mimeTypes.end(), mime) == p.mimeTypes.end()) p.mimeTypes.push_back(mime);
  }
  std::set<std::string> taken;
  for (auto &[path, p] : byProgram) {
    std::string id = EntryId(p.program), unique = id;
    // "C:\A\tool.exe" and "C:\B\tool.exe" become "quorvix-tool" and "quorvix-tool-2". The numbers
    // follow the sorted paths, not the order of the keys, so the same programs keep their ids from
    // run to run.
    for (int n = 2; taken.count(unique); ++n) unique = id + "-" + std::to_string(n);
    taken.insert(unique);
    p.id = unique;
    plan.programs.push_back(std::move(p));
  }
  return plan;
}

std::string ExecLine(const std::u16string &program, const std::vector<std::u16string> &arguments) {
  std::string exec = ExecArgument(Clean(program));
  // Only a whole word "%1" or "%L" becomes the field code, and it goes in bare because a field
  // code must not stand inside a quoted argument. The escaping of the whole value has to come
  // last, over the quotes already set.
  for (const std::u16string &arg : arguments) exec += " " + (arg == u"%1" || arg == u"%L" ? "%f" : ExecArgument(Clean(arg)));
  return EscapeValue(exec);
}

std::string DesktopEntryText(const DesktopProgram &program, const std::u16string &name, const std::string &iconName,
                             const std::string &iconFile) {
  std::string out = "[Desktop Entry]\nType=Application\n";
  out += "Name=" + EscapeValue(Clean(name)) + "\n";
  out += "Exec=" + ExecLine(program.program, program.arguments) + "\n";
  if (!iconName.empty()) out += "Icon=" + iconName + "\n";
  out += "MimeType=";
  for (const std::string &type : program.mimeTypes) out += type + ";";
  out += "\nCategories=Office;\nStartupWMClass=Quorvix\n";
  // Without this line the next run would take the entry for somebody else's and neither update nor
  // remove it.
  out += std::string(kEntryMark) + "\n";
  // Read back by IconFileOf in a later run to find the icon to delete. It needs the line break
  // that ends the mark line before it.
  if (!iconFile.empty()) out += kIconFileKey + iconFile + "\n";
  return out;
}

std::string ReflectionDataHome() {
  const char *data = std::getenv("XDG_DATA_HOME");
  // A relative $XDG_DATA_HOME counts as not set.
  bool dataSet = data && data[0] == '/';
  if (const char *own = std::getenv("QUORVIX_HOME"); own && *own) {
    // A home of its own (every test has one): the desktop's folders only inside it.
    if (!dataSet || own[0] != '/') return {};
    std::string inside = fs::path(own).lexically_normal().string(), folder = fs::path(data).lexically_normal().string();
    while (inside.size() > 1 && inside.back() == '/') inside.pop_back();
    // The added slash keeps a neighbour out: "/tmp/home2/share" is not inside "/tmp/home". Both
    // paths are normalized first, so that ".." cannot lead out of the home unnoticed.
    return folder.starts_with(inside + "/") ? std::string(data) : std::string();
  }
  if (dataSet) return data;
  const char *home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share";
  return {};
}

void ReflectFileTypes() {
  std::lock_guard lock(gReflectLock);
  std::string home = ReflectionDataHome();
  if (home.empty()) return;
  Reflection plan = PlanReflection(ReadFileTypeKeys());
  std::string packages = home + "/mime/packages", applications = home + "/applications";
  bool mimeChanged = false, entriesChanged = false;

  // Taken before the loop below rewrites the entries, since the old texts hold the names of the
  // old icons.
  std::map<std::string, std::string> before = OurEntries(applications);
  std::set<std::string> keptIcons;
  for (const DesktopProgram &p : plan.programs) {
    std::string png, iconName, iconFile;
    int size = 0;
    if (ProgramIcon(p.program, png, size)) {
      std::string dim = std::to_string(size);
      iconName = p.id;
      iconFile = "icons/hicolor/" + dim + "x" + dim + "/apps/" + p.id + ".png";
      size_t cut = iconFile.rfind('/');
      // When the icon cannot be saved, the entry is written without one rather than naming a file
      // that is not there.
      if (SaveText(home + "/" + iconFile.substr(0, cut), iconFile.substr(cut + 1), png, nullptr) == Saved::Failed)
        iconName.clear(), iconFile.clear();
    }
    if (!iconFile.empty()) keptIcons.insert(iconFile);
    std::string text = DesktopEntryText(p, ProgramName(p.program), iconName, iconFile);
    if (SaveText(applications, p.id + ".desktop", text, kEntryMark) == Saved::Written) entriesChanged = true;
  }
  // Entries and icons of programs no key names any more; icons an entry no longer uses.
  std::set<std::string> planned;
  for (const DesktopProgram &p : plan.programs) planned.insert(p.id);
  for (const auto &[id, text] : before) {
    std::string icon = IconFileOf(text);
    // Done for programs that stay as well: if an icon grows from 32 to 256, the new file lies in
    // "256x256" and the old one in "32x32" goes.
    if (!icon.empty() && !keptIcons.count(icon)) unlink((home + "/" + icon).c_str());
    if (!planned.count(id) && RemoveOurs(applications + "/" + id + ".desktop", kEntryMark)) entriesChanged = true;
  }

  if (!plan.package.empty()) {
    mimeChanged = SaveText(packages, kPackageName, plan.package, kPackageMark) == Saved::Written;
  } else {
    mimeChanged = RemoveOurs(packages + "/" + kPackageName, kPackageMark);
  }
  // The tool is given the folder above "packages", and runs only after the package was written or
  // removed.
  if (mimeChanged) RunTool("update-mime-database", home + "/mime");
  if (entriesChanged) RunTool("update-desktop-database", applications);
}

}  // namespace qv::shell
