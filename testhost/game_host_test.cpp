// The host has the game's layout: the fixed places hold what the translation
// layer relies on, and the host's calls through them behave as the game's.
#include "game_host.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <type_traits>

#include "game_layout.h"

namespace {

// One past the last byte of the code range. A region may end exactly here and the slots' page may
// begin exactly here, so the checks below compare with "at least".
constexpr uint32_t kGameCodeEnd = kGameBuild.codeStart + kGameBuild.codeBytes;
constexpr DWORD kBoxWaitMilliseconds = 10000;
constexpr DWORD kLoopMilliseconds = 10000;

// Brings pointers, handles and integers to one 32-bit type, so that arguments of mixed types can
// sit in one vector and be compared. The branch has to be chosen at compile time because a
// static_cast from a pointer to uint32_t does not compile.
template <typename T>
uint32_t Word(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    } else {
        return static_cast<uint32_t>(value);
    }
}

// The fixed width of eight digits makes two texts equal exactly when the values are, so tests
// compare Hex results and a failure then prints addresses readably.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Gives a reference to the word in memory, so callers can both read and replace it. The pointer
// itself is volatile, which makes each access a real load or store instead of a value the compiler
// remembers.
void* volatile& Slot(uint32_t address) { return *reinterpret_cast<void* volatile*>(address); }

// The structure starts zeroed, so a query that fills in nothing yields zeros and fails the
// callers' expectations instead of comparing stack leftovers.
MEMORY_BASIC_INFORMATION Query(uint32_t address) {
    MEMORY_BASIC_INFORMATION info = {};
    VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info);
    return info;
}

// What the translation layer does to the code range: execute-read-write,
// then execute-read.
bool ReprotectCodeRange(const std::function<void()>& write) {
    DWORD previous;
    void* code = reinterpret_cast<void*>(kGameBuild.codeStart);
    if (!VirtualProtect(code, kGameBuild.codeBytes, PAGE_EXECUTE_READWRITE, &previous)) return false;
    write();
    // The range ends as execute-read whatever it was before. `previous` is not used to restore
    // anything; VirtualProtect fails without a place to store the old protection.
    return VirtualProtect(code, kGameBuild.codeBytes, PAGE_EXECUTE_READ, &previous) != 0;
}

// Points the text call site at `target`, as the translation layer redirects it.
bool PointCallSiteAt(uint32_t target) {
    return ReprotectCodeRange([target] {
        // A near call counts from the instruction after it. With the call at 0x401A00 and the
        // routine at 0x404300, that is 0x404300 - 0x401A05 = 0x28FB. A target below the call wraps
        // round in unsigned arithmetic, which is the two's complement form the processor expects.
        uint32_t displacement = target - TextCallNext(kGameBuild);
        // The displacement starts one byte into the instruction, so it is not aligned to a word;
        // memcpy makes no assumption about that.
        std::memcpy(reinterpret_cast<void*>(TextCallDisplacementAddress(kGameBuild)), &displacement, sizeof displacement);
    });
}

// Undoes a redirection from its destructor, so the site is pointed back even when an ASSERT leaves
// the test early. The check is an EXPECT because a fatal assertion returns from the function with
// an expression, which a destructor does not allow.
struct CallSiteRestore {
    ~CallSiteRestore() { EXPECT_TRUE(PointCallSiteAt(kGameBuild.hostTextRoutine)) << "call site not restored"; }
};

// Puts a function into an import slot for the life of the object.
class SlotOverride {
public:
    SlotOverride(uint32_t slot, const void* function) : slot_(Slot(slot)), held_(slot_) {
        slot_ = const_cast<void*>(function);
    }
    ~SlotOverride() { slot_ = held_; }
    // A copy would write the held pointer back a second time, possibly over a later override, so
    // copying is ruled out.
    SlotOverride(const SlotOverride&) = delete;
    SlotOverride& operator=(const SlotOverride&) = delete;

private:
    // Must stay declared before held_: members are initialized in declaration order, and held_
    // reads the old pointer through this reference.
    void* volatile& slot_;
    void* held_;
};

