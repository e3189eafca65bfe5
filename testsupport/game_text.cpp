/*
 * Converts text between code pages by way of UTF-16, asking Windows for the size first and filling
 * the string in a second call. The file helpers turn a failed or short transfer into an exception,
 * after closing the handle. Journal parsing works on raw bytes, line by line, and keeps just the
 * records whose translation is still empty.
 */
#include "game_text.h"

#include <stdexcept>

#include "comparison_text.h"
#include "context_signature.h"

std::wstring Wide(UINT codePage, const std::string& bytes) {
    // The conversion call treats a length of zero as an error, which would be reported below as
    // invalid text.
    if (bytes.empty()) return {};
    // The flag makes malformed bytes fail with 0 instead of being replaced. An explicit length
    // keeps embedded nulls and adds no terminator.
    int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0);
    if (units == 0) throw std::runtime_error("text not valid in code page " + std::to_string(codePage));
    std::wstring wide(std::size_t(units), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), &wide[0], units);
    return wide;
}

std::string Narrow(UINT codePage, const std::wstring& wide) {
    if (wide.empty()) return {};
    BOOL defaulted = FALSE;
    // For UTF-8 Windows requires this pointer to be null and fails the call otherwise.
    BOOL* check = codePage == CP_UTF8 ? nullptr : &defaulted;
    int bytes = WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, check);
    std::string narrow(std::size_t(bytes), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), &narrow[0], bytes, nullptr, check);
    if (defaulted) throw std::runtime_error("text not representable in code page " + std::to_string(codePage));
    return narrow;
}

std::string Convert(UINT from, UINT to, const std::string& bytes) { return Narrow(to, Wide(from, bytes)); }

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    // An empty file skips the read, so it gives an empty string and no error.
    bool ok = bytes.empty() || (ReadFile(file, &bytes[0], DWORD(bytes.size()), &read, nullptr) && read == bytes.size());
    CloseHandle(file);
    if (!ok) throw std::runtime_error("cannot read " + path);
    return bytes;
}

// The caller must keep the 32 bytes from terminator on inside buffer, because just a pointer is
// passed on.
std::string SignatureAt(const std::string& buffer, std::size_t terminator) {
    char text[kContextSignatureLength + 1];
    FormatContextSignature(reinterpret_cast<const uint8_t*>(buffer.data()) + terminator, text);
    return text;
}

std::vector<std::string> JournalKeys(const std::string& journal) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < journal.size();) {
        std::size_t end = journal.find("\r\n", start);
        // A last line without CR LF runs to the end of the text, and start then passes the size
        // and ends the loop.
        if (end == std::string::npos) end = journal.size();
        lines.push_back(journal.substr(start, end - start));
        start = end + 2;
    }
    // A byte order mark left in place would hide the source mark of the first record.
    if (!lines.empty() && lines[0].compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0) {
        lines[0].erase(0, kByteOrderMarkBytes);
    }
    auto marked = [](const std::string& line, const char* mark) {
        return line.size() >= std::size_t(kMarkPrefixBytes) && line.compare(0, kMarkBytes, mark) == 0 &&
               line.compare(kMarkPrefixBytes - kMarkBytes, kMarkBytes, mark) == 0;
    };
    std::vector<std::string> keys;
    // Writing the bound as i + 1 keeps an empty list from wrapping around. A source line followed
    // by another source line, or by a translation with text, gives no key.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (marked(lines[i], kSourceMark) && marked(lines[i + 1], kTranslationMark) &&
            lines[i + 1].size() == std::size_t(kMarkPrefixBytes)) {
            keys.push_back(lines[i].substr(kMarkPrefixBytes));
        }
    }
    return keys;
}
