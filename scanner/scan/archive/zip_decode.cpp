// LZMA and BZip2 decoders for ZIP members, written from the formats' public descriptions.
#include "scan/archive/zip_decode.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tarnex {
namespace archive {
namespace {

// Reads one symbol of a canonical Huffman code a bit at a time, the first bit the code's top:
// `counts[len]` codes have each length, `symbols` lists them by length and then by value.
// -1 for a code that is not in the table.
template <int kMaxBits, typename Bits, typename Counts, typename Symbols>
int DecodeCanonical(Bits& bits, const Counts& counts, const Symbols& symbols) {
  // `first` is the lowest code of the current length and `index` the place of its symbol. With
  // counts of 1 for length 1 and 2 for length 2, bits 1,0 give code 2, first 2, index 1, so
  // symbols[1]. `code` never drops below `first`, because the loop goes on only when code - first
  // >= count; the subscript therefore stays inside the table.
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    code |= static_cast<int>(bits.Bits(1));
    const int count = counts[len];
    if (code - first < count) return symbols[index + code - first];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;
}

// Bytes from a RangeReader one at a time; past the end it gives zeros and remembers it.
class ByteIn {
 public:
  explicit ByteIn(RangeReader& in) : in_(in) {}
  // Since the end shows up as zeros and not as an error, decoders must check past_end() themselves
  // before they trust a value or keep looping.
  uint8_t Byte() {
    if (at_ == n_) {
      data_ = in_.Next(&n_);
      at_ = 0;
      if (n_ == 0) {
        past_end_ = true;
        return 0;
      }
    }
    return data_[at_++];
  }
  bool past_end() const { return past_end_; }

 private:
  RangeReader& in_;
  const uint8_t* data_ = nullptr;
  size_t n_ = 0, at_ = 0;
  bool past_end_ = false;
};

// Unpacked bytes gathered before they go to the sink.
class Output {
 public:
  explicit Output(const ArjSink& sink) : sink_(sink) { buffer_.reserve(kSize); }
  // False means the sink has refused data, and the caller must stop. The flush happens as the
  // buffer reaches kSize, so it never outgrows its reservation; a refusal therefore shows only at
  // a flush, not at the byte that caused it.
  bool Put(uint8_t b) {
    buffer_.push_back(b);
    return buffer_.size() < kSize || Flush();
  }
  // After one refusal the sink is not called again, and the buffered bytes are dropped. Decoders
  // must call this once more at the end, or the last partial buffer is lost.
  bool Flush() {
    if (buffer_.empty()) return ok_;
    if (ok_ && !sink_(buffer_.data(), buffer_.size())) ok_ = false;
    buffer_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  static constexpr size_t kSize = 16 * 1024;
  const ArjSink& sink_;
  std::vector<uint8_t> buffer_;
  bool ok_ = true;
};

// ---- LZMA ----

constexpr uint32_t kMaxLzmaDictionary = 1u << 30;

// The history window: grows with the output up to the dictionary size, then wraps. Memory is
// what has been unpacked, never what a header claims.
class Window {
 public:
  explicit Window(uint32_t size) : size_(size) {}
  void Put(uint8_t b) {
    if (!full_) {
      data_.push_back(b);
      if (data_.size() == size_) full_ = true;
    } else {
      // Once full, pos_ marks the oldest byte, which is the next to be overwritten.
      data_[pos_] = b;
      if (++pos_ == size_) pos_ = 0;
    }
  }
  // The byte `distance` back (1 = the last one); Has(distance) first.
  uint8_t Back(uint32_t distance) const {
    if (!full_) return data_[data_.size() - distance];
    // With size 4096 and pos_ 0, distance 1 gives 4095, the newest byte, and distance 4096 gives
    // 0, the oldest.
    return data_[pos_ >= distance ? pos_ - distance : pos_ + size_ - distance];
  }
  // Takes 64 bits so that a caller can pass a 32-bit distance plus one without it wrapping to 0.
  bool Has(uint64_t distance) const {
    return distance >= 1 && distance <= (full_ ? size_ : data_.size());
  }
  bool empty() const { return data_.empty(); }