// Every fixed address in these tests depends on the image loading at its preferred base. Besides
// the base seen in this run, the headers are checked: without the dynamic base flag and with an
// empty relocation directory, the loader has no means of moving the image.
TEST(GameHostLayout, ImageStaysAtTheGameBaseWithoutRelocations) {
    const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    ASSERT_EQ(Hex(Word(image)), Hex(kGameImageBase));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image + dos->e_lfanew);
    EXPECT_EQ(headers->OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, 0);
    EXPECT_EQ(headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size, 0u);
}

// Compares the labels' linked addresses with the constants of kGameBuild, as the other tests reach
// these places through the constants alone. The slots are variables, so their rows take an
// address; the other labels are arrays and already decay to one.
TEST(GameHostLayout, FixedPlacesAreAssembledAtTheGameAddresses) {
    const struct {
        const char* place;
        const volatile void* assembled;
        uint32_t expected;
    } rows[] = {
        {"start of the code range", HostGameCodeStart, kGameBuild.codeStart},
        {"end of the code range", HostGameCodeEnd, kGameCodeEnd},
        {"text call site", HostTextCallSite, kGameBuild.textCallSite},
        {"text routine", HostTextRoutine, kGameBuild.hostTextRoutine},
        {"MessageBoxA slot", &HostMessageBoxASlot, kGameBuild.messageBoxA.address},
        {"PeekMessageA slot", &HostPeekMessageASlot, kGameBuild.peekMessageA.address},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Hex(Word(row.assembled)), Hex(row.expected)) << row.place;
    }
}

TEST(GameHostLayout, CallSiteIsARelativeCallReachingTheTextRoutine) {
    const auto* site = reinterpret_cast<const unsigned char*>(kGameBuild.textCallSite);
    EXPECT_EQ(Hex(site[0]), Hex(0xE8)) << "opcode at the call site";
    // The call is five bytes long: the opcode, then a four-byte displacement. Hence +1 for the
    // displacement and +5 for the next instruction; both are asserted because the read and the sum
    // below rest on them.
    ASSERT_EQ(TextCallDisplacementAddress(kGameBuild), kGameBuild.textCallSite + 1);
    ASSERT_EQ(TextCallNext(kGameBuild), kGameBuild.textCallSite + 5);
    uint32_t displacement;
    std::memcpy(&displacement, reinterpret_cast<const void*>(TextCallDisplacementAddress(kGameBuild)), sizeof displacement);
    EXPECT_EQ(Hex(TextCallNext(kGameBuild) + displacement), Hex(kGameBuild.hostTextRoutine)) << "displacement " << Hex(displacement);
}

TEST(GameHostLayout, CodeRangeIsExecuteReadImageCode) {
    MEMORY_BASIC_INFORMATION info = Query(kGameBuild.codeStart);
    EXPECT_EQ(Hex(Word(info.AllocationBase)), Hex(kGameImageBase));
    EXPECT_EQ(info.Type, static_cast<DWORD>(MEM_IMAGE));
    EXPECT_EQ(Hex(info.Protect), Hex(PAGE_EXECUTE_READ));
    // VirtualQuery reports a run of pages with the same attributes, starting at the page asked
    // about. If that run reaches the end of the code range, the protection and type checked above
    // hold for the whole range.
    EXPECT_GE(Word(info.BaseAddress) + info.RegionSize, kGameCodeEnd) << "the range is not one region";
}

