// MD5 of several independent messages at once: the vector unit's lanes each carry one message
// (SSE2: 4 lanes of 32-bit words a register, AVX2: 8, AVX-512: 16; on x86-64 three SSE2 or two
// AVX2 registers' worth of lanes run side by side, Md5UnitLanes), so one core computes many
// digests in about the time of one or two. Each digest is bit for bit the one Md5::Digest gives.
//
//   const Md5Unit unit = Md5BestUnit(true);          // once: what the processor has
//   const uint8_t* data[n]; size_t size[n]; uint8_t digest[n][16];
//   Md5Messages(unit, data, size, n, digest);        // any n; the lanes are refilled as
//                                                    // messages end, the longest first
//
// The vector code is compiled for its own instruction set function by function and is only run
// after CPUID has said the processor has it, so the program as a whole still runs on a processor
// without SSE2 (the scalar code is the fallback).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnex {

enum class Md5Unit { kScalar, kSse2, kAvx2, kAvx512 };

// The widest unit this processor and system can run. On 32-bit x86 a processor with SSE2 may still
// sit under a system that does not save the vector registers between tasks (Windows 95, NT 4);
// the processor says so only where the system uses the extended save (OSXSAVE), so a caller that
// knows its system saves them (anything that loads a program needing Windows Vista, say) passes
// true. On x86-64 the vector registers are always saved and the argument is ignored.
Md5Unit Md5BestUnit(bool system_saves_vector_registers);
// Whether `unit` can run here (same rule as Md5BestUnit with the argument true on x86-64 and the
// given one elsewhere).
bool Md5UnitUsable(Md5Unit unit, bool system_saves_vector_registers);
int Md5UnitLanes(Md5Unit unit);
const char* Md5UnitName(Md5Unit unit);

// The digests of `count` messages; data[i] may be null when size[i] is 0. `unit` must be usable.
void Md5Messages(Md5Unit unit, const uint8_t* const* data, const size_t* size, size_t count,
                 uint8_t (*digest)[16]);

}  // namespace tarnex
