/*
 * Unpacks the data of an ARJ member and hands the original bytes to a sink in pieces of up to 64
 * KB. Both decoders draw bits from a RangeReader, turn them into literals and matches, and let one
 * window store, repeat and flush the result. The Huffman decoder reads its tables at the start of
 * each block in a fixed order, because the first table decodes the lengths of the second. Running
 * out of input or a refusing sink only sets a state that the loops test, so success is judged
 * after the final flush.
 */
#include "scan/archive/arj_decode.h"

#include <cstring>
#include <memory>
#include <vector>

namespace tarnex {
namespace archive {
namespace {

// Bits of the compressed stream, most significant bit of each byte first. Past the end of the
// data zeros are fed; a few bytes of that are normal (the last code is read ahead), more means
// the data was cut short.
class BitInput {
 public:
  explicit BitInput(RangeReader& in) : in_(in) {}

  uint32_t Peek(int k) {  // 1 <= k <= 16
    Fill();
    // Unread bits sit at the top of buf_. With k = 0 this would shift by 32, which is undefined,
    // hence the early return in Get.
    return buf_ >> (32 - k);
  }
  void Drop(int k) {
    buf_ <<= k;
    bits_ -= k;
  }
  uint32_t Get(int k) {
    if (k == 0) return 0;
    const uint32_t v = Peek(k);
    Drop(k);
    return v;
  }
  // Four padding bytes may still lie unread in buf_; once a fifth is loaded, at least eight
  // padding bits have been consumed.
  bool overrun() const { return padding_ > 4; }

 private:
  void Fill() {
    while (bits_ <= 24) {
      uint32_t byte = 0;
      if (at_ == n_) {
        chunk_ = in_.Next(&n_);
        at_ = 0;
      }
      if (n_ > 0) {
        byte = chunk_[at_++];
      } else {
        ++padding_;
      }
      buf_ |= byte << (24 - bits_);
      bits_ += 8;
    }
  }

  RangeReader& in_;
  const uint8_t* chunk_ = nullptr;
  size_t n_ = 0, at_ = 0;
  uint32_t buf_ = 0;
  int bits_ = 0;
  int padding_ = 0;
};

// The output window: 64 KB, written out each time it fills. Holds more history than any
// distance the formats can express needs.
class Window {
 public:
  Window(uint64_t limit, const ArjSink& out) : limit_(limit), out_(out), data_(kSize, 0) {}

  // Callers test this before Put, which does not check the limit itself.
  bool full() const { return pos_ >= limit_ || failed_; }
  void Put(uint8_t b) {
    data_[pos_ & kMask] = b;
    Advance();
  }
  void Copy(uint32_t distance, uint32_t length) {
    while (length-- > 0 && !full()) {
      // Going byte by byte lets a match overlap its own output: distance 0 repeats the last byte.
      // A distance reaching before the start lands on the zeros data_ was filled with.
      data_[pos_ & kMask] = data_[(pos_ - distance - 1) & kMask];
      Advance();
    }
  }
  bool Finish() {
    if (!failed_ && pos_ > flushed_) Emit(static_cast<size_t>(pos_ - flushed_));
    return !failed_;
  }
  uint64_t pos() const { return pos_; }

 private:
  static constexpr size_t kSize = 1u << 16;
  static constexpr uint64_t kMask = kSize - 1;

  void Advance() {
    ++pos_;
    // Flushing exactly when the window is full makes each piece start at data_[0]; the bytes stay
    // there as history.
    if (pos_ - flushed_ == kSize) Emit(kSize);
  }
  void Emit(size_t n) {
    if (!out_(data_.data(), n)) failed_ = true;
    flushed_ += n;
  }

