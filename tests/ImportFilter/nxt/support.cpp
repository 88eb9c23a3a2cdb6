// Helpers of the Transit NXT filter tests.
#include "support.h"

#include <fstream>
#include <sstream>
#include <win32/module.h>
#include <win32/oledrag.h>
#include "nxtwalk.h"
#include "objects/module.h"
#include "support/test_env.h"

namespace nxttest {

// Gives the tests XML documents made from strings, and files and folders to run on. LoadText gets
// a document from the XML module and loads it through a memory stream with the filter's own load
// options, and SaveText turns a document back into bytes the same way. The caller owns the
// document that LoadText returns. The file helpers work in binary, so comparisons see the exact
// bytes.
IQVXmlDocument *LoadText(const std::string &xml) {
  HMODULE module = LoadLibraryW(u"QVXmlDom.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IQVXmlDocument *doc = nullptr;
  get(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(&doc));
  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  ULONG written = 0;
  stream->Write(xml.data(), static_cast<ULONG>(xml.size()), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  doc->Load(stream, kNxtLoadOptions);
  stream->Release();
  return doc;
}

std::string SaveText(IQVXmlDocument *doc) {
  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  doc->Save(stream);
  STATSTG stat{};
  // STATFLAG_NONAME leaves out the stream's name, which would otherwise have to be freed.
  stream->Stat(&stat, STATFLAG_NONAME);
  std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero{};
  // Saving leaves the position at the end, so reading has to start over from the beginning.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  stream->Release();
  bytes.resize(read);
  return bytes;
}

std::u16string Wide(const std::filesystem::path &path) {
  std::u16string out;
  // Each byte becomes one character, so paths should be plain ASCII. The unsigned cast keeps a
  // byte such as 0xE9 at 0x00E9 where a signed char would give 0xFFE9.
  for (char c : path.string()) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteFile(const std::filesystem::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::filesystem::path FreshFolder(const std::string &name) {
  std::filesystem::path folder = qvtest::HomeFolder("nxt") / name;
  // Files left by an earlier run would turn up in partner searches, so the folder is emptied
  // first.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::filesystem::path Fixtures() { return std::filesystem::path(QV_TEST_DATA) / "nxt"; }

std::string TransitWith(const std::string &segments) {
  return "<Transit><Body>" + segments + "</Body></Transit>";
}

}  // namespace nxttest
