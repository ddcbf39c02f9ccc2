// The ZIP reader: central directory first, data through each member's local header; deflate
// through zlib, Deflate64, LZMA and BZip2 through our own decoders. ZIP64 archives and members are refused (they need sizes beyond what the scan
// unpacks anyway).
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "scan/archive/archive_format.h"
#include "scan/archive/archive_reader.h"
#include "scan/archive/member_names.h"
#include "scan/archive/zip_decode.h"
#include "scan/archive/zip_format.h"

namespace tarnex {
namespace archive {

bool FindZipEnd(ByteSource& source, ZipEnd* end) {
  const uint64_t size = source.Size();
  if (size < kZipEndSize) return false;
  const size_t window = static_cast<size_t>(std::min<uint64_t>(size, kZipEndSize + 0xFFFF));
  std::vector<uint8_t> tail;
  if (!source.ReadExact(size - window, window, &tail)) return false;
  for (size_t i = window - kZipEndSize + 1; i-- > 0;) {
    const uint8_t* p = tail.data() + i;
    if (Le32(p) != kZipEndSig) continue;
    const uint16_t comment = Le16(p + 20);
    if (i + kZipEndSize + comment > window) continue;  // a comment longer than the file: not it
    end->offset = size - window + i;
    end->entries = Le16(p + 10);
    end->cd_size = Le32(p + 12);
    end->cd_offset = Le32(p + 16);
    end->zip64 = end->entries == 0xFFFF || end->cd_size == 0xFFFFFFFFu ||
                 end->cd_offset == 0xFFFFFFFFu ||
                 (i >= 20 && Le32(p - 20) == kZip64LocatorSig);
    return true;
  }
  return false;
}

namespace {

constexpr uint64_t kMaxCentralDirectory = 64ull << 20;

std::string ZipMethodName(uint16_t method) {
  switch (method) {
    case 1: return "method 1 (Shrink)";
    case 2: case 3: case 4: case 5: return "method " + std::to_string(method) + " (Reduce)";
    case 6: return "method 6 (Implode)";
    case 9: return "method 9 (Deflate64)";
    case 10: return "method 10 (PKWARE Implode)";
    case 12: return "method 12 (BZip2)";
    case 14: return "method 14 (LZMA)";
    case 93: return "method 93 (Zstandard)";
    case 95: return "method 95 (XZ)";
    case 97: return "method 97 (WavPack)";
    case 98: return "method 98 (PPMd)";
    case 99: return "method 99 (AES encryption)";
    default: return "method " + std::to_string(method);
  }
}

struct ZipMember {
  MemberInfo info;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint64_t csize = 0;
  uint64_t local = 0;  // local header offset in the file (bias applied)
  bool size_known = true;  // false when the sizes follow the data
  bool usable = false;
  std::string why;  // what keeps a member that is not usable from being unpacked
};

class ZipReader : public ArchiveReader {
 public:
  bool List(ByteSource& source, const std::string& /*path*/,
            std::vector<MemberInfo>* members) override {
    return Walk(source, [&](const ZipMember& m, int) {
      members->push_back(m.info);
      return true;
    });
  }

  int Extract(ByteSource& source, const std::string& /*path*/,
              const std::vector<std::string>& masks, ExtractTarget& target,
              ExtractEvents& events) override {
    const int before = target.unpacked();
    uint64_t seen = 0;
    // One entry at a time: nothing is kept per entry, and skipped entries count as work too.
    Walk(source, [&](const ZipMember& m, int percent) {
      if (cancelled_ || !target.Tried()) return false;
      // Every 100 entries the scan hears of it, whether they are written or skipped, so the
      // window stays answerable and a stop request is seen.
      if (++seen % 100 == 0) {
        events.Progress(0, percent);
        if (cancelled_) return false;
      }
      if (m.info.folder || !MemberSelected(m.info.name, masks)) return true;
      if (!m.usable) {
        // Encrypted members are passed over (no password is ever tried); anything else the
        // scan cannot unpack is said.
        if (!m.info.encrypted) target.NoteShortfall("member " + m.info.name + " " + m.why);
        return true;
      }
      if (target.full()) return false;
      events.BeginMember(m.info.name);
      if (cancelled_) return false;
      std::unique_ptr<MemberOutput> out = target.Create(m.info.name);
      if (out) {
        Unpack(source, m, *out, events, percent);
        out->Finish();
        events.Progress(100, percent);
      }
      return true;
    });
    return target.unpacked() - before;
  }

