// Store scaling: opening stores of 10^4, 10^5 and 10^6 small items (the index loads by appending
// and reversing once), adding items with keys in random order, and sorted insertion into a key
// list beside a plain vector. Each figure is wall-clock seconds and, in brackets, the process's
// CPU seconds (user + system): on a shared machine the CPU time is the steadier of the two, and
// the growth per tenfold count is given for both. Each figure is the best of five runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "store/qdb.h"
#include "store/qdb_format.h"
#include "store/qdb_list.h"

// Every allocation of the process is counted, for the allocations an open makes.
static unsigned long long g_allocations = 0;
void* operator new(size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
  double wall = 0, cpu = 0;
  Times operator-(const Times& o) const { return {wall - o.wall, cpu - o.cpu}; }
  Times operator+(const Times& o) const { return {wall + o.wall, cpu + o.cpu}; }
};

Times Now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const double cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                     static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  return {std::chrono::duration<double>(Clock::now().time_since_epoch()).count(), cpu};
}

Times Since(const Times& t0) {
  return Now() - t0;
}

// "wall s (cpu s)"
std::string Fmt(const Times& t) {
  char b[64];
  std::snprintf(b, sizeof b, "%7.3f s (%7.3f)", t.wall, t.cpu);
  return b;
}

// How the times grow per tenfold count (linear work grows 10x, n log n about 12x).
void PrintGrowth(const char* what, const std::vector<Times>& t) {
  std::printf("  growth per 10x (%s), cpu:", what);
  for (size_t i = 1; i < t.size(); ++i)
    std::printf("  %.1fx", t[i - 1].cpu > 0 ? t[i].cpu / t[i - 1].cpu : 0.0);
  std::printf("   wall:");
  for (size_t i = 1; i < t.size(); ++i)
    std::printf("  %.1fx", t[i - 1].wall > 0 ? t[i].wall / t[i - 1].wall : 0.0);
  std::printf("\n");
}

// The fastest of five runs of run() (each returns the time of its measured part); one run when
// profiling (QDB_BENCH_ONCE set). Every count gets as many runs, so that the best of many short
// runs is not set against the best of a few long ones.
template <class Run>
Times Best(Run run) {
  Times best = run();
  const int runs = std::getenv("QDB_BENCH_ONCE") ? 1 : 5;
  for (int k = 1; k < runs; ++k) {
    const Times t = run();
    if (t.cpu < best.cpu) best = t;
  }
  return best;
}

std::string KeyOf(int i) {
  char b[32];
  std::snprintf(b, sizeof b, "trojan-%08d", i);
  return b;
}

// A store file of n items of 16 bytes, written directly in the file layout (keys descending).
void WriteStore(const std::string& path, int n) {
  std::string data, index;
  qdb::PutLE32(&index, static_cast<uint32_t>(n));
  for (int i = n - 1; i >= 0; --i) {
    index += KeyOf(i);
    index.push_back('\0');
    qdb::PutLE32(&index, static_cast<uint32_t>(data.size()));
    qdb::PutLE32(&index, 16);
    qdb::PutLE32(&index, 0);
    data += "0123456789abcdef";
  }
  std::string file(qdb::kSignature, 4);
  qdb::PutLE32(&file, static_cast<uint32_t>(data.size()));
  file += data;
  file.append(qdb::kIndexMark, 4);
  qdb::PutLE32(&file, static_cast<uint32_t>(index.size()));
  file += index;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
}

// Bytes the process has allocated and not freed (0 where the C library does not say).
size_t HeapInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#else
  return 0;
#endif
}

// Nanoseconds (cpu) per read when each read depends on the one before and lands on a random
// line of a buffer of `bytes`: what one step down a tree of that size costs once it no longer
// fits the caches and the address translation buffers.
double RandomReadNs(size_t bytes) {
  const size_t lines = std::max<size_t>(bytes / 64, 2);
  std::vector<uint32_t> order(lines);
  for (size_t i = 0; i < lines; ++i) order[i] = static_cast<uint32_t>(i);
  std::shuffle(order.begin() + 1, order.end(), std::mt19937(3));
  std::vector<uint32_t> next(lines * 16);  // one link per 64-byte line
  for (size_t i = 0; i < lines; ++i) next[order[i] * 16] = order[(i + 1) % lines] * 16;
  const int steps = 2000000;
  uint32_t at = 0;
  const Times t = Best([&] {
    const Times t0 = Now();
    for (int k = 0; k < steps; ++k) at = next[at];
    return Since(t0);
  });
  if (at == 1) std::printf(" ");  // keeps the chase
  return t.cpu * 1e9 / steps;
}

