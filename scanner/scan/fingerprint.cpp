#include "scan/fingerprint.h"

#include <cstring>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/file_read.h"
#include "scan/md5.h"
#include "scan/problem_log.h"

namespace tarnex {

namespace {

// Turns every zero byte among buf[0] to buf[n] into "."; buf[n], the byte behind the data, is
// set to zero first and so always becomes "." as well.
void NormaliseHead(uint8_t* buf, size_t n) {
  buf[n] = 0;
  const size_t end = n + 1;
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time where the processor has the vector unit: zero bytes compare to all
  // ones, which select "." into them.
  const __m128i nul = _mm_setzero_si128();
  const __m128i dot = _mm_set1_epi8('.');
  for (; i + 16 <= end; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
    v = _mm_or_si128(v, _mm_and_si128(_mm_cmpeq_epi8(v, nul), dot));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i), v);
  }
#endif
  // Eight bytes at a time: mark each zero byte with 0x80 exactly (no carries between bytes), then
  // OR "." into the marked bytes, which hold zero.
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  for (; i + 8 <= end; i += 8) {
    uint64_t w;
    std::memcpy(&w, buf + i, 8);
    const uint64_t zero = ~(((w & kLow7) + kLow7) | w | kLow7);
    w |= (zero >> 7) * static_cast<uint64_t>('.');
    std::memcpy(buf + i, &w, 8);
  }
  for (; i < end; ++i) {
    if (buf[i] == 0) buf[i] = '.';
  }
}

// The 16 digest bytes as 32 upper-case hexadecimal digits and a zero.
void WriteFingerprint(const uint8_t* digest, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t k = 0; k < Md5::kDigestSize; ++k) {
    out[2 * k] = kHex[digest[k] >> 4];
    out[2 * k + 1] = kHex[digest[k] & 15];
  }
  out[kFingerprintLength] = 0;
}

// Reads at most the head of a file just opened into buf; the read's outcome and its byte count.
FingerprintResult ReadHead(platform::SharedReadFile& file, uint8_t* buf, size_t* n,
                           platform::ErrorCode* error) {
  // Only the byte behind the data must be zero for the rule; the bytes beyond it are never
  // digested, so clearing the whole buffer per file is not needed.
  if (!file.is_open()) return FingerprintResult::kOpenFailed;
  const long got = file.ReadUpTo(buf, kFingerprintHead, error);
  if (got <= 0) return FingerprintResult::kNoData;
  *n = static_cast<size_t>(got);
  return FingerprintResult::kDone;
}

}  // namespace

void Fingerprinter::DigestReadBuffer(size_t n) {
  NormaliseHead(readbuf_, n);
  uint8_t digest[Md5::kDigestSize];
  Md5::Digest(readbuf_, n + 1, digest);
  WriteFingerprint(digest, digestbuf_);
}

FingerprintResult Fingerprinter::Fingerprint(const std::string& path, platform::ErrorCode* error) {
  size_t n = 0;
  platform::SharedReadFile file = platform::SharedReadFile::Open(path, error);
  const FingerprintResult result = ReadHead(file, readbuf_, &n, error);
  file.Close();
  if (result == FingerprintResult::kDone) DigestReadBuffer(n);
  return result;
}

void FingerprintBatch::Run(const std::string* const* paths, size_t count) {
  const uint8_t* data[kMaxFiles] = {};
  size_t size[kMaxFiles] = {};
  size_t done[kMaxFiles];  // the files that have a head to digest
  size_t heads = 0;
  for (size_t i = 0; i < count; ++i) {
    File& file = files_[i];
    file.error = 0;
    size_t n = 0;
    platform::SharedReadFile opened = opener_.Open(*paths[i], &file.error);
    file.result = ReadHead(opened, readbuf_[i], &n, &file.error);
    opener_.Close(std::move(opened));
    if (file.result != FingerprintResult::kDone) continue;
    NormaliseHead(readbuf_[i], n);
    data[heads] = readbuf_[i];
    size[heads] = n + 1;
    done[heads++] = i;
  }
  uint8_t digest[kMaxFiles][Md5::kDigestSize];
  Md5Messages(unit_, data, size, heads, digest);
  for (size_t k = 0; k < heads; ++k) WriteFingerprint(digest[k], files_[done[k]].digest);
}

bool Fingerprinter::FileFingerprint(const std::string& path, std::string& text,
                                    ProblemList* problems) {
  platform::ErrorCode error = 0;
  const FingerprintResult result = Fingerprint(path, &error);
  if (result == FingerprintResult::kOpenFailed && problems) AddOpenProblem(*problems, path, error);
  if (result != FingerprintResult::kDone) return false;
  text.assign(digestbuf_, kFingerprintLength);
  return true;
}

void AddOpenProblem(ProblemList& problems, const std::string& path, platform::ErrorCode error) {
  problems.AddProblem({path}, "Could not scan this file.  Error Code = " + std::to_string(error),
                      "Inspect the file manually or ask for help.");
}

bool FileFingerprint(const std::string& path, std::string& text) {
  auto fp = std::make_unique<Fingerprinter>();
  return fp->FileFingerprint(path, text, nullptr);
}

std::string FingerprintOfBytes(const void* data, size_t size) {
  if (size == 0) return std::string();  // an empty file has no fingerprint
  auto fp = std::make_unique<Fingerprinter>();
  const size_t n = size < kFingerprintHead ? size : kFingerprintHead;
  if (n > 0) std::memcpy(fp->readbuf_, data, n);
  fp->DigestReadBuffer(n);
  return std::string(fp->digestbuf_, kFingerprintLength);
}

}  // namespace tarnex
