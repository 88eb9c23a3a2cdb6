// A stand-in for libFuzzer's driver where the compiler has none (the sanitizer build with
// gcc): the target's inputs are the seed files and random mutations of them and of
// earlier inputs (bytes flipped, inserted, removed, repeated, and tokens of the format
// spliced in). There is no coverage feedback: what it finds it finds by chance.
//   <target> [-max_total_time=seconds] [-seed=n] [folders or files...]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Run once before the first input where the target has it, as libFuzzer does.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);
// Tokens of the format, given by the target's build (a null-ended list).
extern const char *const kFuzzTokens[];

namespace {
using Bytes = std::vector<uint8_t>;

void AddFile(const std::filesystem::path &path, std::vector<Bytes> &pool) {
  std::ifstream in(path, std::ios::binary);
  pool.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Mutate(Bytes &bytes, std::mt19937_64 &random) {
  int steps = 1 + static_cast<int>(random() % 4);
  for (int s = 0; s < steps; ++s) {
    size_t n = bytes.size();
    switch (random() % 6) {
      case 0:
        if (n) bytes[random() % n] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
      case 1: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(n ? random() % (n + 1) : 0), uint8_t(random())); break;
      case 2:
        if (n) {
          size_t at = random() % n, len = 1 + random() % std::min<size_t>(n - at, 16);
          bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + len));
        }
        break;
      case 3:
        if (n) {
          size_t at = random() % n, len = 1 + random() % std::min<size_t>(n - at, 64);
          Bytes part(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + len));
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(random() % (n + 1)), part.begin(), part.end());
        }
        break;
      default: {
        size_t count = 0;
        while (kFuzzTokens[count]) ++count;
        if (!count) break;
        const char *token = kFuzzTokens[random() % count];
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(n ? random() % (n + 1) : 0), token,
                     token + std::strlen(token));
        break;
      }
    }
    if (bytes.size() > 16384) bytes.resize(16384);
  }
}
}  // namespace

int main(int argc, char **argv) {
  double seconds = 60;
  uint64_t seed = 1;
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<Bytes> pool;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("-max_total_time=", 0) == 0) {
      seconds = std::atof(arg.c_str() + 16);
    } else if (arg.rfind("-seed=", 0) == 0) {
      seed = std::strtoull(arg.c_str() + 6, nullptr, 10);
    } else if (std::filesystem::is_directory(arg)) {
      for (const auto &entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) AddFile(entry.path(), pool);
    } else if (std::filesystem::is_regular_file(arg)) {
      AddFile(arg, pool);
    }
  }
  if (pool.empty()) pool.emplace_back();
  std::mt19937_64 random(seed);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = 0;
  for (const Bytes &input : pool) {
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
  }
  while (std::chrono::steady_clock::now() < end) {
    Bytes input = pool[random() % pool.size()];
    Mutate(input, random);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
    // Some inputs join the pool, so that mutations build on mutations.
    if (random() % 64 == 0 && pool.size() < 4096) pool.push_back(std::move(input));
  }
  std::printf("Done %llu runs in %.0f s (random mutations, no coverage feedback)\n",
              static_cast<unsigned long long>(runs), seconds);
  return 0;
}
