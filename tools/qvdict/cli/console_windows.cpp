/*
 * Text sent to the stream gathers in pending_, one character at a time through overflow, because
 * no put area is set. Flush passes it on once 4096 bytes wait, on a stream flush and at
 * destruction. A console gets it converted to UTF-16, less an unfinished last character that stays
 * for the next write; another handle gets the bytes unchanged.
 */
#include "console_windows.h"

#include <windows.h>

namespace qvdict::cli {

namespace {

constexpr std::size_t kFlushBytes = 4096;

// The bytes of `text` up to its last whole UTF-8 character.
std::size_t WholeCharacters(const std::string& text) {
    std::size_t end = text.size();
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // A text ending in E3 81 reaches E3 at back 2: its length 3 exceeds 2, so end drops both
        // bytes. With E3 81 82 the lead is met at back 3 and nothing is dropped.
        if (length > back) end = text.size() - back;
        break;
    }
    return end;
}

}  // namespace

ConsoleBuffer::ConsoleBuffer(unsigned long standardHandle) : handle_(GetStdHandle(standardHandle)) {
    DWORD mode = 0;
    console_ = handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr && GetConsoleMode(handle_, &mode) != 0;
}

// No later write can complete a split character, so it goes out as it is.
ConsoleBuffer::~ConsoleBuffer() { Flush(true); }

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_.push_back(traits_type::to_char_type(c));
    if (pending_.size() >= kFlushBytes && !Flush(false)) return traits_type::eof();
    return c;
}

int ConsoleBuffer::sync() { return Flush(false) ? 0 : -1; }

bool ConsoleBuffer::Flush(bool whole) {
    const std::size_t end = whole || !console_ ? pending_.size() : WholeCharacters(pending_);
    if (end == 0) return true;
    bool ok = true;
    if (console_) {
        const int units = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), int(end), nullptr, 0);
        std::wstring wide(std::size_t(units > 0 ? units : 0), L'\0');
        if (units > 0) MultiByteToWideChar(CP_UTF8, 0, pending_.data(), int(end), &wide[0], units);
        DWORD written = 0;
        ok = wide.empty() || WriteConsoleW(handle_, wide.data(), DWORD(wide.size()), &written, nullptr) != 0;
    } else {
        DWORD written = 0;
        ok = WriteFile(handle_, pending_.data(), DWORD(end), &written, nullptr) != 0 && written == end;
    }
    // What was attempted is dropped even when the write failed, so a later flush does not send it
    // again.
    pending_.erase(0, end);
    return ok;
}

}  // namespace qvdict::cli