 private:
  // Calls visit(member, archive percent after it) for each member in the archive's order until
  // it returns false. False when the archive's directory cannot be read at all.
  template <class Visit>
  bool Walk(ByteSource& source, Visit visit) {
    ZipEnd end;
    if (!FindZipEnd(source, &end)) return WalkLocalHeaders(source, visit);
    if (end.zip64) return false;
    if (end.cd_size > end.offset || end.cd_size > kMaxCentralDirectory)
      return WalkLocalHeaders(source, visit);
    const uint64_t cd_start = end.offset - end.cd_size;
    const uint64_t cd_end = end.offset;
    // Offsets count from the archive's start; a program in front shifts everything by the bias.
    const uint64_t bias = cd_start >= end.cd_offset ? cd_start - end.cd_offset : 0;
    HeaderWindow window(source);
    uint64_t at = cd_start;
    while (cd_end - at >= kZipCentralSize) {
      const uint8_t* p = window.At(at, kZipCentralSize);
      if (p == nullptr || Le32(p) != kZipCentralSig) break;
      ZipMember m;
      m.flags = Le16(p + 8);
      m.method = Le16(p + 10);
      const uint32_t csize = Le32(p + 20);
      const uint32_t usize = Le32(p + 24);
      const uint16_t name_len = Le16(p + 28);
      const uint64_t next = at + kZipCentralSize + name_len + Le16(p + 30) + Le16(p + 32);
      const uint32_t local = Le32(p + 42);
      if (next > cd_end) break;
      const uint8_t* name = window.At(at + kZipCentralSize, name_len);
      if (name == nullptr) break;
      m.info.name.assign(reinterpret_cast<const char*>(name), name_len);
      m.info.size = usize;
      m.info.encrypted = (m.flags & kZipFlagEncrypted) != 0;
      m.info.folder = !m.info.name.empty() &&
                      (m.info.name.back() == '/' || m.info.name.back() == '\\');
      m.csize = csize;
      m.local = bias + local;
      const bool zip64 = csize == 0xFFFFFFFFu || usize == 0xFFFFFFFFu || local == 0xFFFFFFFFu;
      Judge(m, zip64, false);
      if (!visit(m, Percent(next - cd_start, end.cd_size))) break;
      at = next;
    }
    return true;
  }

  // Whether the scan can unpack a member, and if not (encryption aside) why.
  static void Judge(ZipMember& m, bool zip64, bool trailing_sizes) {
    if (zip64) {
      m.why = "has ZIP64 sizes";
    } else if (m.method == 0 && trailing_sizes) {
      m.why = "is stored with its size behind its data";
    } else if (m.method != 0 && m.method != 8 && m.method != 9 && m.method != 12 &&
               m.method != 14) {
      m.why = "is packed with " + ZipMethodName(m.method);
    }
    m.usable = m.why.empty() && !m.info.encrypted && !m.info.folder;
  }

