// Allocations the store-open fuzzer's input makes, replayed over a corpus (the fuzzer's kept
// corpus, say build/fuzz-corpus/fuzz_qdb_open): under the fuzzers' address sanitizer every
// allocation costs a call into its allocator and a fill of up to its first 4 KB, so these counts
// are what a change to the store's allocations is measured by. Prints, per input, the
// allocations, those of 4 KB or more, and the bytes the sanitizer would fill.
// Usage: bench_qdb_open_allocations CORPUS_DIR
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
bool g_counting = false;
unsigned long long g_allocations = 0, g_big = 0, g_filled = 0;

void* Allocate(size_t n) {
  if (g_counting) {
    ++g_allocations;
    g_big += n >= 4096 ? 1 : 0;
    g_filled += n < 4096 ? n : 4096;
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs in %s\n", argv[1]);
    return 2;
  }
  const uint8_t first = 1;
  LLVMFuzzerTestOneInput(&first, 1);  // the fuzzer's templates, made once, are not counted
  g_counting = true;
  for (const std::string& input : inputs)
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  g_counting = false;
  const double n = static_cast<double>(inputs.size());
  std::printf("%zu inputs: %.1f allocations, %.2f of 4 KB or more, %.0f bytes filled per input\n",
              inputs.size(), g_allocations / n, g_big / n, g_filled / n);
  return 0;
}