TEST(GameHostSlots, HoldUser32FunctionsAndStayWritableAfterTheCodeRangeIsProtected) {
    // Nothing is written here; only the two protection changes matter, to show that they do not
    // take the slots' page along.
    ASSERT_TRUE(ReprotectCodeRange([] {}));
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const struct {
        const char* function;
        uint32_t slot;
    } rows[] = {{"MessageBoxA", kGameBuild.messageBoxA.address}, {"PeekMessageA", kGameBuild.peekMessageA.address}};
    for (const auto& row : rows) {
        EXPECT_EQ(Slot(row.slot), reinterpret_cast<void*>(GetProcAddress(user32, row.function))) << row.function;
        MEMORY_BASIC_INFORMATION info = Query(row.slot);
        EXPECT_GE(Word(info.BaseAddress), kGameCodeEnd) << row.function << " slot's page is in the code range";
        // An image page made read-write shows as write-copy until the system
        // has given the process its own copy.
        ASSERT_TRUE(info.Protect == PAGE_READWRITE || info.Protect == PAGE_WRITECOPY)
            << row.function << " slot's protection " << Hex(info.Protect);
        // Only the address of `marker` is used, as a value that no real function has. Nothing
        // calls through the slot while it is there, and the override ends with each pass of the
        // loop.
        int marker;
        SlotOverride written(row.slot, &marker);
        EXPECT_EQ(Slot(row.slot), &marker) << row.function;
    }
}

// The text routine and the call site.

class GameHostText : public ::testing::Test {
protected:
    // The advance is not set on the fixture's interpreter, so it has to be reset here or a row's
    // value would carry over into the next test.
    void TearDown() override { SetTextRoutineAdvance(std::nullopt); }
    HostInterpreter interpreter;
};

TEST_F(GameHostText, CallSiteReachesTheRoutineWithObjectAndArgumentAndKeepsTheStack) {
    const char text[] = "line";
    interpreter.SetScriptText(text);
    for (uint32_t i = 0; i < 2000; ++i) {
        interpreter.SetScriptPos(0);
        // Multiplying by an odd number modulo 2^32 gives a different argument for each call, with
        // the high bits in use early: 0, 0x9E3779B9, then 0x3C6EF372 after wrapping. A stale
        // argument from the call before would therefore show.
        uint32_t argument = i * 0x9E3779B9u;
        std::vector<TextRoutineCall> calls = RunScriptLine(interpreter, argument);
        ASSERT_EQ(calls.size(), 1u) << "call " << i;
        ASSERT_EQ(calls[0].interpreter, interpreter.Object()) << "call " << i;
        ASSERT_EQ(Hex(calls[0].argument), Hex(argument)) << "call " << i;
    }
}

TEST_F(GameHostText, RoutineConsumesTheCurrentLineAndAdvances) {
    const struct {
        const char* name;
        // Rows with inner NULs pass an explicit length, since a plain literal would be cut at the
        // first NUL. The terminator that c_str() adds serves the rows without one of their own.
        std::string text;
        uint32_t position;
        // With nullopt the position moves by the line's length plus its terminator: "de" at 4 ends
        // at 4 + 2 + 1 = 7, and the eight Shift-JIS bytes end at 9. A value replaces that step, so
        // 0 leaves the position where it was and 100 takes it past the text.
        std::optional<uint32_t> advance;
        std::string line;
        uint32_t positionAfter;
    } rows[] = {
        {"first of two lines", std::string("abc\0de\0", 7), 0, std::nullopt, "abc", 4},
        {"second of two lines", std::string("abc\0de\0", 7), 4, std::nullopt, "de", 7},
        {"empty line", std::string("\0x\0", 3), 0, std::nullopt, "", 1},
        {"Shift-JIS line", "\x82\xA8\x82\xCD\x82\xE6\x81\x42", 0, std::nullopt, "\x82\xA8\x82\xCD\x82\xE6\x81\x42", 9},
        {"advance of 0", "abc", 0, 0, "abc", 0},
        {"advance past the text", "abc", 0, 100, "abc", 100},
    };
    for (const auto& row : rows) {
        SetTextRoutineAdvance(row.advance);
        interpreter.SetScriptText(row.text.c_str());
        interpreter.SetScriptPos(row.position);
        std::vector<TextRoutineCall> calls = RunScriptLine(interpreter, 0);
        ASSERT_EQ(calls.size(), 1u) << row.name;
        EXPECT_EQ(calls[0].line, row.line) << row.name;
        EXPECT_EQ(calls[0].scriptText, row.text.c_str()) << row.name;
        EXPECT_EQ(calls[0].scriptPos, row.position) << row.name;
        EXPECT_EQ(interpreter.ScriptPos(), row.positionAfter) << row.name;
        EXPECT_EQ(interpreter.ScriptText(), row.text.c_str()) << row.name;
    }
}

