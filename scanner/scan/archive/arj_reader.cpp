// The ARJ reader: walks the headers from the main header on, and unpacks methods 0 to 4.
#include <algorithm>

#include "scan/archive/archive_format.h"
#include "scan/archive/archive_reader.h"
#include "scan/archive/arj_decode.h"
#include "scan/archive/arj_format.h"
#include "scan/archive/member_names.h"

namespace tarnex {
namespace archive {

bool ReadArjHeader(ByteSource& source, uint64_t offset, ArjHeader* h) {
  std::vector<uint8_t> b;
  if (!source.ReadExact(offset, 4, &b) || b[0] != 0x60 || b[1] != 0xEA) return false;
  *h = ArjHeader();
  h->offset = offset;
  const size_t basic = Le16(&b[2]);
  if (basic == 0) {
    h->end = true;
    h->data = offset + 4;
    return true;
  }
  if (basic < kArjFixedBasic || basic > kArjMaxBasic) return false;
  if (!source.ReadExact(offset + 4, basic + 4, &b)) return false;
  if (Crc32(b.data(), basic) != Le32(&b[basic])) return false;
  const size_t first = b[0];
  if (first < kArjFixedBasic || first > basic) return false;
  h->flags = b[4];
  h->method = b[5];
  h->type = b[6];
  h->csize = Le32(&b[12]);
  h->osize = Le32(&b[16]);
  const auto name_end = std::find(b.begin() + static_cast<long>(first),
                                  b.begin() + static_cast<long>(basic), 0);
  if (name_end == b.begin() + static_cast<long>(basic)) return false;  // no terminator
  h->name.assign(b.begin() + static_cast<long>(first), name_end);
  // Extended headers: each one's size, its bytes and CRC; a size of 0 ends them.
  uint64_t at = offset + 4 + basic + 4;
  const uint64_t size = source.Size();
  for (;;) {
    if (!source.ReadExact(at, 2, &b)) return false;
    const uint16_t ext = Le16(b.data());
    at += 2;
    if (ext == 0) break;
    if (at + ext + 4 > size) return false;
    at += static_cast<uint64_t>(ext) + 4;
  }
  h->data = at;
  return true;
}

int64_t FindArjMain(ByteSource& source, uint64_t search) {
  const uint64_t size = source.Size();
  const size_t window = static_cast<size_t>(std::min<uint64_t>(size, search));
  std::vector<uint8_t> head;
  if (!source.ReadExact(0, window, &head)) return -1;
  // The cheap tests of a main header are made in the bytes already read; only a place that
  // passes them costs a header read and its CRC, and a program stuffed with such places gets
  // only so many of those: the search stays linear in the bytes it reads.
  constexpr int kMaxChecks = 1024;
  int checks = 0;
  for (size_t i = 0; i + 4 <= window; ++i) {
    if (head[i] != 0x60 || head[i + 1] != 0xEA) continue;
    const size_t basic = Le16(&head[i + 2]);
    if (basic < kArjFixedBasic || basic > kArjMaxBasic) continue;
    if (basic + 8 <= window - i) {
      const uint8_t* b = &head[i + 4];
      if (b[6] != 2 || b[0] < kArjFixedBasic || b[0] > basic) continue;
    }
    if (++checks > kMaxChecks) break;
    ArjHeader h;
    if (ReadArjHeader(source, i, &h) && !h.end && h.type == 2) return static_cast<int64_t>(i);
  }
  return -1;
}

namespace {

class ArjReader : public ArchiveReader {
 public:
  bool List(ByteSource& source, const std::string& /*path*/,
            std::vector<MemberInfo>* members) override {
    return Walk(source, [&](const ArjHeader& h, int) {
      MemberInfo info;
      info.name = h.name;
      info.size = h.osize;
      info.encrypted = (h.flags & 0x01) != 0;
      info.folder = h.type == 3;
      members->push_back(info);
      return true;
    });
  }

  int Extract(ByteSource& source, const std::string& /*path*/,
              const std::vector<std::string>& masks, ExtractTarget& target,
              ExtractEvents& events) override {
    const int before = target.unpacked();
    uint64_t seen = 0;
    // One header at a time: nothing is kept per entry, and skipped entries count as work too.
    Walk(source, [&](const ArjHeader& h, int percent) {
      if (cancelled_ || !target.Tried()) return false;
      // Every 100 entries the scan hears of it, written or skipped.
      if (++seen % 100 == 0) {
        events.Progress(0, percent);
        if (cancelled_) return false;
      }
      const bool file = h.type == 0 || h.type == 1;
      if (!file || !MemberSelected(h.name, masks)) return true;
      if ((h.flags & 0x01) != 0) return true;  // garbled: no password is ever tried
      if (h.method > 4) {
        target.NoteShortfall("member " + h.name + " is packed with method " +
                             std::to_string(h.method));
        return true;
      }
      if (target.full()) return false;
      events.BeginMember(h.name);
      if (cancelled_) return false;
      std::unique_ptr<MemberOutput> out = target.Create(h.name);
      if (out) {
        Unpack(source, h, *out, events, percent);
        out->Finish();
        events.Progress(100, percent);
      }
      return true;
    });
    return target.unpacked() - before;
  }

 private:
  // Calls visit(header, archive percent after it) for each member header until it returns
  // false. False when there is no main header.
  template <class Visit>
  bool Walk(ByteSource& source, Visit visit) {
    int64_t main = -1;
    ArjHeader h;
    if (ReadArjHeader(source, 0, &h) && !h.end && h.type == 2) {
      main = 0;
    } else {
      main = FindArjMain(source, kSfxSearch);
    }
    if (main < 0 || !ReadArjHeader(source, static_cast<uint64_t>(main), &h)) return false;
    const uint64_t size = source.Size();
    uint64_t at = h.data;
    // Every step moves forward by at least a header; damage ends the walk.
    while (at < size && ReadArjHeader(source, at, &h) && !h.end) {
      const uint64_t next = h.data + h.csize;
      if (!visit(h, Percent(std::min(next, size), size))) break;
      at = next;
    }
    return true;
  }

  void Unpack(ByteSource& source, const ArjHeader& h, MemberOutput& out, ExtractEvents& events,
              int archive_percent) {
    const uint64_t size = source.Size();
    if (h.data > size) return;
    RangeReader in(source, h.data, h.data + std::min<uint64_t>(h.csize, size - h.data));
    // Every megabyte written, the scan hears of it: a large member must not hold up the
    // window or a stop request.
    uint64_t next_report = 1u << 20;
    const ArjSink sink = [&](const uint8_t* data, size_t n) {
      const bool more = out.Write(data, n);
      if (out.written() >= next_report) {
        next_report = out.written() + (1u << 20);
        events.Progress(std::min(99, Percent(out.written(), h.osize)), archive_percent);
      }
      return more && !cancelled_;
    };
    switch (h.method) {
      case 0: {
        size_t n = 0;
        while (!cancelled_) {
          const uint8_t* chunk = in.Next(&n);
          if (n == 0 || !sink(chunk, n)) break;
        }
        break;
      }
      case 1:
      case 2:
      case 3:
        ArjDecodeHuffman(in, h.osize, sink, cancelled_);
        break;
      case 4:
        ArjDecodeFastest(in, h.osize, sink, cancelled_);
        break;
      default:
        break;
    }
  }
};

}  // namespace

std::unique_ptr<ArchiveReader> MakeArjReader() { return std::make_unique<ArjReader>(); }

}  // namespace archive
}  // namespace tarnex