  uint64_t limit_;
  const ArjSink& out_;
  std::vector<uint8_t> data_;
  uint64_t pos_ = 0, flushed_ = 0;
  bool failed_ = false;
};

// A canonical Huffman code as the format builds it: shorter codes first, equal lengths in symbol
// order; the code must be complete. A table of one symbol with no bits is allowed.
class Huffman {
 public:
  // Derives the codes from the lengths alone, 0 marking an unused symbol: lengths 1, 2, 2 give the
  // codes 0, 10 and 11. After false the table must not be used.
  bool Build(const uint8_t* lengths, int n) {
    n_ = n;
    single_ = -1;
    uint32_t count[17] = {};
    for (int i = 0; i < n; ++i) {
      if (lengths[i] > 16) return false;
      ++count[lengths[i]];
    }
    count[0] = 0;
    uint32_t total = 0;
    // A code of length l covers 2^(16-l) of the 65536 patterns: lengths 1, 2, 2 add up to 32768 +
    // 16384 + 16384, exactly complete.
    for (int l = 1; l <= 16; ++l) total += count[l] << (16 - l);
    if (total != (1u << 16)) return false;
    uint32_t code = 0, index = 0;
    for (int l = 1; l <= 16; ++l) {
      first_code_[l] = code;
      first_index_[l] = index;
      count_[l] = count[l];
      index += count[l];
      code = (code + count[l]) << 1;
    }
    uint32_t next[17];
    for (int l = 1; l <= 16; ++l) next[l] = first_index_[l];
    for (int i = 0; i < n; ++i) {
      if (lengths[i] != 0) sorted_[next[lengths[i]]++] = static_cast<uint16_t>(i);
    }
    std::memset(fast_, 0xFF, sizeof fast_);
    for (int l = 1; l <= kFastBits; ++l) {
      for (uint32_t k = 0; k < count_[l]; ++k) {
        const uint32_t c = (first_code_[l] + k) << (kFastBits - l);
        const uint16_t entry = static_cast<uint16_t>((sorted_[first_index_[l] + k] << 5) | l);
        // For the 2-bit code 10, c is 2 << 10 = 2048, and entries 2048 to 3071 are filled,
        // whatever ten bits follow the code.
        for (uint32_t j = 0; j < (1u << (kFastBits - l)); ++j) fast_[c + j] = entry;
      }
    }
    return true;
  }
  void BuildSingle(int symbol) { single_ = symbol; }

  int Decode(BitInput& in) const {
    if (single_ >= 0) return single_;
    const uint16_t e = fast_[in.Peek(kFastBits)];
    if (e != 0xFFFF) {
      in.Drop(e & 31);
      return e >> 5;
    }
    const uint32_t v = in.Peek(16);
    for (int l = kFastBits + 1; l <= 16; ++l) {
      const uint32_t c = v >> (16 - l);
      // The subtraction is unsigned: a c below the first code wraps to a huge value, so one
      // comparison tests both ends.
      if (c - first_code_[l] < count_[l]) {
        in.Drop(l);
        return sorted_[first_index_[l] + c - first_code_[l]];
      }
    }
    return -1;  // cannot happen for a complete code
  }

 private:
  static constexpr int kFastBits = 12;
  int n_ = 0;
  int single_ = -1;
  uint32_t first_code_[17] = {}, first_index_[17] = {}, count_[17] = {};
  uint16_t sorted_[512] = {};
  uint16_t fast_[1 << kFastBits];
};

constexpr int kThreshold = 3;
constexpr int kNC = 255 + 256 + 2 - kThreshold;  // literals and match lengths: 510
constexpr int kNT = 19;                          // code-length codes
constexpr int kNP = 17;                          // position classes
constexpr int kCBit = 9, kTBit = 5, kPBit = 5;

class HuffmanDecoder {
 public:
  HuffmanDecoder(RangeReader& in) : in_(in) {}

  bool ReadPtLen(Huffman& table, int nn, int nbit, int special) {
    const int n = static_cast<int>(in_.Get(nbit));
    if (n == 0) {
      const int c = static_cast<int>(in_.Get(nbit));
      if (c >= nn) return false;
      table.BuildSingle(c);
      return true;
    }
    if (n > nn) return false;
    uint8_t len[kNT > kNP ? kNT : kNP] = {};
    int i = 0;
    while (i < n) {
      int c = static_cast<int>(in_.Peek(3));
      if (c == 7) {
        const uint32_t v = in_.Peek(16);
        // Lengths from 7 on are written as ones closed by a zero: 1110 is 7, 11110 is 8. Bit 12 is
        // the fourth of the sixteen peeked.
        for (uint32_t mask = 1u << 12; (mask & v) != 0; mask >>= 1) ++c;
        if (c > 16) return false;
      }
      in_.Drop(c < 7 ? 3 : c - 3);
      len[i++] = static_cast<uint8_t>(c);
      // After the first `special` lengths, two bits give a number of zero lengths to insert; -1
      // never matches.
      if (i == special) {
        int zeros = static_cast<int>(in_.Get(2));
        while (zeros-- > 0 && i < nn) len[i++] = 0;
      }
    }
    return table.Build(len, nn);
  }