TEST_F(GameHostText, RoutineReadsNothingPastTheTerminator) {
    // The line ends at the last byte of a page, before an inaccessible page:
    // one byte read too far ends the program.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const DWORD page = system.dwPageSize;
    auto* pages = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD previous;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &previous));
    const std::string line = "at the end of the page";
    // Places the NUL on the last accessible byte. The line has 22 characters, so with 4096-byte
    // pages the text starts at offset 4073 and its terminator lies at 4095.
    char* text = pages + page - (line.size() + 1);
    std::memcpy(text, line.c_str(), line.size() + 1);
    interpreter.SetScriptText(text);
    std::vector<TextRoutineCall> calls = RunScriptLine(interpreter, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].line, line);
    EXPECT_EQ(interpreter.ScriptPos(), line.size() + 1);
    VirtualFree(pages, 0, MEM_RELEASE);
}

// Stand-ins for a hook at the call site: one of the routine's convention that
// hands the call on to the routine, and one that leaves its argument behind.
typedef void(__attribute__((thiscall)) * TextRoutineFunction)(void*, uint32_t);
// Counted at namespace scope because the hooks are plain functions that carry no state. Each use
// sets it to 0 first.
int hookCalls;

// Has the routine's own convention: the object in ECX, one stack argument that the callee removes.
// It calls the routine by its address; going through the call site would lead straight back here.
__attribute__((thiscall)) void ForwardingHook(void* interpreter, uint32_t argument) {
    ++hookCalls;
    reinterpret_cast<TextRoutineFunction>(kGameBuild.hostTextRoutine)(interpreter, argument);
}

// Uses the default cdecl convention, under which the caller removes the argument. It returns with
// those four bytes still on the stack, the drift that the call helper reports as -4.
void LeavingHook(uint32_t) { ++hookCalls; }

TEST_F(GameHostText, RedirectedCallSiteReachesAHookThatCanCallTheRoutine) {
    const char text[] = "hooked";
    interpreter.SetScriptText(text);
    // Declared before the first redirection, so that each way out of the test restores the site.
    CallSiteRestore restore;

    ASSERT_TRUE(PointCallSiteAt(Word(&ForwardingHook)));
    hookCalls = 0;
    std::vector<TextRoutineCall> calls = RunScriptLine(interpreter, 77);
    EXPECT_EQ(hookCalls, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].interpreter, interpreter.Object());
    EXPECT_EQ(calls[0].argument, 77u);
    EXPECT_EQ(calls[0].line, "hooked");
    EXPECT_EQ(Hex(Query(kGameBuild.codeStart).Protect), Hex(PAGE_EXECUTE_READ));

    ASSERT_TRUE(PointCallSiteAt(Word(&LeavingHook)));
    hookCalls = 0;
    try {
        RunScriptLine(interpreter, 77);
        ADD_FAILURE() << "a hook that leaves its argument on the stack went unnoticed";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("removed 0 bytes"), std::string::npos) << error.what();
    }
    // Shows that the hook really ran, so the exception came from the stack check after the call
    // and not from something before it.
    EXPECT_EQ(hookCalls, 1);
}

// Calls through the import slots and the sound device entry.

constexpr uint32_t kFakeResult = 0x5EED;
std::vector<uint32_t> fakeArguments;

