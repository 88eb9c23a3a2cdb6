// The language-extension table and the partner search over a file's folder.
#include "langext.h"

#include <algorithm>
#include <vector>
#include <win32/file.h>

namespace {
// Maps three-letter extensions to LCIDs and finds the sibling language files of a document.
// LanguageFromExtension searches this table, FileExtension cuts the extension out of a path, and
// FindPartnerFile uses both to list a folder and pick the n-th sibling. Rows must stay in
// ascending order with upper-case codes, or the binary search misses them.
constexpr NXT_LANGUAGE kLanguages[] = {
    {u"AFK", 1078}, {u"AMH", 0}, {u"ARB", 12289}, {u"ARE", 3073}, {u"ARG", 5121}, {u"ARH", 15361},
    {u"ARI", 2049}, {u"ARJ", 11265}, {u"ARK", 13313}, {u"ARL", 4097}, {u"ARM", 6145}, {u"ARO", 8193},
    {u"ARQ", 16385}, {u"ARS", 10241}, {u"ART", 7169}, {u"ARU", 14337}, {u"ARY", 9217}, {u"AZC", 2092},
    {u"AZE", 1068}, {u"BEL", 1059}, {u"BGR", 1026}, {u"BNG", 1093}, {u"BOS", 5146}, {u"CAT", 1027},
    {u"CHS", 2052}, {u"CHT", 1028}, {u"CSY", 1029}, {u"DAN", 1030}, {u"DEA", 3079}, {u"DEC", 5127},
    {u"DEL", 4103}, {u"DES", 2055}, {u"DEU", 1031}, {u"EDO", 1126}, {u"EFI", 1129}, {u"ELL", 1032},
    {u"EN1", 0}, {u"ENB", 9225}, {u"ENC", 4105}, {u"END", 16393}, {u"ENG", 2057}, {u"ENH", 15369},
    {u"ENI", 6153}, {u"ENJ", 8201}, {u"ENL", 10249}, {u"ENM", 17417}, {u"ENN", 14345}, {u"ENO", 18441},
    {u"ENP", 13321}, {u"ENS", 7177}, {u"ENT", 11273}, {u"ENU", 1033}, {u"ENW", 12297}, {u"ENZ", 5129},
    {u"ESA", 6154}, {u"ESB", 16394}, {u"ESC", 5130}, {u"ESD", 7178}, {u"ESE", 17418}, {u"ESF", 12298},
    {u"ESG", 4106}, {u"ESH", 18442}, {u"ESI", 19466}, {u"ESL", 13322}, {u"ESM", 2058}, {u"ESO", 9226},
    {u"ESP", 1034}, {u"ESR", 10250}, {u"ESS", 11274}, {u"ESU", 20490}, {u"ESV", 8202}, {u"ESY", 14346},
    {u"ESZ", 15370}, {u"ETI", 1061}, {u"EUQ", 1069}, {u"FAR", 1065}, {u"FIN", 1035}, {u"FOS", 1080},
    {u"FR1", 0}, {u"FRA", 1036}, {u"FRB", 2060}, {u"FRC", 3084}, {u"FRE", 10252}, {u"FRG", 9228},
    {u"FRH", 15372}, {u"FRI", 13324}, {u"FRL", 5132}, {u"FRM", 6156}, {u"FRO", 11276}, {u"FRR", 14348},
    {u"FRS", 4108}, {u"FRU", 8204}, {u"FRV", 12300}, {u"FRW", 7180}, {u"FRY", 1122}, {u"FUB", 1127},
    {u"GAE", 2108}, {u"GAL", 1110}, {u"GDH", 1084}, {u"GRC", 31752}, {u"GUA", 0}, {u"GUJ", 1095},
    {u"HAW", 1141}, {u"HEB", 1037}, {u"HIN", 1081}, {u"HRB", 4122}, {u"HRV", 1050}, {u"HUN", 1038},
    {u"IBO", 1136}, {u"IND", 1057}, {u"ISL", 1039}, {u"ITA", 1040}, {u"ITS", 2064}, {u"JII", 1085},
    {u"JPN", 1041}, {u"KAT", 1079}, {u"KAZ", 1087}, {u"KIR", 1088}, {u"KOR", 1042}, {u"LAT", 1142},
    {u"LTH", 1063}, {u"LVI", 1062}, {u"MKD", 1071}, {u"MNG", 1104}, {u"MSB", 2110}, {u"MSL", 1086},
    {u"MTL", 0}, {u"NDE", 2286}, {u"NLB", 2067}, {u"NLD", 1043}, {u"NLS", 31763}, {u"NON", 2068},
    {u"NOR", 1044}, {u"NSO", 2096}, {u"ORO", 1138}, {u"PLK", 1045}, {u"PTB", 1046}, {u"PTG", 2070},
    {u"QUE", 0}, {u"ROM", 1048}, {u"ROV", 2072}, {u"RUM", 2073}, {u"RUS", 1049}, {u"SKY", 1051},
    {u"SLV", 1060}, {u"SML", 1143}, {u"SQI", 1052}, {u"SRB", 3098}, {u"SRC", 7194}, {u"SRH", 6170},
    {u"SRL", 2074}, {u"SSW", 1261}, {u"SVE", 1053}, {u"SWK", 1089}, {u"SXT", 1072}, {u"SZI", 1083},
    {u"TGE", 0}, {u"TGY", 0}, {u"TKM", 1090}, {u"TNA", 1074}, {u"TRK", 1055}, {u"TSG", 1073}, {u"UKR", 1058},
    {u"URD", 1056}, {u"URI", 2080}, {u"UZB", 1091}, {u"UZC", 2115}, {u"VEN", 1075}, {u"VIT", 1066},
    {u"WEL", 0}, {u"YBA", 1130}, {u"ZHH", 3076}, {u"ZHI", 4100}, {u"ZHM", 5124}, {u"ZUL", 1077},
};
constexpr ULONG kLanguageCount = sizeof(kLanguages) / sizeof(kLanguages[0]);
// Adding or removing a row means changing this number too, so a row lost by accident stops the
// build.
static_assert(kLanguageCount == 175);

// Folds only a to z, whatever the locale; other letters must match exactly.
WCHAR Upper(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c; }

bool IsSeparator(WCHAR c) { return c == u'/' || c == u'\\'; }

// Equal without regard to ASCII case.
bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool LessNoCase(const std::u16string &a, const std::u16string &b) {
  // Uses the same folding as SameNoCase, so "a.DEU" sorts before "A.ENG" whatever the case of the
  // prefix.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](WCHAR x, WCHAR y) { return Upper(x) < Upper(y); });
}
}  // namespace

