// The byte scans give what a plain search gives, wherever the byte and the
// line ends fall against the sixteen-byte blocks, and past the last whole block.
#include "base/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace qvdict::base;

namespace {

TEST(ByteScan, FindsAsAPlainSearch) {
    // Each text: filler with a line end every lineEvery bytes, the wanted
    // byte (a quote) at where, if anywhere, and again three bytes on.
    const std::size_t kNowhere = std::string::npos;
    for (std::size_t size = 0; size <= 50; ++size) {
        for (const std::size_t where : {kNowhere, std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(16),
                                        std::size_t(17), std::size_t(31), std::size_t(32), std::size_t(47)}) {
            if (where != kNowhere && where >= size) continue;
            for (const std::size_t lineEvery : {std::size_t(3), std::size_t(16), std::size_t(100)}) {
                std::string text(size, 'x');
                for (std::size_t i = 1; i < size; i += lineEvery) text[i] = '\n';
                if (where != kNowhere) text[where] = '"';
                if (where != kNowhere && where + 3 < size) text[where + 3] = '"';
                for (const std::size_t from : {std::size_t(0), std::size_t(1), std::size_t(5), size}) {
                    if (from > size) continue;
                    const std::size_t expected = text.find('"', from);
                    const std::size_t end = expected == kNowhere ? size : expected;
                    const int expectedLines = int(std::count(text.begin() + std::ptrdiff_t(from),
                                                             text.begin() + std::ptrdiff_t(end), '\n'));
                    int lines = 7;
                    EXPECT_EQ(NextByte(text, from, '"'), expected)
                        << "size " << size << ", quote at " << where << ", from " << from;
                    EXPECT_EQ(NextByte(text, from, '"', &lines), expected)
                        << "size " << size << ", quote at " << where << ", from " << from << ", counting";
                    EXPECT_EQ(lines, 7 + expectedLines) << "size " << size << ", quote at " << where << ", from "
                                                        << from << ", a line end every " << lineEvery;
                }
            }
        }
    }
}

}  // namespace
