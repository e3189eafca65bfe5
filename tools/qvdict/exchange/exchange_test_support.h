// What the exchange tests share: a game folder in a temporary place, its
// files' bytes, and qvdict run on it.
#ifndef QORVAN_TOOLS_QVDICT_EXCHANGE_TEST_SUPPORT_H
#define QORVAN_TOOLS_QVDICT_EXCHANGE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "comparison_pairs.h"
#include "context_signature.h"
#include "cli/qvdict.h"
#include "scratch_path.h"

using namespace qvdict::cli;

namespace exchange_test {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // relative path: bytes

// A signature of 32 bytes that all hold `byte`.
inline std::string Signature(uint8_t byte) {
    uint8_t bytes[kSignedBytes];
    for (uint8_t& b : bytes) b = byte;
    char text[kContextSignatureLength + 1];
    FormatContextSignature(bytes, text);
    return text;
}

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Result {
    int code;
    std::string out, err;
};

class GameFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ScratchPath("qvdict-exchange-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "game" / "mes_chs");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Game() const { return (dir_ / "game").string(); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    void Write(const Files& files) {
        for (const auto& file : files) WriteFile(dir_ / "game" / file.first, file.second);
    }
    // Every file of the game folder and its bytes.
    Files Snapshot() const {
        Files files;
        for (const auto& entry : fs::recursive_directory_iterator(dir_ / "game")) {
            if (entry.is_regular_file()) {
                files[entry.path().lexically_relative(dir_ / "game").generic_string()] = ReadBytes(entry.path());
            }
        }
        return files;
    }
    Result Run(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        const int code = RunQvdict(args, out, err);
        return {code, out.str(), err.str()};
    }

    fs::path dir_;
};

// The files as a message: each name and its bytes.
inline std::string Shown(const Files& files) {
    std::string text;
    for (const auto& file : files) text += "--- " + file.first + "\n" + file.second + "\n";
    return text;
}

}  // namespace exchange_test

#endif
