// The LZMA, BZip2 and Deflate64 decoders on their own: whole members made by 7z of several sizes, then
// the same data damaged and cut short.
#include "scan/archive/zip_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "scan/archive/archive_test_util.h"
#include "scan/archive/zip_format.h"

namespace tarnex {
namespace archive {
namespace {

struct PackedMember {
  std::string name;
  uint16_t method = 0;
  uint64_t size = 0;
  std::string data;  // the packed bytes
};

// The members of a ZIP file, through its central directory.
std::vector<PackedMember> PackedMembers(const std::string& zip) {
  std::vector<PackedMember> members;
  MemorySource src(zip.data(), zip.size());
  ZipEnd end;
  if (!FindZipEnd(src, &end)) return members;
  const auto* p = reinterpret_cast<const uint8_t*>(zip.data());
  size_t at = end.cd_offset;
  for (int i = 0; i < end.entries && at + kZipCentralSize <= zip.size(); ++i) {
    PackedMember m;
    m.method = Le16(p + at + 10);
    const uint32_t csize = Le32(p + at + 20);
    m.size = Le32(p + at + 24);
    const uint16_t name_len = Le16(p + at + 28);
    m.name = zip.substr(at + kZipCentralSize, name_len);
    const uint32_t local = Le32(p + at + 42);
    const size_t data = local + kZipLocalSize + Le16(p + local + 26) + Le16(p + local + 28);
    m.data = zip.substr(data, csize);
    members.push_back(m);
    at += kZipCentralSize + name_len + Le16(p + at + 30) + Le16(p + at + 32);
  }
  return members;
}

struct Decoded {
  DecodeResult result;
  std::string bytes;
};

Decoded Decode(uint16_t method, const std::string& packed, uint64_t size,
               size_t refuse_after = SIZE_MAX) {
  MemorySource src(packed.data(), packed.size());
  RangeReader in(src, 0, packed.size());
  Decoded d;
  const ArjSink sink = [&](const uint8_t* data, size_t n) {
    d.bytes.append(reinterpret_cast<const char*>(data), n);
    return d.bytes.size() < refuse_after;
  };
  const bool cancelled = false;
  d.result = method == 14  ? ZipDecodeLzma(in, size, sink, cancelled)
             : method == 12 ? ZipDecodeBzip2(in, sink, cancelled)
                            : ZipDecodeDeflate64(in, sink, cancelled);
  return d;
}

std::string Sized(const std::string& name) {
  return ReadAll(std::string(ARCHIVE_FIXTURES) + kSep + "sizes" + kSep + name);
}

const char* const kMade[] = {"zip-lzma-sizes.zip", "zip-bzip2-sizes.zip",
                             "zip-deflate64-sizes.zip"};

TEST(ZipDecoders, WholeMembersOfSeveralSizes) {
  for (const char* f : kMade) {
    const std::vector<PackedMember> members = PackedMembers(ReadAll(Fixture(f)));
    ASSERT_EQ(members.size(), 4u) << f;
    for (const PackedMember& m : members) {
      ASSERT_TRUE(m.method == 9 || m.method == 12 || m.method == 14) << f << ": " << m.name;
      const std::string original = Sized(m.name);
      ASSERT_EQ(m.size, original.size()) << f << ": " << m.name;
      const Decoded d = Decode(m.method, m.data, m.size);
      EXPECT_EQ(d.result, DecodeResult::kEnd) << f << ": " << m.name;
      EXPECT_TRUE(d.bytes == original) << f << ": " << m.name << " differs (" << d.bytes.size()
                                       << " of " << original.size() << " bytes)";
      if (m.method == 14) {
        // 7z ends its LZMA data with a marker: the size is not needed to stop.
        const Decoded marker = Decode(m.method, m.data, UINT64_MAX);
        EXPECT_EQ(marker.result, DecodeResult::kEnd) << m.name;
        EXPECT_TRUE(marker.bytes == original) << m.name;
      }
    }
  }
}

TEST(ZipDecoders, EmptyMembers) {
  // A bzip2 stream of no blocks, and an LZMA member of size 0.
  const std::string bz("BZh9\x17\x72\x45\x38\x50\x90\0\0\0\0", 14);
  EXPECT_EQ(Decode(12, bz, 0).result, DecodeResult::kEnd);
  EXPECT_EQ(Decode(12, bz, 0).bytes, "");
  const std::string lzma("\x10\x02\x05\x00\x5d\x00\x00\x01\x00", 9);
  EXPECT_EQ(Decode(14, lzma, 0).result, DecodeResult::kEnd);
  EXPECT_EQ(Decode(14, lzma, 0).bytes, "");
  const std::string deflate("\x03\x00", 2);  // one fixed block holding only its end
  EXPECT_EQ(Decode(9, deflate, 0).result, DecodeResult::kEnd);
  EXPECT_EQ(Decode(9, deflate, 0).bytes, "");
}

// The large member of far repeats, packed by 7z as Deflate64, uses what plain deflate lacks
// (distances past 32 KB): an ordinary inflater refuses it, ours does not.
TEST(ZipDecoders, Deflate64IsNotPlainDeflate) {
  int seen = 0;
  for (const PackedMember& m : PackedMembers(ReadAll(Fixture("zip-deflate64-sizes.zip")))) {
    if (m.name != "s350k.bin") continue;
    ++seen;
    z_stream z{};
    ASSERT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    std::string out(m.size + 1000, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.data.data()));
    z.avail_in = static_cast<uInt>(m.data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    EXPECT_NE(r, Z_STREAM_END) << m.name;
    EXPECT_TRUE(Decode(9, m.data, m.size).bytes == Sized(m.name)) << m.name;
  }
  EXPECT_EQ(seen, 1);
}

TEST(ZipDecoders, StopWhenTheSinkIsFull) {
  for (const char* f : kMade) {
    for (const PackedMember& m : PackedMembers(ReadAll(Fixture(f)))) {
      if (m.size < 20000) continue;
      const Decoded d = Decode(m.method, m.data, m.size, 10240);
      EXPECT_EQ(d.result, DecodeResult::kStopped) << f << ": " << m.name;
      EXPECT_TRUE(d.bytes == Sized(m.name).substr(0, d.bytes.size())) << f << ": " << m.name;
      EXPECT_LT(d.bytes.size(), 64u * 1024) << f << ": " << m.name;
    }
  }
}

// Cut short or damaged anywhere: a result, bounded output, never a crash or a hang.
TEST(ZipDecoders, DamagedDataIsCorruptNotACrash) {
  for (const char* f : kMade) {
    for (const PackedMember& m : PackedMembers(ReadAll(Fixture(f)))) {
      if (m.size < 1000) continue;
      for (size_t cut : {size_t{0}, size_t{3}, size_t{9}, size_t{20}, m.data.size() / 2,
                         m.data.size() - 12}) {
        const Decoded d = Decode(m.method, m.data.substr(0, cut), m.size);
        EXPECT_EQ(d.result, DecodeResult::kCorrupt) << f << ": " << m.name << " cut at " << cut;
        EXPECT_LE(d.bytes.size(), m.size);
      }
      uint32_t seed = 12345;
      for (int trial = 0; trial < 200; ++trial) {
        std::string bad = m.data;
        for (int k = 0; k < 1 + trial % 4; ++k) {
          seed = seed * 1103515245u + 12345u;
          bad[(seed >> 8) % bad.size()] ^= static_cast<char>(1 + (seed >> 24) % 255);
        }
        // Without a size, only the data itself can end the LZMA member.
        const Decoded d = Decode(m.method, bad, m.method == 14 ? UINT64_MAX : m.size);
        if (m.method == 12 && d.result == DecodeResult::kEnd) {
          EXPECT_TRUE(d.bytes == Sized(m.name)) << "a damaged block passed its checksum";
        }
        EXPECT_LE(d.bytes.size(), 4u * m.size + 1000000u) << f << ": " << m.name;
      }
    }
  }
}

}  // namespace
}  // namespace archive
}  // namespace tarnex