// Records its arguments and, being WINAPI, removes them from the stack. It must be instantiated
// with the real function's parameters, as they set how much it removes: 16 bytes for the four of
// MessageBoxA, 20 for the five of PeekMessageA.
template <typename... Arguments>
uint32_t WINAPI StandardCallFake(Arguments... arguments) {
    fakeArguments = {Word(arguments)...};
    return kFakeResult;
}

template <typename... Arguments>
uint32_t CdeclFake(Arguments... arguments) {
    fakeArguments = {Word(arguments)...};
    return kFakeResult;
}

TEST(GameHostSlots, HostCallsGoThroughWhatTheSlotsHoldAsStandardCalls) {
    static const char text[] = "text";
    static const char caption[] = "caption";
    MSG message;
    const HWND window = reinterpret_cast<HWND>(0x1234);
    const struct {
        const char* name;
        uint32_t slot;
        const void* standard;
        const void* wrongConvention;
        // Kept as a callable so that the same host call can be made twice, first with the standard
        // fake in the slot and then with the cdecl one.
        std::function<uint32_t()> call;
        std::vector<uint32_t> arguments;
    } rows[] = {
        {"MessageBoxA", kGameBuild.messageBoxA.address, reinterpret_cast<const void*>(&StandardCallFake<HWND, LPCSTR, LPCSTR, UINT>),
         reinterpret_cast<const void*>(&CdeclFake<HWND, LPCSTR, LPCSTR, UINT>),
         [&] { return Word(HostMessageBoxA(window, text, caption, MB_ICONERROR)); },
         {Word(window), Word(text), Word(caption), MB_ICONERROR}},
        {"PeekMessageA", kGameBuild.peekMessageA.address,
         reinterpret_cast<const void*>(&StandardCallFake<MSG*, HWND, UINT, UINT, UINT>),
         reinterpret_cast<const void*>(&CdeclFake<MSG*, HWND, UINT, UINT, UINT>),
         [&] { return Word(HostPeekMessageA(&message, window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)); },
         {Word(&message), Word(window), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE}},
    };
    for (const auto& row : rows) {
        {
            SlotOverride fake(row.slot, row.standard);
            // Without this, arguments recorded for an earlier call could stand in for ones that
            // never arrived.
            fakeArguments.clear();
            EXPECT_EQ(Hex(row.call()), Hex(kFakeResult)) << row.name;
            EXPECT_EQ(fakeArguments, row.arguments) << row.name;
        }
        // The fake above has gone out of scope by now, so this override holds the slot's real
        // function and puts that back.
        SlotOverride cdeclFake(row.slot, row.wrongConvention);
        try {
            row.call();
            ADD_FAILURE() << row.name << ": a cdecl function in the slot went unnoticed";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("removed 0 bytes"), std::string::npos)
                << row.name << ": " << error.what();
        }
    }
}

TEST(GameHostSoundCreate, CallsOrdinalOneAsTheGameCallsDirectSoundCreate) {
    // The system's dsound.dll exports DirectSoundCreate itself as ordinal 1.
    HMODULE dsound = LoadGameDll(L"dsound.dll");
    ASSERT_NE(dsound, nullptr);
    // The test only means something if ordinal 1 is DirectSoundCreate in the system's library, so
    // that is established first.
    ASSERT_EQ(GetProcAddress(dsound, MAKEINTRESOURCEA(1)), GetProcAddress(dsound, "DirectSoundCreate"));
    void* device = nullptr;
    HRESULT result = CallSoundCreate(dsound, nullptr, &device, nullptr);
    // Success is not required, only that the result and the device agree; a machine without a
    // sound device passes as well.
    EXPECT_EQ(SUCCEEDED(result), device != nullptr) << "result " << Hex(result);
    if (device != nullptr) static_cast<IUnknown*>(device)->Release();
}

