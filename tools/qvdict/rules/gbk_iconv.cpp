#include "gbk_conversion.h"

#include <iconv.h>

#include <cstddef>
#include <string>

#include "line_limits.h"

namespace qvdict::rules {

namespace {
constexpr char32_t kFirstPrivateUse = 0xE000;
constexpr char32_t kLastUserDefined = 0xE765;  // 1894 user-defined GBK codes

// A conversion holds state between calls: each thread has its own.
class Converter {
public:
    Converter() : convert_(iconv_open(("CP" + std::to_string(kChineseCodePage)).c_str(), "UTF-32LE")) {}
    ~Converter() {
        if (convert_ != iconv_t(-1)) iconv_close(convert_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const { return convert_; }

private:
    iconv_t convert_;
};
}  // namespace

int ConvertedGbkBytes(char32_t c) {
    if (c < 0x80) return 1;
    if (c > 0xFFFF) return 0;
    // Windows gives the private use characters GBK's user-defined areas; glibc does not.
    if (c >= kFirstPrivateUse && c <= kLastUserDefined) return 2;
    // glibc's CP936 is the Windows code page: it also maps U+20AC to 0x80.
    thread_local const Converter converter;
    const iconv_t convert = converter.get();
    if (convert == iconv_t(-1)) return 0;
    unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8), 0, 0};
    char out[8];
    char* inPtr = reinterpret_cast<char*>(in);
    char* outPtr = out;
    std::size_t inLeft = sizeof in, outLeft = sizeof out;
    iconv(convert, nullptr, nullptr, nullptr, nullptr);
    if (iconv(convert, &inPtr, &inLeft, &outPtr, &outLeft) == std::size_t(-1)) return 0;
    return int(outPtr - out);
}

}  // namespace qvdict::rules
