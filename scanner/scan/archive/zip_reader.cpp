// The ZIP reader: central directory first, data through each member's local header; deflate
// through zlib. ZIP64 archives and members are refused (they need sizes beyond what the scan
// unpacks anyway).
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "scan/archive/archive_format.h"
#include "scan/archive/archive_reader.h"
#include "scan/archive/member_names.h"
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

struct ZipMember {
  MemberInfo info;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint64_t csize = 0;
  uint64_t local = 0;  // local header offset in the file (bias applied)
  bool usable = false;
};

class ZipReader : public ArchiveReader {
 public:
  bool List(ByteSource& source, const std::string& /*path*/,
            std::vector<MemberInfo>* members) override {
    std::vector<ZipMember> all;
    if (!ReadDirectory(source, &all)) return false;
    for (const ZipMember& m : all) members->push_back(m.info);
    return true;
  }

  int Extract(ByteSource& source, const std::string& /*path*/,
              const std::vector<std::string>& masks, ExtractTarget& target,
              ExtractEvents& events) override {
    std::vector<ZipMember> all;
    if (!ReadDirectory(source, &all)) return 0;
    std::vector<const ZipMember*> chosen;
    uint64_t total = 0;
    for (const ZipMember& m : all) {
      if (!m.usable || !MemberSelected(m.info.name, masks)) continue;
      chosen.push_back(&m);
      total += m.csize;
    }
    const int before = target.unpacked();
    uint64_t done = 0;
    for (const ZipMember* m : chosen) {
      if (cancelled_ || target.full()) break;
      events.BeginMember(m->info.name);
      if (cancelled_) break;
      std::unique_ptr<MemberOutput> out = target.Create(m->info.name);
      if (out) {
        Unpack(source, *m, *out, events, done, total);
        out->Finish();
        events.Progress(100, Percent(done + m->csize, total));
      }
      done += m->csize;
    }
    return target.unpacked() - before;
  }

 private:
  bool ReadDirectory(ByteSource& source, std::vector<ZipMember>* members) {
    ZipEnd end;
    if (!FindZipEnd(source, &end)) return WalkLocalHeaders(source, members);
    if (end.zip64) return false;
    if (end.cd_size > end.offset || end.cd_size > kMaxCentralDirectory)
      return WalkLocalHeaders(source, members);
    const uint64_t cd_start = end.offset - end.cd_size;
    // Offsets count from the archive's start; a program in front shifts everything by the bias.
    const uint64_t bias = cd_start >= end.cd_offset ? cd_start - end.cd_offset : 0;
    std::vector<uint8_t> cd;
    if (!source.ReadExact(cd_start, static_cast<size_t>(end.cd_size), &cd)) return false;
    FieldReader f(cd.data(), cd.size());
    while (f.left() >= kZipCentralSize && Le32(f.here()) == kZipCentralSig) {
      f.Skip(4 + 2 + 2);
      ZipMember m;
      m.flags = f.U16();
      m.method = f.U16();
      f.Skip(2 + 2 + 4);
      const uint32_t csize = f.U32();
      const uint32_t usize = f.U32();
      const uint16_t name_len = f.U16();
      const uint16_t extra_len = f.U16();
      const uint16_t comment_len = f.U16();
      f.Skip(2 + 2 + 4);
      const uint32_t local = f.U32();
      f.Bytes(name_len, &m.info.name);
      f.Skip(static_cast<size_t>(extra_len) + comment_len);
      if (!f.ok()) break;
      m.info.size = usize;
      m.info.encrypted = (m.flags & 0x0001) != 0;
      m.info.folder = !m.info.name.empty() &&
                      (m.info.name.back() == '/' || m.info.name.back() == '\\');
      m.csize = csize;
      m.local = bias + local;
      const bool zip64 = csize == 0xFFFFFFFFu || usize == 0xFFFFFFFFu || local == 0xFFFFFFFFu;
      m.usable = !zip64 && !m.info.encrypted && !m.info.folder &&
                 (m.method == 0 || m.method == 8);
      members->push_back(std::move(m));
    }
    return true;
  }

  // A ZIP cut short has no central directory: its members are found from the local headers
  // at the front, as far as their sizes are known (a member whose sizes follow its data is
  // the last one found, deflated data ending by itself).
  bool WalkLocalHeaders(ByteSource& source, std::vector<ZipMember>* members) {
    const uint64_t size = source.Size();
    uint64_t at = 0;
    std::vector<uint8_t> h;
    while (source.ReadExact(at, kZipLocalSize, &h) && Le32(h.data()) == kZipLocalSig) {
      ZipMember m;
      m.flags = Le16(&h[6]);
      m.method = Le16(&h[8]);
      const uint32_t csize = Le32(&h[18]);
      const uint32_t usize = Le32(&h[22]);
      const uint64_t data = at + kZipLocalSize + Le16(&h[26]) + Le16(&h[28]);
      std::vector<uint8_t> name;
      if (data > size || !source.ReadExact(at + kZipLocalSize, Le16(&h[26]), &name)) break;
      m.info.name.assign(name.begin(), name.end());
      m.info.encrypted = (m.flags & 0x0001) != 0;
      m.info.folder = !m.info.name.empty() &&
                      (m.info.name.back() == '/' || m.info.name.back() == '\\');
      m.local = at;
      const bool trailing_sizes = (m.flags & 0x0008) != 0;
      m.csize = trailing_sizes ? size - data : csize;
      m.info.size = trailing_sizes ? 0 : usize;
      const bool zip64 = csize == 0xFFFFFFFFu || usize == 0xFFFFFFFFu;
      m.usable = !zip64 && !m.info.encrypted && !m.info.folder &&
                 (m.method == 8 || (m.method == 0 && !trailing_sizes));
      members->push_back(std::move(m));
      if (trailing_sizes || zip64) break;
      at = data + csize;
    }
    return !members->empty();
  }

  // Writes one member's data; stops quietly at damage, the limits or a cancel.
  void Unpack(ByteSource& source, const ZipMember& m, MemberOutput& out, ExtractEvents& events,
              uint64_t done_before, uint64_t total) {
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
      events.Progress(std::min(99, Percent(out.written(), m.info.size)),
                      Percent(done_before + in.consumed(), total));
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
