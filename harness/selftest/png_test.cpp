// Screenshots must be valid PNG: inflate the image data back and compare the pixel rows.
#include <zlib.h>

#include <cstring>

#include "gtest/gtest.h"
#include "png_writer.h"

namespace {
// The cast on p[0] matters: shifted left by 24 as a plain int, a byte of 128 or more would reach
// the sign bit.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
}  // namespace

TEST(PngWriter, RoundTripsThroughZlib) {
  // At width 200 the rows take 601 * 120 = 72120 bytes, more than the 65535 one stored block can
  // hold.
  for (uint32_t w : {1u, 7u, 200u}) {  // 200x120 spans several stored blocks
    const uint32_t h = w == 200 ? 120 : 3;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 31 + 7);
    std::vector<uint8_t> png = harness::EncodePng(w, h, rgb);
    ASSERT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(Be32(&png[16]), w);
    EXPECT_EQ(Be32(&png[20]), h);
    // IHDR is 4 length + 4 type + 13 data + 4 CRC bytes, so IDAT's length field sits at 33.
    size_t idat = 8 + 25;  // signature + IHDR chunk
    ASSERT_EQ(std::memcmp(&png[idat + 4], "IDAT", 4), 0);
    uint32_t zlen = Be32(&png[idat]);
    // A chunk's CRC covers type and data but not the length, hence zlen + 4.
    uint32_t crc = crc32(0, &png[idat + 4], zlen + 4);
    EXPECT_EQ(Be32(&png[idat + 8 + zlen]), crc);
    std::vector<uint8_t> raw(size_t(h) * (w * 3 + 1));
    uLongf rawlen = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawlen, &png[idat + 8], zlen), Z_OK);
    ASSERT_EQ(rawlen, raw.size());
    for (uint32_t y = 0; y < h; ++y) {
      EXPECT_EQ(raw[y * (w * 3 + 1)], 0);
      EXPECT_EQ(std::memcmp(&raw[y * (w * 3 + 1) + 1], &rgb[size_t(y) * w * 3], w * 3), 0);
    }
  }
}
