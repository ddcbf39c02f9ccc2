// Password protection of the two sections of a store file.
//
// Section key = SHA-1(password); check value = SHA-1(section key). A section of length L is
// processed in chunks of C = min(max(L, 1024), 524288) bytes (the last chunk holds L mod C bytes);
// each chunk starts from the seed s = XOR of the key's five little-endian words and XORs every
// whole word with the next value of x = 1664525*x + 1013904223, each remaining byte with the
// low 8 bits of the next value. Enciphering and deciphering are the same operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/sha1.h"

namespace qdb {

struct PasswordKeys {
  Sha1Digest section_key;
  Sha1Digest check_value;
  uint32_t seed;
};

PasswordKeys MakePasswordKeys(const std::string& password);

// The chunk length for a section of `section_length` bytes.
size_t CipherChunkSize(int64_t section_length);

// Applies the cipher to one chunk (its whole length, starting from the seed).
void CipherChunk(uint8_t* data, size_t size, uint32_t seed);

}  // namespace qdb
