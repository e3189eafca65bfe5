// Our own DLLs told from others by their version resource: the product name
// and the file name each was built as. A DLL that merely exports what ours do
// (madchook.dll copied as qorvan.dll, another mod's DLL) is named for what it is.
#ifndef QORVAN_TOOLS_QVDICT_OUR_DLLS_H
#define QORVAN_TOOLS_QVDICT_OUR_DLLS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "pe_image.h"

namespace qvdict::player {

struct DllIdentity {
    bool ours = false;    // an i386 DLL of this product, built as the expected file
    std::string version;  // when ours: its product version, e.g. "1.1.0"
    std::string problem;  // when not: what the file is, for people
    PeImage image;        // as read, for further checks of an i386 DLL
};

// The file `bytes`, found under the name `expected` (e.g. "qorvan.dll").
DllIdentity IdentifyOurDll(const uint8_t* bytes, std::size_t size, const std::string& expected);

}  // namespace qvdict::player

#endif
