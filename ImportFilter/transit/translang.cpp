// The language table of Transit extensions and the partner search beside a file.
#include "translang.h"

#include <algorithm>
#include <win32/file.h>

namespace transit {

namespace {
// Sorted by extension; four rows share a language with another row in the language list,
// but each names its own language here.
constexpr LANGITEM kLanguages[] = {
    {u"AFK", 1078}, {u"ARA", 1025}, {u"ARB", 12289}, {u"ARE", 3073}, {u"ARG", 5121}, {u"ARH", 15361},
    {u"ARI", 2049}, {u"ARJ", 11265}, {u"ARK", 13313}, {u"ARL", 4097}, {u"ARM", 6145}, {u"ARO", 8193},
    {u"ARQ", 16385}, {u"ARS", 10241}, {u"ART", 7169}, {u"ARU", 14337}, {u"ARY", 9217}, {u"AZC", 2092},
    {u"AZE", 1068}, {u"BEL", 1059}, {u"BGR", 1026}, {u"BOS", 5146}, {u"CAT", 1027}, {u"CHS", 2052}, {u"CHT", 1028},
    {u"CSY", 1029}, {u"DAN", 1030}, {u"DEA", 3079}, {u"DEC", 5127}, {u"DEL", 4103}, {u"DES", 2055}, {u"DEU", 1031},
    {u"EDO", 1126}, {u"EFI", 1129}, {u"ELL", 1032}, {u"ENA", 3081}, {u"ENB", 9225}, {u"ENC", 4105}, {u"END", 16393},
    {u"ENG", 2057}, {u"ENH", 15369}, {u"ENI", 6153}, {u"ENJ", 8201}, {u"ENL", 10249}, {u"ENM", 17417},
    {u"ENN", 14345}, {u"ENO", 19465}, {u"ENP", 13321}, {u"ENS", 7177}, {u"ENT", 11273}, {u"ENU", 1033},
    {u"ENW", 12297}, {u"ENZ", 5129}, {u"ESA", 6154}, {u"ESB", 16394}, {u"ESC", 5130}, {u"ESD", 7178},
    {u"ESE", 17418}, {u"ESF", 12298}, {u"ESG", 4106}, {u"ESH", 18442}, {u"ESI", 19466}, {u"ESL", 13322},
    {u"ESM", 2058}, {u"ESO", 9226}, {u"ESP", 1034}, {u"ESR", 10250}, {u"ESS", 11274}, {u"ESU", 20490},
    {u"ESV", 8202}, {u"ESY", 14346}, {u"ESZ", 15370}, {u"ETI", 1061}, {u"EUQ", 1069}, {u"FAR", 1065},
    {u"FIN", 1035}, {u"FOS", 1080}, {u"FRA", 1036}, {u"FRB", 2060}, {u"FRC", 3084}, {u"FRE", 10252}, {u"FRG", 9228},
    {u"FRH", 15372}, {u"FRI", 13324}, {u"FRL", 5132}, {u"FRM", 6156}, {u"FRO", 11276}, {u"FRR", 14348},
    {u"FRS", 4108}, {u"FRU", 8204}, {u"FRV", 12300}, {u"FRW", 7180}, {u"FRY", 1122}, {u"FUB", 1127}, {u"GAE", 2108},
    {u"GAL", 1110}, {u"GDH", 1084}, {u"GRC", 31752}, {u"HAU", 1128}, {u"HAW", 1141}, {u"HEB", 1037}, {u"HRB", 4122},
    {u"HRV", 1050}, {u"HUN", 1038}, {u"IBO", 1136}, {u"IND", 1057}, {u"ISL", 1039}, {u"ITA", 1040}, {u"ITS", 2064},
    {u"JII", 1085}, {u"JPN", 1041}, {u"KAZ", 1087}, {u"KIR", 1088}, {u"KOR", 1042}, {u"LAT", 1142}, {u"LTH", 1063},
    {u"LVI", 1062}, {u"MKD", 1071}, {u"MNG", 1104}, {u"MSB", 2110}, {u"MSL", 1086}, {u"NBL", 1262}, {u"NDE", 2286},
    {u"NLB", 2067}, {u"NLD", 1043}, {u"NLS", 31763}, {u"NON", 2068}, {u"NOR", 1044}, {u"NSO", 2096}, {u"ORO", 1138},
    {u"PLK", 1045}, {u"PTB", 1046}, {u"PTG", 2070}, {u"RMS", 1047}, {u"ROM", 1048}, {u"ROV", 2072}, {u"RUM", 2073},
    {u"RUS", 1049}, {u"SKY", 1051}, {u"SLV", 1060}, {u"SML", 1143}, {u"SQI", 1052}, {u"SRB", 3098}, {u"SRC", 7194},
    {u"SRH", 6170}, {u"SRL", 2074}, {u"SSW", 1261}, {u"SVE", 1053}, {u"SWK", 1089}, {u"SXT", 1072}, {u"SZI", 1083},
    {u"THA", 1054}, {u"TKM", 1090}, {u"TNA", 1074}, {u"TRK", 1055}, {u"TSG", 1073}, {u"UKR", 1058}, {u"URD", 1056},
    {u"URI", 2080}, {u"UZB", 1091}, {u"UZC", 2115}, {u"VEN", 1075}, {u"VIT", 1066}, {u"WEL", 1106}, {u"XHS", 1076},
    {u"YBA", 1130}, {u"ZHH", 3076}, {u"ZHI", 4100}, {u"ZHM", 5124}, {u"ZUL", 1077},
};
constexpr ULONG kLanguageCount = sizeof(kLanguages) / sizeof(kLanguages[0]);
// The build stops when the row count differs from 170, so adding or removing a row means changing
// this number too. The order of the rows is not checked here, yet FindExtension depends on it.
static_assert(kLanguageCount == 170);

// Folds A to Z alone, by adding 32 ('E', 69, becomes 'e', 101); other characters compare by their
// code unit.
WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; }

// <0, 0, >0 as the case-folded texts compare.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const WCHAR x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // When the shared part is equal the shorter text sorts first: "EN" comes before "ENA".
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool IsSeparator(WCHAR c) { return c == u'/' || c == u'\\'; }
}  // namespace

