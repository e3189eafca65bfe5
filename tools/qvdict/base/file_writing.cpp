/*
 * Words the reasons a file cannot be written, and writes files by handing the bytes to
 * WriteFileDurably. DescribeFileError joins the cause with advice from WhatToDoAbout, and
 * WhyNotWritable uses it once the read-only mark is ruled out. Both WriteFileThroughTemporary
 * overloads return the failure as a Diagnostic.
 */
#include "base/file_writing.h"

#include "base/text_report.h"

namespace qvdict::base {

namespace fs = std::filesystem;

namespace {

// What to do about a failure to write in `folder`, by its cause.
std::string WhatToDoAbout(const FileError& error, const fs::path& folder) {
    switch (error.failure) {
        case FileFailure::kDenied:
            return "your account may not change files in " + folder.u8string() +
                   ": give it write permission there, or move the game out of a protected folder such as "
                   "Program Files";
        case FileFailure::kInUse:
            return "another program holds it open: close the game (and any program using its files) and try again";
        case FileFailure::kNoSpace: return "free some disk space and try again";
        // Empty for the other causes, which lets DescribeFileError leave out the "; " as well.
        default: return "";
    }
}

}  // namespace

std::string DescribeFileError(const FileError& error, const fs::path& folder) {
    const std::string toDo = WhatToDoAbout(error, folder);
    return std::string(DescribeFileFailure(error.failure)) + " (" + error.detail + ")" +
           (toDo.empty() ? "" : "; " + toDo);
}

std::string WhyNotWritable(const fs::path& path) {
    // Looked at before the probe, so that a marked file gets the exact command that clears the
    // mark.
    if (IsMarkedReadOnly(path)) {
#ifdef _WIN32
        const std::string clear = "attrib -r " + ShellQuoted(path.u8string());
#else
        const std::string clear = "chmod u+w " + ShellQuoted(path.u8string());
#endif
        return "is read-only: clear the mark (" + clear + ") and run the command again";
    }
    FileError error;
    if (ProbeWritable(path, &error)) return "";
    return "cannot be opened for writing: " + DescribeFileError(error, path.parent_path());
}

bool WriteFileThroughTemporary(const fs::path& target, std::string_view bytes, Diagnostic* problem) {
    FileError failure;
    if (WriteFileDurably(target, bytes.data(), bytes.size(), WriteMode::kReplace, &failure)) return true;
    *problem = LineProblem(0, failure.detail);
    return false;
}

bool WriteFileThroughTemporary(const fs::path& target, const BytePieces& pieces, Diagnostic* problem) {
    FileError failure;
    if (WriteFileDurably(target, pieces, WriteMode::kReplace, &failure)) return true;
    *problem = LineProblem(0, failure.detail);
    return false;
}

std::string ShellQuoted(const std::string& text) {
#ifdef _WIN32
    // Windows names hold no double quote; cmd and PowerShell both take this.
    // Backslashes before the closing quote are doubled, or they would escape it.
    std::size_t trailing = 0;
    while (trailing < text.size() && text[text.size() - 1 - trailing] == '\\') ++trailing;
    return "\"" + text + std::string(trailing, '\\') + "\"";
#else
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so each one closes the text, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

}  // namespace qvdict::base
