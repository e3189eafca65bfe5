/*
 * Builds game folders for tests and records what a command does to them. Executables and DLLs are
 * generated from fixtures, written below a scratch folder, and the tool is run in-process with its
 * output caught in strings. A test can take a snapshot before and after and compare the two maps,
 * since kind and read-only state are part of the names. The folder is emptied both before use and
 * on destruction.
 */
#include "game_folder_case.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "byte_order.h"
#include "game_build.h"
#include "pe_image.h"
#include "cli/qvdict.h"
#include "scratch_path.h"

using namespace qvdict::cli;

namespace fs = std::filesystem;

namespace {

constexpr char kReadOnly[] = " (read-only)";

// Only the owner's write bit is looked at, and status follows links, so Take asks this of regular
// files alone.
bool IsReadOnly(const fs::path& path) {
    return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

}  // namespace

Bytes Original(const std::function<void(PeFixture&)>& change) {
    PeFixture fixture = GameExecutableFixture(kGameBuild);
    if (change) change(fixture);
    return BuildPe(fixture);
}

Bytes Installed(const Bytes& original) {
    Bytes installed = original;
    const std::string from(kGameBuild.soundDll);
    const auto at = std::search(installed.begin(), installed.end(), from.begin(), from.end());
    if (at == installed.end()) throw std::logic_error("no sound DLL name in the executable");
    // Overwrites the first occurrence in place with as many characters as the old name has, so the
    // file's size and offsets stay the same; kTranslationDll must be at least that long.
    std::copy(kTranslationDll, kTranslationDll + from.size(), at);
    PeImage image;
    ReadPeImage(installed.data(), installed.size(), &image);
    // Recomputed after the name is changed, since the sum covers those bytes. A zero checksum
    // means the header holds none and is left at zero.
    if (image.checksum != 0) {
        StoreLe32(&installed[image.checksumFileOffset],
                  PeChecksum(installed.data(), installed.size(), image.checksumFileOffset));
    }
    return installed;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes OurDll(const std::string& fileName, uint16_t ordinal, const std::function<void(PeFixture&)>& change) {
    PeFixture fixture = DllFixture(ordinal);
    // Set before change runs, so a test can still alter or drop the version resource.
    fixture.version = ProductVersionFixture(fileName);
    if (change) change(fixture);
    return BuildPe(fixture);
}

// Clearing the state gives write permission to owner, group and others alike; it does not bring
// back an earlier mode.
void SetReadOnly(const fs::path& path, bool readOnly) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

Snapshot Take(const fs::path& folder) {
    Snapshot snapshot;
    // A folder that does not exist gives the same empty snapshot as an empty one.
    if (!fs::exists(folder)) return snapshot;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).generic_u8string();
        // Links, folders and pipes by their kind alone: never followed or opened.
        if (entry.is_symlink()) {
            // Indexing alone inserts the name with no bytes.
            snapshot[name + " (link to " + fs::read_symlink(entry.path()).generic_u8string() + ")"];
            continue;
        }
        if (entry.is_directory()) {
            snapshot[name + "/"];
            continue;
        }
        if (!entry.is_regular_file()) {
            snapshot[name + " (special)"];
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (IsReadOnly(entry.path())) name += kReadOnly;
        snapshot[name] = std::move(bytes);
    }
    return snapshot;
}

std::string Describe(const Snapshot& snapshot) {
    std::string text;
    for (const auto& file : snapshot) text += " " + file.first + " (" + std::to_string(file.second.size()) + " bytes)";
    return text;
}

GameFolderCase::GameFolderCase(const std::string& name)
    : dir_(ScratchPath("qvdict-game-" + name)) {
    // Clears what an earlier run under the same name may have left, so the test starts from an
    // empty folder.
    Remove();
    fs::create_directories(dir_);
}

GameFolderCase::~GameFolderCase() { Remove(); }

void GameFolderCase::Write(const std::string& relative, const Bytes& bytes) const {
    const fs::path path = dir_ / fs::u8path(relative);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Result GameFolderCase::Run(const std::string& command, const std::vector<std::string>& options,
                           const std::string& dir, const GameBuildList& builds) const {
    std::vector<std::string> args = {command, dir.empty() ? dir_.u8string() : dir};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    const int code = RunQvdict(args, out, err, builds);
    return {code, out.str(), err.str()};
}

void GameFolderCase::Remove() const {
    std::error_code error;
    // Write permission is added first because a read-only file can keep remove_all from deleting
    // it on Windows. Failures are dropped throughout: the destructor calls this and must not
    // throw, and a folder that does not exist simply ends the loop.
    for (fs::recursive_directory_iterator it(dir_, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        // A link's own mode is no matter; the file it names may be elsewhere or nowhere.
        if (!it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(dir_, error);
}

void Base(const GameFolderCase& folder, const Bytes& game) {
    folder.Write(kGame, game);
    folder.Write(kTranslationDll, OurDll(kTranslationDll, kGameBuild.soundOrdinal));
    folder.Write("readme.txt", Text("the game\r\n"));
}
