/*
 * Decides whether the bytes of a file are the DLL of this product that the caller expects, going
 * from the PE image to its version resource and stopping at the first test that fails. A failed
 * test leaves `ours` false and puts into `problem` a phrase saying what was found instead. The
 * image is read straight into the result, so the caller gets it after a refusal too.
 */
#include "our_dlls.h"

#include "product_version.h"

namespace qvdict::player {

DllIdentity IdentifyOurDll(const uint8_t* bytes, std::size_t size, const std::string& expected) {
    DllIdentity identity;
    const PeReadResult read = ReadPeImage(bytes, size, &identity.image);
    const PeImage& image = identity.image;
    // Tested before the general failure, because this status differs from kOk as well and would
    // otherwise be reported as an unreadable DLL.
    if (read.status == PeStatus::kPe32Plus) {
        identity.problem = "a 64-bit DLL; the game loads only 32-bit ones";
        return identity;
    }
    if (read.status != PeStatus::kOk) {
        identity.problem = "not a readable DLL: " + read.message;
        return identity;
    }
    if (image.machine != kPeMachineI386 || (image.fileCharacteristics & kPeFileDll) == 0) {
        identity.problem = "not an i386 DLL";
        return identity;
    }
    const std::string ours = std::string(kProductName) + " " + kProductVersion;
    PeVersionInfo version;
    const PeVersionResult found = ReadPeVersion(bytes, image, &version);
    if (found.status == PeVersionStatus::kAbsent) {
        identity.problem = "not the " + expected + " of " + ours + ": it carries no version information";
        return identity;
    }
    if (found.status == PeVersionStatus::kDamaged) {
        identity.problem = "not the " + expected + " of " + ours + ": " + found.message;
        return identity;
    }
    const std::string product = version.String(kVersionProductName);
    const std::string file = version.String(kVersionOriginalFilename);
    const std::string text = VersionText(version.productVersion);
    if (product != kProductName) {
        identity.problem = "not the " + expected + " of " + ours + ": it is " + (file.empty() ? "a DLL" : file) +
                           " of " + (product.empty() ? "an unnamed product" : product) + " " + text;
        return identity;
    }
    if (!SameDllName(file, expected.c_str())) {
        identity.problem = "not " + expected + ": it is " + (file.empty() ? "an unnamed file" : file) + " of " +
                           kProductName + " " + text + ", copied under another name";
        return identity;
    }
    // The version is reported but not compared: a DLL of another release of this product still
    // counts as ours.
    identity.ours = true;
    identity.version = text;
    return identity;
}

}  // namespace qvdict::player