const NXT_LANGUAGE *LanguageExtensionTable(ULONG *count) {
  if (count) *count = kLanguageCount;
  return kLanguages;
}

LCID LanguageFromExtension(const WCHAR *extension, LCID defaultLcid) {
  // The tests run left to right, so a short string stops at its terminator before anything behind
  // it is read. A fourth character, as in "DEUX", also gives the default.
  if (!extension || !extension[0] || !extension[1] || !extension[2] || extension[3]) return defaultLcid;
  const WCHAR key[3] = {Upper(extension[0]), Upper(extension[1]), Upper(extension[2])};
  // Lower-bound search; the first probe is the middle row.
  ULONG low = 0, high = kLanguageCount;
  while (low < high) {
    // Since low < high, mid stays below high and the subtraction cannot wrap: 0 and 175 give row
    // 87. Setting high to mid therefore always shrinks the range.
    ULONG mid = (low + high - 1) / 2;
    // The key has no terminator, so both views need their explicit length of 3.
    if (std::u16string_view(kLanguages[mid].code, 3) < std::u16string_view(key, 3))
      low = mid + 1;
    else
      high = mid;
  }
  // The search stops at the first row not below the key, which may be past the end or hold another
  // code. "deu" finds DEU and gives 1031; "amh" finds a row with LCID 0 and falls through to the
  // default.
  if (low < kLanguageCount && std::u16string_view(kLanguages[low].code, 3) == std::u16string_view(key, 3) &&
      kLanguages[low].lcid != 0)
    return kLanguages[low].lcid;
  return defaultLcid;
}

const WCHAR *FileExtension(const WCHAR *path) {
  if (!path) return nullptr;
  const WCHAR *dot = nullptr;
  for (const WCHAR *p = path; *p; ++p) {
    if (*p == u'.') dot = p;
    // A separator discards a dot found in a folder name: "a.b/c" gives null, "x.tar.gz" gives
    // "gz", and "name." gives an empty string rather than null.
    if (IsSeparator(*p)) dot = nullptr;
  }
  return dot ? dot + 1 : nullptr;
}

HRESULT FindPartnerFile(ULONG n, const WCHAR *path, std::u16string &partner) {
  partner.clear();
  const WCHAR *own = FileExtension(path);
  if (!own) return E_INVALIDARG;
  std::u16string_view whole(path);
  const size_t separator = whole.find_last_of(u"/\\");
  const size_t nameStart = separator == std::u16string_view::npos ? 0 : separator + 1;
  const std::u16string folder(whole.substr(0, nameStart));
  // The prefix keeps its last dot: "d/a.b.DEU" splits into folder "d/", prefix "a.b." and own
  // extension "DEU". Without a separator the folder is empty and the current directory is listed.
  const std::u16string_view prefix = whole.substr(nameStart, static_cast<size_t>(own - path) - nameStart);
  // Every name of the folder is compared with the prefix itself, so wildcard characters
  // in the file name stand for themselves.
  std::vector<std::u16string> found;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((folder + u"*").c_str(), &data);
  // A folder that cannot be listed leaves the list empty, so the caller gets S_FALSE as for a file
  // without partners.
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::u16string_view name(data.cFileName);
      if (name.size() <= prefix.size() || !SameNoCase(name.substr(0, prefix.size()), prefix)) continue;
      std::u16string_view extension = name.substr(prefix.size());
      // A further dot means a longer document name: with prefix "a.", the file "a.b.ENG" is
      // dropped. Comparing with the path's own extension keeps the file from being its own
      // partner.
      if (extension.find(u'.') != std::u16string_view::npos || SameNoCase(extension, own)) continue;
      // With 0 as the default, unknown extensions and table rows without a language look alike,
      // and both are dropped.
      if (LanguageFromExtension(std::u16string(extension).c_str(), 0) == 0) continue;
      found.emplace_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  // Folder listings come in no particular order; name order makes "n-th" stable.
  std::sort(found.begin(), found.end(), LessNoCase);
  if (n >= found.size()) return S_FALSE;
  partner = folder + found[n];
  return S_OK;
}
