// Minimal PNG writer for test screenshots: 8-bit RGB, uncompressed deflate blocks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace harness {

// rgb holds width*height pixels, 3 bytes each, rows top to bottom.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);
bool WritePng(const std::string& path, uint32_t width, uint32_t height,
              const std::vector<uint8_t>& rgb);

}  // namespace harness
