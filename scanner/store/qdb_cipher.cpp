/*
 * Derives the section key, check value and seed from a password, and XORs section data chunk by
 * chunk with a generated word stream.
 */
#include "store/qdb_cipher.h"

#include "store/qdb_format.h"

namespace qdb {

PasswordKeys MakePasswordKeys(const std::string& password) {
  PasswordKeys k;
  k.section_key = Sha1(password);
  k.check_value = Sha1(k.section_key.data(), k.section_key.size());
  k.seed = 0;
  for (int i = 0; i < 5; ++i) k.seed ^= DecodeLE32(k.section_key.data() + 4 * i);
  return k;
}

size_t CipherChunkSize(int64_t section_length) {
  if (section_length < 1024) return 1024;
  if (section_length > 524288) return 524288;
  return static_cast<size_t>(section_length);
}

void CipherChunk(uint8_t* data, size_t size, uint32_t seed) {
  uint32_t x = seed;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    x = 1664525u * x + 1013904223u;
    EncodeLE32(data + i, DecodeLE32(data + i) ^ x);
  }
  // A 10-byte chunk takes two whole words, then two bytes with a fresh x for each.
  for (; i < size; ++i) {
    x = 1664525u * x + 1013904223u;
    data[i] ^= static_cast<uint8_t>(x);
  }
}

}  // namespace qdb
