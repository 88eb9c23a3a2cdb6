// Helpers of the Transit NXT filter tests: documents from text, files, paths.
#pragma once
#include <filesystem>
#include <string>
#include <interfaces/xmldom.h>

namespace nxttest {

// A document of the XML module loaded from the text with the filter's load options.
IQVXmlDocument *LoadText(const std::string &xml);
// The document written out.
std::string SaveText(IQVXmlDocument *doc);
std::u16string Wide(const std::filesystem::path &path);
std::string ReadFile(const std::filesystem::path &path);
void WriteFile(const std::filesystem::path &path, const std::string &bytes);
// A fresh empty folder of the test home.
std::filesystem::path FreshFolder(const std::string &name);
// The fixtures folder tests/data/nxt.
std::filesystem::path Fixtures();
// A Transit document with the segments given (each the inside of one Seg).
std::string TransitWith(const std::string &segments);

}  // namespace nxttest
