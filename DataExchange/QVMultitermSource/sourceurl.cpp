// CSourceURL: the connection text without its password.
#include "sourceurl.h"

void CSourceURL::Read(const WCHAR *text, int length) {
  Parse(text, length);
  password.clear();
  bool withPassword = false;
  for (size_t i = 0; i < PartCount(); ++i) withPassword = withPassword || PartName(i) == u"pwd";
  // Without a "pwd" part the parsed text stands as it is, and the cleared password leaves nothing
  // over from an earlier Read.
  if (!withPassword) return;
  // Built again without the part, the others in their order.
  const bool hadMain = HasMainText();
  // Copied, like the parts below, because the text is parsed anew as empty before they are set
  // again.
  const std::u16string main = GetMainText();
  std::vector<std::pair<std::u16string, std::u16string>> kept;
  for (size_t i = 0; i < PartCount(); ++i) {
    // Each "pwd" part is dropped; of several, the first with a non-empty value becomes the
    // password.
    if (PartName(i) != u"pwd")
      kept.emplace_back(PartName(i), PartValue(i));
    else if (password.empty())
      password = PartValue(i);
  }
  Parse(u"", 0);
  if (hadMain) SetMainText(main.c_str());
  for (const auto &[name, value] : kept) SetValue(name.c_str(), value.c_str());
}

const WCHAR *CSourceURL::Part(const WCHAR *name) const {
  if (name && std::u16string_view(name) == u"pwd") return password.c_str();
  return GetValue(name);
}

int CSourceURL::SetPart(const WCHAR *name, const WCHAR *value) {
  if (!name) return 0;
  if (std::u16string_view(name) == u"pwd") {
    std::u16string next = value ? value : u"";
    // An unchanged password returns 0; a null value counts as empty and so clears a stored one.
    if (next == password) return 0;
    password = next;
    return 1;
  }
  return SetValue(name, value ? value : u"");
}
