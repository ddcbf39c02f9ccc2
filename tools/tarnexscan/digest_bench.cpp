// The fingerprint's digest alone, per core: MB/s of each MD5 unit this processor runs (one lane,
// SSE2, AVX2, AVX-512) on full 10 KB heads (10241 bytes, the longest fingerprint input) and on
// heads of mixed lengths, in batches of the size the console scanner's workers use. Rates are over
// the process's CPU time (one thread), which a busy machine disturbs less than the wall clock; the
// wall-clock rate is printed beside it. Best of several rounds.
//
//   digest_bench [seconds per round, default 0.3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "scan/fingerprint.h"
#include "scan/md5_lanes.h"

namespace {

using tarnex::Md5Unit;

struct Rate {
  double cpu_mbs = 0;
  double wall_mbs = 0;
};

Rate Measure(Md5Unit unit, const std::vector<const uint8_t*>& data,
             const std::vector<size_t>& size, double seconds) {
  const size_t batch = tarnex::FingerprintBatch::kMaxFiles;
  uint8_t digest[tarnex::FingerprintBatch::kMaxFiles][16];
  Rate best;
  for (int round = 0; round < 5; ++round) {
    const std::clock_t c0 = std::clock();
    const auto w0 = std::chrono::steady_clock::now();
    double bytes = 0, cpu = 0;
    unsigned sink = 0;
    do {
      for (size_t at = 0; at + batch <= data.size(); at += batch) {
        tarnex::Md5Messages(unit, data.data() + at, size.data() + at, batch, digest);
        sink += digest[0][0];
        for (size_t k = 0; k < batch; ++k) bytes += static_cast<double>(size[at + k]);
      }
      cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    } while (cpu < seconds);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    if (sink == 0xFFFFFFFFu) std::printf(" ");  // keeps the digests from being optimised away
    best.cpu_mbs = std::max(best.cpu_mbs, bytes / cpu / 1e6);
    best.wall_mbs = std::max(best.wall_mbs, bytes / wall / 1e6);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.3;
  constexpr size_t kMessages = 256;
  constexpr size_t kHead = tarnex::kFingerprintHead + 1;
  std::vector<uint8_t> pool(kMessages * kHead);
  uint32_t x = 12345;
  for (uint8_t& b : pool) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  std::vector<const uint8_t*> data(kMessages);
  std::vector<size_t> full(kMessages, kHead), mixed(kMessages);
  for (size_t i = 0; i < kMessages; ++i) {
    data[i] = pool.data() + i * kHead;
    x = x * 1103515245u + 12345u;
    mixed[i] = 1 + (x >> 8) % kHead;  // 1 byte to a whole head, evenly
  }
  std::vector<Md5Unit> units;
  for (Md5Unit u : {Md5Unit::kScalar, Md5Unit::kSse2, Md5Unit::kAvx2, Md5Unit::kAvx512})
    if (tarnex::Md5UnitUsable(u, true)) units.push_back(u);

  std::printf("%-8s %5s  %21s  %21s\n", "unit", "lanes", "10 KB heads MB/s", "mixed heads MB/s");
  std::printf("%-8s %5s  %7s %6s %6s  %7s %6s %6s\n", "", "", "cpu", "wall", "x1", "cpu", "wall",
              "x1");
  double base_full = 0, base_mixed = 0;
  for (Md5Unit u : units) {
    const Rate f = Measure(u, data, full, seconds);
    const Rate m = Measure(u, data, mixed, seconds);
    if (u == Md5Unit::kScalar) {
      base_full = f.cpu_mbs;
      base_mixed = m.cpu_mbs;
    }
    std::printf("%-8s %5d  %7.0f %6.0f %5.2fx  %7.0f %6.0f %5.2fx\n", tarnex::Md5UnitName(u),
                tarnex::Md5UnitLanes(u), f.cpu_mbs, f.wall_mbs, f.cpu_mbs / base_full, m.cpu_mbs,
                m.wall_mbs, m.cpu_mbs / base_mixed);
  }
  std::printf("chosen: %s\n", tarnex::Md5UnitName(tarnex::Md5BestUnit(true)));
  return 0;
}