// The pointer leads to the static table, so the caller has nothing to free; count may be null.
const LANGITEM *TransitLanguageTable(ULONG *count) {
  if (count) *count = kLanguageCount;
  return kLanguages;
}

const LANGITEM *FindExtension(std::u16string_view extension) {
  // Rows before low sort below the extension and rows from high on do not, so low ends at the
  // first row that is not below it. The first probe is row 85.
  ULONG low = 0, high = kLanguageCount;
  while (low < high) {
    const ULONG mid = (low + high) / 2;
    if (CompareNoCase(kLanguages[mid].extension, extension) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  // An extension that sorts after ZUL leaves low at 170, one past the last row, so the bound is
  // tested before the row is read.
  if (low < kLanguageCount && CompareNoCase(kLanguages[low].extension, extension) == 0) return &kLanguages[low];
  return nullptr;
}

size_t LastDot(std::u16string_view path) { return path.rfind(u'.'); }

LCID LanguageOfPath(const WCHAR *path) {
  if (!path) return 0;
  std::u16string_view whole(path);
  const size_t dot = LastDot(whole);
  // A closing dot, as in "job.", has no extension behind it and gives 0 as well.
  if (dot == std::u16string_view::npos || dot + 1 >= whole.size()) return 0;
  const LANGITEM *row = FindExtension(whole.substr(dot + 1));
  return row ? row->lcid : 0;
}

const WCHAR *ExtensionOfLanguage(LCID lcid) {
  // The table is ordered by extension and not by LCID, so this search goes row by row.
  for (const LANGITEM &row : kLanguages)
    if (row.lcid == lcid) return row.extension;
  return nullptr;
}

bool IsExistingFile(const std::u16string &path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string MakePartnerPath(std::u16string_view path, size_t dot, std::u16string_view extension) {
  if (dot == std::u16string_view::npos || dot >= path.size()) return {};
  // The dot is kept, so the extension is passed without one: for "a\x.DEU" dot is 3, and "ENG"
  // gives "a\x.ENG".
  std::u16string partner(path.substr(0, dot + 1));
  partner += extension;
  return IsExistingFile(partner) ? partner : std::u16string();
}

std::vector<std::u16string> ListSameBaseName(std::u16string_view path, size_t dot) {
  std::vector<std::u16string> found;
  if (dot == std::u16string_view::npos) return found;
  size_t nameStart = 0;
  // Leaves nameStart behind the last separator before the dot. For "d\job.ENG" dot is 5 and
  // nameStart 2, so the folder is "d\" and the prefix "job.".
  for (size_t i = 0; i < dot; ++i)
    if (IsSeparator(path[i])) nameStart = i + 1;
  const std::u16string folder(path.substr(0, nameStart));
  // The base name and its dot, compared as text: wildcard characters in it stand for themselves.
  const std::u16string_view prefix = path.substr(nameStart, dot + 1 - nameStart);
  WIN32_FIND_DATAW data{};
  // For a path without a folder the pattern is "*" alone, which lists the current directory; the
  // names found then carry no folder either.
  HANDLE find = FindFirstFileW((folder + u"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::u16string_view name(data.cFileName);
    // The name must be longer than the prefix, so a file called just "job." is left out. The
    // length test also comes first so that the prefix comparison has enough characters.
    if (name.size() <= prefix.size() || CompareNoCase(name.substr(0, prefix.size()), prefix) != 0) continue;
    found.push_back(folder + std::u16string(name));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  // Folder listings come in no fixed order; name order makes the n-th partner stable.
  std::sort(found.begin(), found.end());
  return found;
}

std::u16string FindPartnerByName(std::u16string_view path, size_t dot, ULONG index) {
  // dot is the position of a '.' in the path or npos. For npos the sum wraps to 0 and own is the
  // whole path, but the list is then empty and so is the result.
  const std::u16string_view own = path.substr(dot + 1);
  ULONG seen = 0;
  for (const std::u16string &candidate : ListSameBaseName(path, dot)) {
    const size_t candidateDot = LastDot(candidate);
    const std::u16string_view extension =
        candidateDot == std::u16string::npos ? std::u16string_view() : std::u16string_view(candidate).substr(candidateDot + 1);
    // The list holds the path's own file too; this test drops it.
    if (extension == own) continue;
    // index counts from 0 over the files that were not skipped. Beside job.ENG, with job.DEU and
    // job.FRA present, 0 gives job.DEU, 1 gives job.FRA and 2 gives an empty string.
    if (seen++ == index) return candidate;
  }
  return {};
}

std::u16string BuildFileFilter(LCID source, LCID target, std::u16string_view title) {
  std::vector<LANGITEM> list;
  auto insert = [&](const LANGITEM &row) {
    // Inserting at the lower bound keeps the list sorted by LCID and drops an LCID already
    // present, so equal source and target languages yield one entry.
    auto at = std::lower_bound(list.begin(), list.end(), row.lcid,
                               [](const LANGITEM &item, LCID lcid) { return item.lcid < lcid; });
    if (at != list.end() && at->lcid == row.lcid) return;
    list.insert(at, row);
  };
  for (LCID lcid : {source, target}) {
    // An LCID that no row has adds nothing; when neither language adds a row, the filter is just
    // "||".
    if (lcid != 0 && lcid != static_cast<LCID>(-1)) {
      for (const LANGITEM &row : kLanguages)
        if (row.lcid == lcid) {
          insert(row);
          break;
        }
    } else {
      for (const LANGITEM &row : kLanguages) insert(row);
    }
  }
  std::u16string out;
  for (size_t i = 0; i < list.size(); ++i) {
    // Each 30th entry opens a new group named after its first and last extension. With 35 entries
    // the second group starts at 30 and ends at min(59, 34) = 34.
    if (i % 30 == 0) {
      if (i > 0) out += u'|';
      out += title;
      out += u' ';
      out += list[i].extension;
      out += u" - ";
      out += list[std::min(i + 29, list.size() - 1)].extension;
      out += u"|*.";
    } else {
      out += u";*.";
    }
    out += list[i].extension;
  }
  // Closes the last pattern and the whole list. For 1031 and 2057 with the title "Transit" the
  // result is "Transit DEU - ENG|*.DEU;*.ENG||".
  out += u"||";
  return out;
}

}  // namespace transit