  // Must follow the ReadPtLen that fills pt_, which decodes the lengths here.
  bool ReadCLen() {
    const int n = static_cast<int>(in_.Get(kCBit));
    if (n == 0) {
      const int c = static_cast<int>(in_.Get(kCBit));
      if (c >= kNC) return false;
      c_.BuildSingle(c);
      return true;
    }
    if (n > kNC) return false;
    uint8_t len[kNC] = {};
    int i = 0;
    while (i < n) {
      int c = pt_.Decode(in_);
      if (c < 0) return false;
      if (c <= 2) {
        // Symbol 0 is one unused code, 1 a run of 3 to 18, 2 a run of 20 to 531; higher symbols
        // are a length plus 2.
        int zeros = c == 0 ? 1 : c == 1 ? static_cast<int>(in_.Get(4)) + 3
                                        : static_cast<int>(in_.Get(kCBit)) + 20;
        if (zeros > n - i) return false;
        while (zeros-- > 0) len[i++] = 0;
      } else {
        len[i++] = static_cast<uint8_t>(c - 2);
      }
    }
    return c_.Build(len, kNC);
  }

  bool Run(uint64_t original_size, const ArjSink& out, const bool& cancelled) {
    Window w(original_size, out);
    uint32_t block = 0;
    while (!w.full() && !cancelled && !in_.overrun()) {
      if (block == 0) {
        // The number of symbols these tables serve, a match counting as one.
        block = in_.Get(16);
        if (block == 0 || !ReadPtLen(pt_, kNT, kTBit, 3) || !ReadCLen() ||
            !ReadPtLen(p_, kNP, kPBit, -1)) {
          break;
        }
      }
      --block;
      const int c = c_.Decode(in_);
      if (c < 0) break;
      if (c <= 255) {
        w.Put(static_cast<uint8_t>(c));
        continue;
      }
      const uint32_t length = static_cast<uint32_t>(c - (256 - kThreshold));
      int p = p_.Decode(in_);
      if (p < 0) break;
      uint32_t distance = static_cast<uint32_t>(p);
      // Class 5 gives 16 plus 4 more bits, so 16 to 31; classes 0 and 1 are the distance itself.
      if (p > 1) distance = (1u << (p - 1)) + in_.Get(p - 1);
      w.Copy(distance, length);
    }
    // Flushed even after damage, so the sink still gets what was decoded.
    const bool ok = w.Finish();
    return ok && w.pos() >= original_size && !in_.overrun();
  }

 private:
  BitInput in_;
  Huffman pt_, c_, p_;
};

}  // namespace

bool ArjDecodeHuffman(RangeReader& in, uint64_t original_size, const ArjSink& out,
                      const bool& cancelled) {
  auto decoder = std::make_unique<HuffmanDecoder>(in);  // tables are large: not on the stack
  return decoder->Run(original_size, out, cancelled);
}

bool ArjDecodeFastest(RangeReader& in, uint64_t original_size, const ArjSink& out,
                      const bool& cancelled) {
  BitInput bits(in);
  Window w(original_size, out);
  while (!w.full() && !cancelled && !bits.overrun()) {
    // Length: a run of up to 7 one-bits picks the width of the value that follows.
    uint32_t plus = 0, power = 1;
    int width = 0;
    for (; width < 7 && bits.Get(1) != 0; ++width) {
      plus += power;
      power <<= 1;
    }
    // No one-bit gives c = 0, a literal; one gives 1 or 2; seven give 127 to 254, with no closing
    // zero read after the seventh.
    const uint32_t c = plus + bits.Get(width);
    if (c == 0) {
      w.Put(static_cast<uint8_t>(bits.Get(8)));
      continue;
    }
    // Distance: widths 9 to 13 bits, picked the same way.
    plus = 0;
    power = 1u << 9;
    width = 9;
    for (; width < 13 && bits.Get(1) != 0; ++width) {
      plus += power;
      power <<= 1;
    }
    // Width 9 covers 0 to 511, width 10 covers 512 to 1535, and width 13 ends at 7680 + 8191 =
    // 15871.
    const uint32_t distance = plus + bits.Get(width);
    w.Copy(distance, c - 1 + kThreshold);
  }
  const bool ok = w.Finish();
  return ok && w.pos() >= original_size && !bits.overrun();
}

}  // namespace archive
}  // namespace tarnex
