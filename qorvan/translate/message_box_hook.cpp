#include "hooks.h"
#include "line_limits.h"
#include "message_text.h"
#include "translate_line.h"

namespace {

// Into out (kMessageUnits + 1 units): translated when it is the game's
// Shift-JIS text, decoded when it is Chinese already. A null string, which
// MessageBoxA shows as nothing, shows as empty.
void ToWide(const char* text, wchar_t* out) {
    int n = 0;
    if (text != nullptr) {
        const auto len = int32_t(lstrlenA(text));
        if (IsShiftJisText(text)) {
            n = TranslateLineWide(text, len, out, kMessageUnits, false);
        } else {
            n = MultiByteToWideChar(kChineseCodePage, 0, text, len, out, kMessageUnits);
        }
    }
    out[n] = L'\0';
}

}  // namespace

int WINAPI MessageBoxHook(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    wchar_t wideText[kMessageUnits + 1];
    wchar_t wideCaption[kMessageUnits + 1];
    ToWide(text, wideText);
    ToWide(caption, wideCaption);
    return MessageBoxW(owner, wideText, wideCaption, type);
}