// One add to the key list and one insert into a list, each a function of its own, so that a
// profiler can count them (scripts/bench-store.sh --misses).
__attribute__((noinline)) void BenchKeyAdd(TIndexList& list, const std::string& key) {
  list.Add(key, TIndex());
}
__attribute__((noinline)) void BenchListInsert(TQDBList<uint64_t>& list, int at, uint64_t value) {
  list.Insert(at, value);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Arguments (for profiling one part): the part (open, add, insert or all) and the counts.
  const std::string part = argc > 1 ? argv[1] : "all";
  std::vector<int> counts;
  for (int a = 2; a < argc; ++a) counts.push_back(std::atoi(argv[a]));
  if (counts.empty()) counts = {10000, 100000, 1000000};
  // One folder per run: two runs at once (a timing beside a profile) do not share files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qdb_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  std::vector<Times> open_times, add_times, insert_times;
  if (part == "all" || part == "allocs") {
    // A small store, as the store-open fuzzer opens one per input: what it costs beyond the
    // file's bytes is mostly the key lists' own allocations.
    std::printf("allocations of an open and close (read-only): items, allocations\n");
    for (int n : {0, 20, 200}) {
      const std::string path = (dir / ("allocs" + std::to_string(n) + ".qdb")).string();
      WriteStore(path, n);
      TQDB db;
      db.SetTempDirectory(dir.string());
      db.SetReadOnly(true);
      const unsigned long long before = g_allocations;
      db.SetFileName(path);
      db.SetFileName("");
      std::printf("  %8d  %llu\n", n, g_allocations - before);
      std::filesystem::remove(path);
    }
  }
  if (part == "all" || part == "open") {
  std::printf("open (read-only): items, seconds (cpu), microseconds per item (cpu)\n");
  for (int n : counts) {
    std::string path = (dir / ("open" + std::to_string(n) + ".qdb")).string();
    WriteStore(path, n);
    int items = 0;
    std::string last;
    const Times t = Best([&] {
      TQDB db;
      db.SetTempDirectory(dir.string());
      db.SetReadOnly(true);
      const Times t0 = Now();
      db.SetFileName(path);
      const Times took = Since(t0);
      items = db.ItemCount();
      last = db.KeyAt(items - 1);
      db.SetFileName("");
      return took;
    });
    open_times.push_back(t);
    std::printf("  %8d  %s  %6.3f us   (items %d, last %s)\n", n, Fmt(t).c_str(),
                t.cpu * 1e6 / n, items, last.c_str());
    std::filesystem::remove(path);
  }
  PrintGrowth("open", open_times);
  }

  if (part == "all" || part == "add") {
  std::printf("add items in random key order, then a saving close: items, add s (cpu), close s (cpu)\n");
  for (int n : counts) {
    std::string path = (dir / "add.qdb").string();
    std::filesystem::remove(path);
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    std::vector<std::string> keys;  // made beforehand: the figures are the store's own
    keys.reserve(order.size());
    for (int i : order) keys.push_back(KeyOf(i));
    Times t_add, t_save;
    const Times t = Best([&] {
      std::filesystem::remove(path);
      TQDB db;
      db.SetTempDirectory(dir.string());
      db.SetFileName(path);
      Times t0 = Now();
      for (const std::string& key : keys) db.AddItem("0123456789abcdef", key);
      const Times adding = Since(t0);
      t0 = Now();
      db.SetFileName("");
      const Times saving = Since(t0);
      if (t_add.cpu + t_save.cpu == 0 || adding.cpu + saving.cpu < t_add.cpu + t_save.cpu) {
        t_add = adding;
        t_save = saving;
      }
      return adding + saving;
    });
    add_times.push_back(t);
    std::printf("  %8d  %s  %s\n", n, Fmt(t_add).c_str(), Fmt(t_save).c_str());
    std::filesystem::remove(path);
  }
  PrintGrowth("add and save", add_times);
  }

  if (part == "all" || part == "keys") {
    // The key list alone, with the keys of the row above: how much of adding an item is the
    // search and insert in the index.
    std::printf("the same keys into an index list alone: entries, seconds (cpu), the list's bytes, "
                "ns (cpu) per dependent random read over as many bytes\n");
    std::vector<Times> key_times, read_times;
    for (int n : counts) {
      std::vector<std::string> keys;
      std::vector<int> order(n);
      for (int i = 0; i < n; ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), std::mt19937(5));
      keys.reserve(order.size());
      for (int i : order) keys.push_back(KeyOf(i));
      const Times t = Best([&] {
        TIndexList list;
        list.SetSorted(true);
        const Times t0 = Now();
        for (const std::string& key : keys) BenchKeyAdd(list, key);
        return Since(t0);
      });
      key_times.push_back(t);
      size_t bytes = 0;
      {
        const size_t before = HeapInUse();
        TIndexList list;
        list.SetSorted(true);
        for (const std::string& key : keys) list.Add(key, TIndex());
        bytes = HeapInUse() - before;
      }
      const double read_ns = bytes > 0 ? RandomReadNs(bytes) : 0;
      read_times.push_back(Times{read_ns, read_ns});
      std::printf("  %8d  %s  %6.1f MB  %5.1f ns\n", n, Fmt(t).c_str(), bytes / 1048576.0, read_ns);
    }
    PrintGrowth("index list adds", key_times);
    std::printf("  random reads over the list's bytes cost, per 10x:");
    for (size_t i = 1; i < read_times.size(); ++i)
      std::printf("  %.1fx", read_times[i - 1].cpu > 0 ? read_times[i].cpu / read_times[i - 1].cpu : 0.0);
    std::printf("\n");
  }

  if (part == "all" || part == "insert") {
  std::printf("insert at random positions: entries, paged list s (cpu), std::vector s (cpu)\n");
  for (int n : counts) {
    std::mt19937 rng;
    const Times t_list = Best([&] {
      rng.seed(9);
      TQDBList<uint64_t> list;
      const Times t0 = Now();
      for (int i = 0; i < n; ++i) BenchListInsert(list, static_cast<int>(rng() % (list.Count() + 1)), i);
      return Since(t0);
    });
    insert_times.push_back(t_list);
    if (n > 100000) {  // a plain vector would move about 2 * 10^12 bytes here
      std::printf("  %8d  %s  (not run)\n", n, Fmt(t_list).c_str());
      continue;
    }
    rng.seed(9);
    std::vector<uint64_t> vec;
    const Times t0 = Now();
    for (int i = 0; i < n; ++i) vec.insert(vec.begin() + rng() % (vec.size() + 1), i);
    std::printf("  %8d  %s  %s\n", n, Fmt(t_list).c_str(), Fmt(Since(t0)).c_str());
  }
  PrintGrowth("paged list inserts", insert_times);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
