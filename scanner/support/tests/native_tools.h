// Helpers of the native archive and mail tests: a scratch folder and the real tools.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace support::testing {

class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/support_test_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~ScratchDir() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Runs a shell command with its output thrown away; the command's exit code.
inline int Shell(const std::string& cmd) {
  int rc = std::system((cmd + " </dev/null >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline std::string Output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Compressible text of about `size` bytes.
inline std::string TextOf(size_t size, const std::string& tag) {
  std::string s;
  for (int i = 0; s.size() < size; ++i)
    s += "[01/02/2003 10:00:0" + std::to_string(i % 10) + "] " + tag + " line " +
         std::to_string(i) + "\r\n";
  return s;
}

// Bytes that do not compress.
inline std::string NoiseOf(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = char(seed >> 23);
  }
  return s;
}

}  // namespace support::testing
