// Item compression speed: LZRW1 encode and decode in MB/s on text and on executable code, beside
// memcpy and zlib level 1 (deflate / inflate) on the same data in the same run. Times are
// processor time, so that other work on the machine does not count.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "store/lzrw1.h"

namespace {

// Synthetic text: words of a vocabulary of 5,000 drawn with a Zipf-like law, in lines.
std::string MakeText(size_t size) {
  std::mt19937 rng(11);
  std::vector<std::string> vocab;
  const char* letters = "etaoinshrdlcumwfgypbvkjxqz";
  for (int i = 0; i < 5000; ++i) {
    std::string w;
    int len = 2 + static_cast<int>(rng() % 9);
    for (int j = 0; j < len; ++j) w += letters[std::min<unsigned>(rng() % 26, rng() % 26)];
    vocab.push_back(w);
  }
  std::string s;
  int col = 0;
  while (s.size() < size) {
    double u = std::uniform_real_distribution<double>(0, 1)(rng);
    size_t idx = static_cast<size_t>(std::pow(5000.0, u)) - 1;
    s += vocab[idx % vocab.size()];
    col += static_cast<int>(vocab[idx % vocab.size()].size()) + 1;
    if (col > 70) {
      s += "\r\n";
      col = 0;
    } else {
      s += ' ';
    }
  }
  s.resize(size);
  return s;
}

// The regular files of the first folder that has any, concatenated in name order and repeated
// up to the size.
std::string FromFolders(const std::vector<std::string>& folders, size_t size, const char* label) {
  for (const std::string& folder : folders) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
      if (e.is_regular_file(ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (all.size() >= size) break;
    }
    if (all.empty()) continue;
    std::string s;
    while (s.size() < size) s += all;
    s.resize(size);
    std::printf("%s: %s (%zu distinct bytes)\n", label, folder.c_str(), std::min(all.size(), size));
    return s;
  }
  return std::string();
}

// Processor time of this process (the machine may be shared), per repetition; the best of three.
double CpuNow() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

template <class F>
double Seconds(F f, int reps) {
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    double t0 = CpuNow();
    for (int i = 0; i < reps; ++i) f();
    best = std::min(best, (CpuNow() - t0) / reps);
  }
  return best;
}

void Run(const char* name, const std::string& data) {
  const double mb = data.size() / 1e6;
  const int reps = 5;
  std::string copy(data.size(), '\0');
  double t_copy = Seconds([&] { std::memcpy(&copy[0], data.data(), data.size()); }, reps * 4);

  std::string body, back;
  double t_enc = Seconds([&] { qdb::EncodeItem(data, &body); }, reps);
  double t_dec = Seconds(
      [&] { qdb::DecodeItem(reinterpret_cast<const uint8_t*>(body.data()), body.size(), &back); },
      reps);
  bool lz_ok = back == data;

  std::vector<Bytef> z(compressBound(data.size()));
  uLongf zlen = 0;
  double t_zenc = Seconds(
      [&] {
        zlen = z.size();
        compress2(z.data(), &zlen, reinterpret_cast<const Bytef*>(data.data()), data.size(), 1);
      },
      reps);
  std::string zback(data.size(), '\0');
  double t_zdec = Seconds(
      [&] {
        uLongf n = zback.size();
        uncompress(reinterpret_cast<Bytef*>(&zback[0]), &n, z.data(), zlen);
      },
      reps);
  bool z_ok = zback == data;

  std::printf(
      "%-11s %6.1f MB | memcpy %8.0f MB/s | lzrw1 enc %7.1f dec %7.1f MB/s ratio %.3f%s"
      " | zlib-1 enc %6.1f dec %6.1f MB/s ratio %.3f%s | dec x%.1f enc x%.1f\n",
      name, mb, mb / t_copy, mb / t_enc, mb / t_dec, static_cast<double>(body.size()) / data.size(),
      lz_ok ? "" : " MISMATCH", mb / t_zenc, mb / t_zdec, static_cast<double>(zlen) / data.size(),
      z_ok ? "" : " MISMATCH", t_zdec / t_dec, t_zenc / t_enc);
}

}  // namespace

// bench_lzrw1 [FOLDER_OF_EXECUTABLES]
// Executable code: Windows program files (32-bit ones first) or, where there are none, the
// system's programs. English text: the system's licence texts.
int main(int argc, char** argv) {
  const size_t size = 16 << 20;
  Run("text", MakeText(size));
  std::string english = FromFolders({"/usr/share/common-licenses"}, size, "english text");
  if (!english.empty()) Run("english", english);
  std::vector<std::string> exe_folders = {"/usr/lib/i386-linux-gnu/wine/i386-windows",
                                          "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows",
                                          "/usr/bin"};
  if (argc > 1) exe_folders.insert(exe_folders.begin(), argv[1]);
  std::string exe = FromFolders(exe_folders, size, "executable data");
  if (!exe.empty()) Run("executable", exe);
  return 0;
}