  // A ZIP cut short has no central directory: its members are found from the local headers
  // at the front, as far as their sizes are known (a member whose sizes follow its data is
  // the last one found, deflated data ending by itself).
  template <class Visit>
  bool WalkLocalHeaders(ByteSource& source, Visit visit) {
    const uint64_t size = source.Size();
    HeaderWindow window(source);
    uint64_t at = 0;
    bool any = false;
    for (const uint8_t* h; (h = window.At(at, kZipLocalSize)) != nullptr && Le32(h) == kZipLocalSig;) {
      ZipMember m;
      m.flags = Le16(h + 6);
      m.method = Le16(h + 8);
      const uint32_t csize = Le32(h + 18);
      const uint32_t usize = Le32(h + 22);
      const uint16_t name_len = Le16(h + 26);
      const uint64_t data = at + kZipLocalSize + name_len + Le16(h + 28);
      if (data > size) break;
      const uint8_t* name = window.At(at + kZipLocalSize, name_len);
      if (name == nullptr) break;
      m.info.name.assign(reinterpret_cast<const char*>(name), name_len);
      m.info.encrypted = (m.flags & kZipFlagEncrypted) != 0;
      m.info.folder = !m.info.name.empty() &&
                      (m.info.name.back() == '/' || m.info.name.back() == '\\');
      m.local = at;
      const bool trailing_sizes = (m.flags & kZipFlagSizesAfter) != 0;
      m.csize = trailing_sizes ? size - data : csize;
      m.info.size = trailing_sizes ? 0 : usize;
      m.size_known = !trailing_sizes;
      const bool zip64 = csize == 0xFFFFFFFFu || usize == 0xFFFFFFFFu;
      Judge(m, zip64, trailing_sizes);
      any = true;
      const uint64_t next = data + m.csize;
      if (!visit(m, Percent(std::min(next, size), size))) break;
      if (trailing_sizes || zip64) break;
      at = next;
    }
    return any;
  }

  // Writes one member's data; stops quietly at damage, the limits or a cancel.
  void Unpack(ByteSource& source, const ZipMember& m, MemberOutput& out, ExtractEvents& events,
              int archive_percent) {
    std::vector<uint8_t> head;
    if (!source.ReadExact(m.local, kZipLocalSize, &head) || Le32(head.data()) != kZipLocalSig)
      return;
    const uint64_t data = m.local + kZipLocalSize + Le16(&head[26]) + Le16(&head[28]);
    const uint64_t size = source.Size();
    if (data > size) return;
    // A truncated archive gives what is there.
    RangeReader in(source, data, data + std::min<uint64_t>(m.csize, size - data));
    // Every megabyte written, the scan hears of it: a large member must not hold up the
    // window or a stop request.
    uint64_t next_report = 1u << 20;
    auto report = [&]() {
      if (out.written() < next_report) return;
      next_report = out.written() + (1u << 20);
      events.Progress(std::min(99, Percent(out.written(), m.info.size)), archive_percent);
    };
    if (m.method == 0) {
      size_t n = 0;
      while (!cancelled_) {
        const uint8_t* chunk = in.Next(&n);
        if (n == 0 || !out.Write(chunk, n)) return;
        report();
      }
      return;
    }
    if (m.method == 9 || m.method == 12 || m.method == 14) {
      const ArjSink sink = [&](const uint8_t* bytes, size_t n) {
        if (!out.Write(bytes, n)) return false;
        report();
        return !cancelled_;
      };
      if (m.method == 9) {
        ZipDecodeDeflate64(in, sink, cancelled_);
      } else if (m.method == 12) {
        ZipDecodeBzip2(in, sink, cancelled_);
      } else {
        ZipDecodeLzma(in, m.size_known ? m.info.size : UINT64_MAX, sink, cancelled_);
      }
      return;
    }
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return;
    std::vector<uint8_t> buffer(64 * 1024);
    bool more = true;
    while (more && !cancelled_) {
      size_t n = 0;
      const uint8_t* chunk = in.Next(&n);
      if (n == 0) break;
      z.next_in = const_cast<Bytef*>(chunk);
      z.avail_in = static_cast<uInt>(n);
      // Until this chunk is used up and zlib holds no more output for it.
      do {
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        const int r = inflate(&z, Z_NO_FLUSH);
        const size_t produced = buffer.size() - z.avail_out;
        if (produced > 0 && !out.Write(buffer.data(), produced)) more = false;
        report();
        if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR)) more = false;
        if (r == Z_BUF_ERROR && produced == 0) break;  // needs the next chunk
      } while (more && !cancelled_ && (z.avail_in > 0 || z.avail_out == 0));
    }
    inflateEnd(&z);
  }
};

}  // namespace

std::unique_ptr<ArchiveReader> MakeZipReader() { return std::make_unique<ZipReader>(); }

uint32_t Crc32(const void* data, size_t n, uint32_t crc) {
  return static_cast<uint32_t>(
      crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(n)));
}

}  // namespace archive
}  // namespace tarnex