 private:
  uint32_t size_;
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
  bool full_ = false;
};

// Arithmetic decoder with adaptive bits. Between calls code_ < range_ and range_ is at least 2^24;
// the methods keep both true, and Init() must come first to load code_.
class RangeDecoder {
 public:
  explicit RangeDecoder(ByteIn& in) : in_(in) {}
  // The first byte has to be zero and the next four fill code_. A code_ equal to the full range
  // would break code_ < range_ from the start, so it is refused.
  bool Init() {
    const bool zero = in_.Byte() == 0;
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | in_.Byte();
    return zero && code_ != range_;
  }
  // *p is the chance of a 0 bit in 2048ths, and each result moves it 1/32 of the way towards what
  // was seen: 1024 becomes 1056 after a 0 and 992 after a 1. The rounding of the shift holds it
  // within 31 to 2017, so neither half of the range can become empty.
  int Bit(uint16_t* p) {
    const uint32_t bound = (range_ >> 11) * *p;
    int bit;
    if (code_ < bound) {
      range_ = bound;
      *p += (2048 - *p) >> 5;
      bit = 0;
    } else {
      range_ -= bound;
      code_ -= bound;
      *p -= *p >> 5;
      bit = 1;
    }
    Normalize();
    return bit;
  }
  // Bits with even odds and no model: the range is halved each time and the upper half means 1.
  // The first bit read is the highest of the result.
  uint32_t Direct(int bits) {
    uint32_t r = 0;
    while (bits-- > 0) {
      range_ >>= 1;
      const uint32_t bit = code_ >= range_ ? 1 : 0;
      if (bit) code_ -= range_;
      r = (r << 1) | bit;
      Normalize();
    }
    return r;
  }
  // `m` is the node in a binary tree, starting at 1, so probs[0] is not used and a table of 1 <<
  // bits entries is enough. Bits 1,1,0 walk m through 3, 7 and 14, and 14 - 8 gives 6.
  uint32_t Tree(uint16_t* probs, int bits) {
    uint32_t m = 1;
    for (int i = 0; i < bits; ++i) m = (m << 1) | Bit(&probs[m]);
    return m - (1u << bits);
  }
  // The same walk as Tree(), but the first bit is the lowest of the result: 1,1,0 gives 3 here.
  uint32_t ReverseTree(uint16_t* probs, int bits) {
    uint32_t m = 1, r = 0;
    for (int i = 0; i < bits; ++i) {
      const uint32_t bit = Bit(&probs[m]);
      m = (m << 1) | bit;
      r |= bit << i;
    }
    return r;
  }
  bool bad() const { return in_.past_end(); }

