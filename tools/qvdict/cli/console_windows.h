// The Windows console's edge: text the tool writes in UTF-8 shown as written
// in a console whatever its code page, and passed on as UTF-8 bytes to a
// pipe or a file.
#ifndef QORVAN_TOOLS_QVDICT_CONSOLE_WINDOWS_H
#define QORVAN_TOOLS_QVDICT_CONSOLE_WINDOWS_H

#include <ostream>
#include <streambuf>
#include <string>

namespace qvdict::cli {

// A stream buffer over a standard handle (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE):
// to a console it writes UTF-16 through WriteConsoleW, a character split
// between two writes held back until it is whole; elsewhere the bytes as they are.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(unsigned long standardHandle);
    ~ConsoleBuffer() override;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool Flush(bool whole);

    void* handle_;
    bool console_;
    std::string pending_;
};

}  // namespace qvdict::cli

#endif