TEST(GameHostMessageBox, BoxShownThroughTheSlotIsReadAndClosed) {
    // Has to exist before the box is opened: MessageBoxA does not return until the box is closed,
    // so nothing after that call could close it.
    MessageBoxCloser closer(kBoxWaitMilliseconds);
    int result = HostMessageBoxA(nullptr, "Line one\nline two", "Host caption", MB_OK | MB_ICONINFORMATION);
    std::optional<MessageBoxText> seen = closer.Wait();
    ASSERT_TRUE(seen.has_value()) << "no message box appeared; MessageBoxA returned " << result;
    EXPECT_EQ(seen->text, L"Line one\nline two");
    EXPECT_EQ(seen->caption, L"Host caption");
    EXPECT_EQ(result, IDOK);
}

TEST(GameHostMessageBox, CloserGivesUpWhenNoBoxAppears) {
    MessageBoxCloser closer(300);
    EXPECT_FALSE(closer.Wait().has_value());
}

// The message loop.

int polls;
// Counts a poll and passes it on. It calls PeekMessageA by name and not through the slot, which
// holds this very function during the test.
BOOL WINAPI CountingPeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT removal) {
    ++polls;
    return PeekMessageA(message, window, first, last, removal);
}

TEST(GameHostMessageLoop, TakesEveryPostedMessageUnchangedThroughTheSlot) {
    HostWindow window("game host test");
    SlotOverride counting(kGameBuild.peekMessageA.address, reinterpret_cast<const void*>(&CountingPeekMessageA));
    polls = 0;
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } posted[] = {
        {WM_KEYDOWN, VK_F1, 0x003B0001},
        {WM_KEYUP, VK_F1, static_cast<LPARAM>(0xC03B0001)},
        {WM_KEYDOWN, VK_F5, 0x003F0001},
        {WM_KEYDOWN, VK_END, 0x014F0001},
        {WM_APP + 7, 0x1234, 0x5678},
    };
    for (const auto& message : posted) {
        ASSERT_TRUE(PostMessageA(window.Handle(), message.message, message.wParam, message.lParam));
    }
    // The system hands out WM_QUIT only when no posted messages are left, so the five above are
    // taken first and WM_QUIT comes last.
    PostQuitMessage(0);
    ASSERT_TRUE(window.RunMessageLoop(kLoopMilliseconds)) << "no WM_QUIT within " << kLoopMilliseconds << " ms";

    std::vector<MSG> ours;
    // The window may also receive messages that the test did not post, so only the posted kinds
    // addressed to it are kept, in the order of arrival.
    for (const MSG& message : window.Received()) {
        if (message.hwnd == window.Handle() && (message.message == WM_KEYDOWN || message.message == WM_KEYUP ||
                                                message.message == WM_APP + 7)) {
            ours.push_back(message);
        }
    }
    // Asserted because the loop below indexes `posted` by the positions in `ours`.
    ASSERT_EQ(ours.size(), std::size(posted));
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(Hex(ours[i].message), Hex(posted[i].message)) << "message " << i;
        EXPECT_EQ(Hex(ours[i].wParam), Hex(posted[i].wParam)) << "message " << i;
        EXPECT_EQ(Hex(ours[i].lParam), Hex(posted[i].lParam)) << "message " << i;
    }
    EXPECT_EQ(window.Received().back().message, static_cast<UINT>(WM_QUIT));
    // Each message taken needs at least one poll through the slot. Polls that find the queue empty
    // add to the count, so it may be higher.
    EXPECT_GE(polls, static_cast<int>(window.Received().size()));
}

TEST(GameHostMessageLoop, StopsAfterItsTimeWithoutAQuitMessage) {
    HostWindow window("game host test");
    DWORD start = GetTickCount();
    EXPECT_FALSE(window.RunMessageLoop(200));
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0xC0 gives
    // 0xD0, or 208 ms.
    EXPECT_GE(GetTickCount() - start, 200u);
}

}  // namespace