 private:
  // One byte is enough each time: the range was at least 2^24 before the step, and neither a
  // modelled bit nor a halving shrinks it by more than a factor of 256.
  void Normalize() {
    if (range_ < (1u << 24)) {
      range_ <<= 8;
      code_ = (code_ << 8) | in_.Byte();
    }
  }
  ByteIn& in_;
  uint32_t range_ = 0xFFFFFFFFu;
  uint32_t code_ = 0;
};

// Half of 2048: 0 and 1 start out equally likely.
constexpr uint16_t kProbInit = 1024;

// Three ranges of lengths picked by two choice bits: 0-7 and 8-15 with separate trees for each
// pos_state, and 16-271 with one shared tree. With the 2 added by the caller, matches run from 2
// to 273 bytes.
struct LengthCoder {
  uint16_t choice = kProbInit, choice2 = kProbInit;
  std::array<uint16_t, 16 * 8> low, mid;
  std::array<uint16_t, 256> high;
  LengthCoder() {
    low.fill(kProbInit);
    mid.fill(kProbInit);
    high.fill(kProbInit);
  }
  // 0-based length (the match is this plus 2).
  uint32_t Decode(RangeDecoder& rc, uint32_t pos_state) {
    if (rc.Bit(&choice) == 0) return rc.Tree(&low[pos_state * 8], 3);
    if (rc.Bit(&choice2) == 0) return 8 + rc.Tree(&mid[pos_state * 8], 3);
    return 16 + rc.Tree(high.data(), 8);
  }
};

}  // namespace

DecodeResult ZipDecodeLzma(RangeReader& reader, uint64_t size, const ArjSink& sink,
                           const bool& cancelled) {
  ByteIn in(reader);
  // Version (2 bytes), size of the properties (2 bytes, 5), then the properties.
  in.Byte();
  in.Byte();
  const uint32_t props_size = in.Byte() | (in.Byte() << 8);
  if (props_size != 5) return DecodeResult::kCorrupt;
  uint32_t d = in.Byte();
  uint32_t dictionary = 0;
  for (int i = 0; i < 4; ++i) dictionary |= static_cast<uint32_t>(in.Byte()) << (8 * i);
  if (in.past_end() || d >= 9 * 5 * 5) return DecodeResult::kCorrupt;
  // One byte packs three settings as (pb * 5 + lp) * 9 + lc. For 93, lc is 3, the rest is 10, so
  // lp is 0 and pb is 2. The check against 225 above keeps lc within 8 and lp and pb within 4,
  // which bounds the tables below.
  const int lc = d % 9;
  d /= 9;
  const int lp = d % 5;
  const int pb = d / 5;
  if (dictionary > kMaxLzmaDictionary) return DecodeResult::kCorrupt;
  dictionary = std::max<uint32_t>(dictionary, 4096);
  if (size == 0) return DecodeResult::kEnd;

  RangeDecoder rc(in);
  if (!rc.Init()) return DecodeResult::kCorrupt;
  Window window(dictionary);
  Output out(sink);
  // Each literal context owns 0x300 probabilities: 0x100 for plain decoding, then 0x100 each for a
  // predicted bit of 0 and of 1.
  std::vector<uint16_t> literals(static_cast<size_t>(0x300) << (lc + lp), kProbInit);
  std::array<uint16_t, 12 << 4> is_match, is_rep0_long;
  std::array<uint16_t, 12> is_rep, is_rep_g0, is_rep_g1, is_rep_g2;
  std::array<uint16_t, 4 * 64> slots;
  // Shared by distance slots 4 to 13. The highest index is reached in slot 13: 96 - 13 + 31 = 114.
  std::array<uint16_t, 1 + 114> special;
  std::array<uint16_t, 16> align;
  for (auto* a : {&is_match, &is_rep0_long}) a->fill(kProbInit);
  for (auto* a : {&is_rep, &is_rep_g0, &is_rep_g1, &is_rep_g2}) a->fill(kProbInit);
  slots.fill(kProbInit);
  special.fill(kProbInit);
  align.fill(kProbInit);
  LengthCoder lengths, rep_lengths;

  uint64_t produced = 0;
  uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
  unsigned state = 0;
  auto put = [&](uint8_t b) {
    window.Put(b);
    ++produced;
    return out.Put(b);
  };
  // Sends out what is still buffered, even before a corrupt result. A refusal by the sink wins
  // over any other result.
  auto finish = [&](DecodeResult r) {
    if (!out.Flush() && r == DecodeResult::kEnd) r = DecodeResult::kStopped;
    return out.ok() ? r : DecodeResult::kStopped;
  };
  while (produced < size) {
    if (cancelled) return finish(DecodeResult::kStopped);
    if (rc.bad()) return finish(DecodeResult::kCorrupt);
    const uint32_t pos_state = static_cast<uint32_t>(produced) & ((1u << pb) - 1);
    if (rc.Bit(&is_match[(state << 4) + pos_state]) == 0) {
      // The context joins the low lp bits of the output position with the top lc bits of the
      // previous byte, which counts as 0 at the start.
      const uint32_t prev = window.empty() ? 0 : window.Back(1);
      const uint32_t lit_state =
          ((static_cast<uint32_t>(produced) & ((1u << lp) - 1)) << lc) + (prev >> (8 - lc));
      uint16_t* probs = &literals[lit_state * 0x300];
      uint32_t symbol = 1;
      // States from 7 up mean the last step was a match. The byte at the old distance then
      // predicts this literal bit by bit, until the first wrong guess; the plain loop below
      // finishes the remaining bits.
      if (state >= 7 && window.Has(static_cast<uint64_t>(rep0) + 1)) {
        uint32_t match = window.Back(rep0 + 1);
        while (symbol < 0x100) {
          const uint32_t match_bit = (match >> 7) & 1;
          match <<= 1;
          const uint32_t bit = rc.Bit(&probs[((1 + match_bit) << 8) + symbol]);
          symbol = (symbol << 1) | bit;
          if (match_bit != bit) break;
        }
      }
      while (symbol < 0x100) symbol = (symbol << 1) | rc.Bit(&probs[symbol]);
      state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
      if (!put(static_cast<uint8_t>(symbol))) return finish(DecodeResult::kStopped);
      continue;
    }
    uint32_t len;
    if (rc.Bit(&is_rep[state]) != 0) {
      if (window.empty()) return finish(DecodeResult::kCorrupt);
      if (rc.Bit(&is_rep_g0[state]) == 0) {
        // A single byte copied from the last distance, with no length coded.
        if (rc.Bit(&is_rep0_long[(state << 4) + pos_state]) == 0) {
          state = state < 7 ? 9 : 11;
          if (!window.Has(static_cast<uint64_t>(rep0) + 1)) return finish(DecodeResult::kCorrupt);
          if (!put(window.Back(rep0 + 1))) return finish(DecodeResult::kStopped);
          continue;
        }
      } else {
        // The chosen distance moves to the front and those ahead of it shift back one place. With
        // rep3 chosen, the order 0,1,2,3 becomes 3,0,1,2.
        uint32_t dist;
        if (rc.Bit(&is_rep_g1[state]) == 0) {
          dist = rep1;
        } else {
          if (rc.Bit(&is_rep_g2[state]) == 0) {
            dist = rep2;
          } else {
            dist = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = dist;
      }
      len = rep_lengths.Decode(rc, pos_state);
      state = state < 7 ? 8 : 11;
    } else {
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      len = lengths.Decode(rc, pos_state);
      state = state < 7 ? 7 : 10;
      // Short matches have their own slot statistics: coded lengths 0, 1 and 2 each get a table,
      // and 3 and up share the fourth.
      const uint32_t slot = rc.Tree(&slots[std::min<uint32_t>(len, 3) * 64], 6);
      uint32_t dist;
      if (slot < 4) {
        dist = slot;
      } else {
        // The slot gives the top two bits of the distance and how many follow. Slot 10 has 4 more
        // bits and covers 32 to 47. From slot 14 on, the middle bits are unmodelled and just the
        // lowest four use the align table.
        const int direct = static_cast<int>(slot >> 1) - 1;
        dist = (2 | (slot & 1)) << direct;
        if (slot < 14) {
          dist += rc.ReverseTree(&special[dist - slot], direct);
        } else {
          dist += rc.Direct(direct - 4) << 4;
          dist += rc.ReverseTree(align.data(), 4);
        }
      }
      // This distance is the end marker. It has to be caught before rep0 is used, since rep0 + 1
      // would no longer fit in 32 bits.
      if (dist == 0xFFFFFFFFu) return finish(rc.bad() ? DecodeResult::kCorrupt : DecodeResult::kEnd);
      rep0 = dist;
    }
    if (!window.Has(static_cast<uint64_t>(rep0) + 1)) return finish(DecodeResult::kCorrupt);
    // Each byte goes into the window before the next is read, so a match may overlap its own
    // output: rep0 of 0 repeats the last byte. The copy is cut off at `size`, whatever length was
    // coded.
    for (len += 2; len > 0 && produced < size; --len) {
      if (!put(window.Back(rep0 + 1))) return finish(DecodeResult::kStopped);
    }
  }
  return finish(rc.bad() ? DecodeResult::kCorrupt : DecodeResult::kEnd);
}

// ---- BZip2 ----

namespace {

// Takes the highest bit of each byte first, unlike the deflate reader further down.
class BitIn {
 public:
  explicit BitIn(ByteIn& in) : in_(in) {}
  uint32_t Bits(int n) {
    uint32_t r = 0;
    while (n-- > 0) {
      if (count_ == 0) {
        byte_ = in_.Byte();
        count_ = 8;
      }
      r = (r << 1) | ((byte_ >> --count_) & 1);
    }
    return r;
  }
  void Align() { count_ = 0; }
  bool bad() const { return in_.past_end(); }

 private:
  ByteIn& in_;
  uint32_t byte_ = 0;
  int count_ = 0;
};

// The checksum's remainder for one byte placed at the top of the register, matching the top-first
// order in which emit() feeds bytes.
uint32_t BzCrcTable(uint32_t i) {
  uint32_t c = i << 24;
  for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
  return c;
}

struct BzCrc {
  std::array<uint32_t, 256> table;
  BzCrc() {
    for (uint32_t i = 0; i < 256; ++i) table[i] = BzCrcTable(i);
  }
};

constexpr int kBzMaxCode = 20;
constexpr int kBzMaxAlpha = 258;
constexpr int kBzMaxSelectors = 18002;

// One of a block's Huffman tables, decoded a bit at a time (canonical codes).
struct BzTable {
  std::array<uint16_t, kBzMaxCode + 1> counts{};
  std::array<uint16_t, kBzMaxAlpha> symbols{};
  void Build(const uint8_t* lengths, int alpha) {
    counts.fill(0);
    for (int s = 0; s < alpha; ++s) ++counts[lengths[s]];
    int at = 0;
    for (int len = 1; len <= kBzMaxCode; ++len)
      for (int s = 0; s < alpha; ++s)
        if (lengths[s] == len) symbols[at++] = static_cast<uint16_t>(s);
  }
  // -1 for a code that is not in the table.
  int Decode(BitIn& bits) const { return DecodeCanonical<kBzMaxCode>(bits, counts, symbols); }
};

}  // namespace

DecodeResult ZipDecodeBzip2(RangeReader& reader, const ArjSink& sink, const bool& cancelled) {
  ByteIn in(reader);
  BitIn bits(in);
  Output out(sink);
  auto finish = [&](DecodeResult r) {
    out.Flush();
    return out.ok() ? r : DecodeResult::kStopped;
  };
  // Static, so the table is built on the first call and shared by later ones.
  static const BzCrc crc;
  std::vector<uint8_t> block;
  std::vector<uint32_t> next;
  bool any_stream = false;
  // Streams may follow one another; the data ends after a stream's end.
  for (;;) {
    const uint32_t magic = bits.Bits(24);
    // Running out of input here is a normal end once one stream has been read; with none read, the
    // magic test below reports damage. Other data after a complete stream is also taken as the
    // end.
    if (bits.bad() && any_stream) return finish(DecodeResult::kEnd);
    if (magic != 0x425A68u) return finish(any_stream ? DecodeResult::kEnd : DecodeResult::kCorrupt);
    const uint32_t level = bits.Bits(8);
    if (level < '1' || level > '9') return finish(DecodeResult::kCorrupt);
    any_stream = true;
    const uint32_t max_block = (level - '0') * 100000;
    for (;;) {
      if (cancelled) return finish(DecodeResult::kStopped);
      const uint32_t hi = bits.Bits(24), lo = bits.Bits(24);
      if (bits.bad()) return finish(DecodeResult::kCorrupt);
      if (hi == 0x177245 && lo == 0x385090) {
        bits.Bits(32);  // the stream's checksum: each block's was checked
        bits.Align();
        break;
      }
      if (hi != 0x314159 || lo != 0x265359) return finish(DecodeResult::kCorrupt);
      const uint32_t block_crc = bits.Bits(32);
      if (bits.Bits(1) != 0) return finish(DecodeResult::kCorrupt);  // randomised: long obsolete
      const uint32_t orig_ptr = bits.Bits(24);
      // The byte values in use.
      std::array<uint8_t, 256> seq_to_unseq;
      int in_use = 0;
      // A two-level bitmap: one bit per group of 16 values, then 16 bits for each group present.
      // Value 0x61 needs bit 0x0200 here and 0x4000 in its group's word.
      const uint32_t ranges = bits.Bits(16);
      for (int i = 0; i < 16; ++i) {
        if (!(ranges & (0x8000u >> i))) continue;
        const uint32_t used = bits.Bits(16);
        for (int j = 0; j < 16; ++j)
          if (used & (0x8000u >> j)) seq_to_unseq[in_use++] = static_cast<uint8_t>(i * 16 + j);
      }
      if (in_use == 0) return finish(DecodeResult::kCorrupt);
      // Two run symbols, in_use - 1 move-to-front indexes (index 0 is expressed by runs) and the
      // end-of-block symbol.
      const int alpha = in_use + 2;
      const int groups = static_cast<int>(bits.Bits(3));
      const int selector_count = static_cast<int>(bits.Bits(15));
      if (groups < 2 || groups > 6 || selector_count < 1) return finish(DecodeResult::kCorrupt);
      std::vector<uint8_t> selectors;
      selectors.reserve(std::min(selector_count, kBzMaxSelectors));
      std::array<uint8_t, 6> mtf_groups = {0, 1, 2, 3, 4, 5};
      for (int i = 0; i < selector_count; ++i) {
        // Each selector is a count of 1 bits into a move-to-front list of tables. From order 0,1,2
        // the bits 1,1,0 pick table 2 and leave 2,0,1.
        int j = 0;
        while (bits.Bits(1) != 0) {
          if (++j >= groups || bits.bad()) return finish(DecodeResult::kCorrupt);
        }
        const uint8_t g = mtf_groups[j];
        for (; j > 0; --j) mtf_groups[j] = mtf_groups[j - 1];
        mtf_groups[0] = g;
        if (i < kBzMaxSelectors) selectors.push_back(g);  // beyond that never used
      }
      std::array<BzTable, 6> tables;
      for (int t = 0; t < groups; ++t) {
        std::array<uint8_t, kBzMaxAlpha> lengths;
        int len = static_cast<int>(bits.Bits(5));
        for (int s = 0; s < alpha; ++s) {
          // Lengths are coded as steps from the previous one: 0 accepts, 1,0 adds one and 1,1
          // takes one off. From 5, the bits 1,0,1,0,0 give 7. The range test at every step keeps
          // Build() from indexing outside `counts`.
          for (;;) {
            if (len < 1 || len > kBzMaxCode || bits.bad()) return finish(DecodeResult::kCorrupt);
            if (bits.Bits(1) == 0) break;
            len += bits.Bits(1) == 0 ? 1 : -1;
          }
          lengths[s] = static_cast<uint8_t>(len);
        }
        tables[t].Build(lengths.data(), alpha);
      }
      // The symbols: move-to-front indexes with runs of the front byte.
      std::array<uint8_t, 256> mtf;
      for (int i = 0; i < 256; ++i) mtf[i] = static_cast<uint8_t>(i);
      block.clear();
      std::array<uint32_t, 256> counts{};
      uint32_t run = 0, run_bit = 1;
      size_t selector = 0;
      int left_in_group = 0;
      const BzTable* table = nullptr;
      for (;;) {
        // A fresh selector, and so perhaps another table, applies after every 50 symbols, run
        // symbols and the end symbol included.
        if (left_in_group == 0) {
          if (selector >= selectors.size()) return finish(DecodeResult::kCorrupt);
          table = &tables[selectors[selector++]];
          left_in_group = 50;
        }
        --left_in_group;
        const int sym = table->Decode(bits);
        if (sym < 0 || bits.bad()) return finish(DecodeResult::kCorrupt);
        if (sym <= 1) {  // RUNA, RUNB: a run length in bijective base 2
          // Bounds the run before it grows, so `run` cannot overflow. RUNA then RUNB give 1 + 4 =
          // 5.
          if (run_bit > max_block) return finish(DecodeResult::kCorrupt);
          run += run_bit << sym;
          run_bit <<= 1;
          continue;
        }
        // A run ends at the first other symbol, so it is written out before that symbol is
        // handled, the end of the block included.
        if (run > 0) {
          if (block.size() + run > max_block) return finish(DecodeResult::kCorrupt);
          const uint8_t b = seq_to_unseq[mtf[0]];
          block.insert(block.end(), run, b);
          counts[b] += run;
          run = 0;
          run_bit = 1;
        }
        if (sym == alpha - 1) break;  // end of block
        const int index = sym - 1;
        if (index >= in_use || block.size() >= max_block) return finish(DecodeResult::kCorrupt);
        const uint8_t v = mtf[index];
        for (int k = index; k > 0; --k) mtf[k] = mtf[k - 1];
        mtf[0] = v;
        const uint8_t b = seq_to_unseq[v];
        block.push_back(b);
        ++counts[b];
      }
      // Also turns away an empty block, for which no start position is valid.
      if (orig_ptr >= block.size()) return finish(DecodeResult::kCorrupt);
      // Undo the sort: next[] walks the rotation from its original start.
      next.resize(block.size());
      std::array<uint32_t, 256> start;
      uint32_t sum = 0;
      for (int c = 0; c < 256; ++c) {
        start[c] = sum;
        sum += counts[c];
      }
      // start[c] is where byte c begins in the sorted column, and each occurrence takes the next
      // place. For block "ba", next becomes {1, 0}; with orig_ptr 0 the walk starts at 1 and gives
      // "ab".
      for (uint32_t i = 0; i < block.size(); ++i) next[start[block[i]]++] = i;
      // Undo the first run-length step (four equal bytes, then a count) and check the sum.
      uint32_t check = 0xFFFFFFFFu;
      auto emit = [&](uint8_t b) {
        check = (check << 8) ^ crc.table[(check >> 24) ^ b];
        return out.Put(b);
      };
      uint32_t p = next[orig_ptr];
      int same = 0;
      int last = -1;
      for (size_t k = 0; k < block.size(); ++k) {
        const uint8_t b = block[p];
        p = next[p];
        // After four equal bytes the next one is a count of further copies and not data: a,a,a,a,3
        // makes seven. Resetting `last` to -1, which no byte equals, starts the counting afresh.
        if (same == 4) {
          for (uint32_t r = 0; r < b; ++r)
            if (!emit(static_cast<uint8_t>(last))) return finish(DecodeResult::kStopped);
          same = 0;
          last = -1;
          continue;
        }
        same = b == last ? same + 1 : 1;
        last = b;
        if (!emit(b)) return finish(DecodeResult::kStopped);
      }
      // The sum covers the unpacked bytes and can be compared only now, so the sink may already
      // have received data from a block that proves corrupt.
      if (~check != block_crc) return finish(DecodeResult::kCorrupt);
      if (cancelled) return finish(DecodeResult::kStopped);
    }
  }
}

// ---- Deflate64 ----

namespace {

// Bits of a deflate stream, lowest first.
class LowBitIn {
 public:
  explicit LowBitIn(ByteIn& in) : in_(in) {}
  // Tops up by whole bytes only as far as needed, so fewer than 8 bits remain held after a call.
  // With n of 0 it reads nothing and returns 0, which codes without extra bits rely on.
  uint32_t Bits(int n) {
    while (count_ < n) {
      held_ |= static_cast<uint64_t>(in_.Byte()) << count_;
      count_ += 8;
    }
    const uint32_t r = static_cast<uint32_t>(held_ & ((1ull << n) - 1));
    held_ >>= n;
    count_ -= n;
    return r;
  }
  void Align() {
    held_ >>= count_ % 8;
    count_ -= count_ % 8;
  }
  bool bad() const { return in_.past_end(); }

 private:
  ByteIn& in_;
  uint64_t held_ = 0;
  int count_ = 0;
};

constexpr int kInflateMaxBits = 15;

// A canonical Huffman code of a deflate block, decoded a bit at a time.
struct InflateCode {
  std::array<uint16_t, kInflateMaxBits + 1> counts{};
  std::array<uint16_t, 288> symbols{};
  // False for lengths that promise more codes than exist.
  bool Build(const uint8_t* lengths, int n) {
    counts.fill(0);
    for (int s = 0; s < n; ++s) ++counts[lengths[s]];
    // `left` counts the unused codes at each length. Three codes of length 1 give 2 - 3 = -1 and
    // are refused. Codes left over are accepted, and Decode() returns -1 if the data uses one.
    int left = 1;
    for (int len = 1; len <= kInflateMaxBits; ++len) {
      left = (left << 1) - counts[len];
      if (left < 0) return false;
    }
    // offsets[len] is where that length's symbols begin; filling in symbol order gives the order
    // DecodeCanonical() expects. Length 0 means an unused symbol.
    std::array<uint16_t, kInflateMaxBits + 1> offsets{};
    for (int len = 1; len < kInflateMaxBits; ++len) offsets[len + 1] = offsets[len] + counts[len];
    for (int s = 0; s < n; ++s)
      if (lengths[s] != 0) symbols[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
    return true;
  }
  int Decode(LowBitIn& bits) const {
    return DecodeCanonical<kInflateMaxBits>(bits, counts, symbols);
  }
};

// Deflate64: lengths as deflate's but code 285 is 3 plus 16 extra bits; 32 distance codes
// reach back 64 KB.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
// Extra bits are added to the base: code 266 has base 13 and one extra bit, so it means 13 or 14.
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr uint32_t kDistanceBase[32] = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
// The last code reaches 49153 + 16383 = 65536, exactly the size of the window.
constexpr uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                          11, 4, 12, 3, 13, 2, 14, 1, 15};

// The code lengths of a dynamic block into `lit` and `dist`; false when they are damaged.
bool ReadDynamicCodes(LowBitIn& bits, InflateCode* lit, InflateCode* dist) {
  const int nlen = static_cast<int>(bits.Bits(5)) + 257;
  const int ndist = static_cast<int>(bits.Bits(5)) + 1;
  const int ncode = static_cast<int>(bits.Bits(4)) + 4;
  if (nlen > 288) return false;
  // Used twice: first for the 19 lengths of the helper code, then for the real ones. That works
  // because the helper is built before the loop starts and at least 258 entries are then written
  // over it.
  std::array<uint8_t, 320> lengths{};
  for (int i = 0; i < ncode; ++i) lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(bits.Bits(3));
  InflateCode lencode;
  if (!lencode.Build(lengths.data(), 19)) return false;
  int at = 0;
  while (at < nlen + ndist) {
    const int sym = lencode.Decode(bits);
    if (sym < 0 || bits.bad()) return false;
    if (sym < 16) {
      lengths[at++] = static_cast<uint8_t>(sym);
      continue;
    }
    uint8_t value = 0;
    int repeat;
    if (sym == 16) {
      // Symbol 16 repeats the previous length, so it cannot come first. Repeats may run on from
      // the literal lengths into the distance lengths, as both are one sequence.
      if (at == 0) return false;
      value = lengths[at - 1];
      repeat = 3 + static_cast<int>(bits.Bits(2));
    } else if (sym == 17) {
      repeat = 3 + static_cast<int>(bits.Bits(3));
    } else {
      repeat = 11 + static_cast<int>(bits.Bits(7));
    }
    if (at + repeat > nlen + ndist) return false;
    while (repeat-- > 0) lengths[at++] = value;
  }
  if (lengths[256] == 0) return false;  // a block must be able to end
  return lit->Build(lengths.data(), nlen) && dist->Build(lengths.data() + nlen, ndist);
}

}  // namespace

DecodeResult ZipDecodeDeflate64(RangeReader& reader, const ArjSink& sink, const bool& cancelled) {
  ByteIn in(reader);
  LowBitIn bits(in);
  Output out(sink);
  Window window(64 * 1024);
  auto finish = [&](DecodeResult r) {
    out.Flush();
    return out.ok() ? r : DecodeResult::kStopped;
  };
  auto put = [&](uint8_t b) {
    window.Put(b);
    return out.Put(b);
  };
  InflateCode lit, dist;
  for (bool last = false; !last;) {
    if (cancelled) return finish(DecodeResult::kStopped);
    last = bits.Bits(1) != 0;
    const uint32_t type = bits.Bits(2);
    if (bits.bad()) return finish(DecodeResult::kCorrupt);
    if (type == 0) {
      bits.Align();
      const uint32_t len = bits.Bits(16);
      // The length is followed by its complement. The zeros given past the end of the input fail
      // this test too.
      if ((bits.Bits(16) ^ 0xFFFF) != len) return finish(DecodeResult::kCorrupt);
      for (uint32_t i = 0; i < len; ++i) {
        const uint8_t b = static_cast<uint8_t>(bits.Bits(8));
        if (bits.bad()) return finish(DecodeResult::kCorrupt);
        if (!put(b)) return finish(DecodeResult::kStopped);
      }
      continue;
    }
    if (type == 1) {
      std::array<uint8_t, 288 + 32> lengths;
      std::fill(lengths.begin(), lengths.begin() + 144, 8);
      std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
      std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
      std::fill(lengths.begin() + 280, lengths.begin() + 288, 8);
      std::fill(lengths.begin() + 288, lengths.end(), 5);
      // These fixed lengths use up the code space exactly, so Build() cannot fail and its result
      // is not needed.
      lit.Build(lengths.data(), 288);
      dist.Build(lengths.data() + 288, 32);
    } else if (type == 2) {
      if (!ReadDynamicCodes(bits, &lit, &dist)) return finish(DecodeResult::kCorrupt);
    } else {
      return finish(DecodeResult::kCorrupt);
    }
    for (;;) {
      const int sym = lit.Decode(bits);
      if (sym < 0 || bits.bad()) return finish(DecodeResult::kCorrupt);
      if (sym < 256) {
        if (!put(static_cast<uint8_t>(sym))) return finish(DecodeResult::kStopped);
        continue;
      }
      if (sym == 256) break;
      // The fixed code also has symbols 286 and 287, which have no entry in the length tables.
      if (sym > 285) return finish(DecodeResult::kCorrupt);
      const uint32_t len = kLengthBase[sym - 257] + bits.Bits(kLengthExtra[sym - 257]);
      const int dsym = dist.Decode(bits);
      if (dsym < 0 || dsym >= 32) return finish(DecodeResult::kCorrupt);
      const uint32_t distance = kDistanceBase[dsym] + bits.Bits(kDistanceExtra[dsym]);
      // One check before the copy is enough, because the window never loses reach as bytes are
      // added.
      if (bits.bad() || !window.Has(distance)) return finish(DecodeResult::kCorrupt);
      for (uint32_t i = 0; i < len; ++i) {
        if (!put(window.Back(distance))) return finish(DecodeResult::kStopped);
      }
      // A single match can be up to 65538 bytes long, so cancelling is looked at after each match
      // and not just between blocks.
      if (cancelled) return finish(DecodeResult::kStopped);
    }
  }
  return finish(DecodeResult::kEnd);
}

}  // namespace archive
}  // namespace tarnex
