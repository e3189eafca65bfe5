// Writing a jump over a function's entry while the process's other threads run.
#ifndef QORVAN_MADCHOOK_ENTRY_PATCH_H
#define QORVAN_MADCHOOK_ENTRY_PATCH_H

#include <cstddef>
#include <cstdint>

namespace madchook {

constexpr std::size_t kJumpLength = 5;  // E9 rel32

// Overwrites the first kJumpLength bytes at entry with `jump`, provided they
// still hold `original`. The first `moved` bytes of the entry have been copied
// to the start of `trampoline`, instruction for instruction; a thread stopped
// inside them continues at the same offset there, so the trampoline must
// outlive every call, even when this fails. False, with nothing written, when
// the entry changed or the threads' places could not be checked.
bool PatchEntry(std::uint8_t* entry, const std::uint8_t (&original)[kJumpLength],
                const std::uint8_t (&jump)[kJumpLength], std::size_t moved, std::uint8_t* trampoline);

}  // namespace madchook

#endif
