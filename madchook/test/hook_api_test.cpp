// HookAPI inside a running process: functions of a test DLL with known bytes,
// and kernel32's CreateFileA as the voice module hooks it.
#include "madchook.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
// Declared as an import so that a direct call goes through this program's import slot, while
// ExportedAdd finds the same function with GetProcAddress. The first test needs both routes.
__declspec(dllimport) int target_imported(int a, int b);
// Not called from here: its address is planted as a return address on a redirected thread's stack,
// so that the sum left in EAX becomes the thread's exit code.
__declspec(dllimport) void exit_thread_with_eax();
}

namespace {

constexpr char kTargets[] = "madchook_test_targets.dll";
// Makes the path visible in the result: 2 + 3 gives 5 from the original and 1005 through a
// replacement.
constexpr int kReplacementOffset = 1000;  // what every replacement adds to a + b
// More than the five bytes of a relative jump, so a patched entry shows in the comparison.
// Everything passed to BytesAt must have this many readable bytes.
constexpr std::size_t kComparedBytes = 16;

using AddFunction = int (*)(int, int);

// One replacement per hooked function, since each has its own next-hook entry.
template <int Id>
struct AddHook {
    // Filled in by HookAPI. It stays null for kRefused, which is why two tests can share that Id.
    static inline PVOID next = nullptr;
    // Atomic because replacements also run on other threads while the test thread reads the count.
    static inline std::atomic<int> calls{0};
    static int Replacement(int a, int b) {
        ++calls;
        // Goes through the next-hook entry, since calling the hooked function by its own address
        // would lead straight back here.
        return reinterpret_cast<AddFunction>(next)(a, b) + kReplacementOffset;
    }
};

// Carries an Id as a deducible argument: a constructor template cannot be given its template
// arguments explicitly, so AnyHook takes them from this type.
template <int Id>
struct HookRef {
    PVOID replacement = reinterpret_cast<PVOID>(&AddHook<Id>::Replacement);
    PVOID* next = &AddHook<Id>::next;
    std::atomic<int>* calls = &AddHook<Id>::calls;
};

// Drops the Id from the type, so that hooks with different Ids fit in one table of cases. It
// points at the static members of AddHook, which live as long as the process.
struct AnyHook {
    PVOID replacement;
    PVOID* next;
    std::atomic<int>* calls;
    template <int Id>
    AnyHook(HookRef<Id> ref) : replacement(ref.replacement), next(ref.next), calls(ref.calls) {}
};

// No test takes its hook out again, so every test that hooks with success uses functions and Ids
// of its own. Reusing one would start from patched code, with a next-hook entry and a call count
// left over.
enum HookId {
    kImported,
    kLoopedAligned,
    kLoopedStraddling,
    kStoppedAfterMov,
    kStoppedAfterPush,
    kStubRel32,
    kStubRel8,
    kStubIndirect,
    kRefused,
};

// Works for exported variables as well as functions. GetModuleHandleA does not load anything, so
// the DLL must be in the process already; an unknown name gives null, which BytesAt must not be
// handed.
void* Export(const char* name) { return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(kTargets), name)); }

AddFunction ExportedAdd(const char* name) { return reinterpret_cast<AddFunction>(Export(name)); }

// Takes a copy, so that a snapshot made before a hook keeps the old bytes when the code is
// patched.
std::vector<std::uint8_t> BytesAt(const void* p) {
    const auto* bytes = static_cast<const std::uint8_t*>(p);
    return std::vector<std::uint8_t>(bytes, bytes + kComparedBytes);
}

TEST(HookAPI, ImportedAndLookedUpCallsReachTheReplacement) {
    using Hook = AddHook<kImported>;
    // Shows that the function starts out unhooked, so the later 1005 can only come from the hook.
    ASSERT_EQ(target_imported(2, 3), 5);
    ASSERT_TRUE(HookAPI(kTargets, "target_imported", reinterpret_cast<PVOID>(&Hook::Replacement), &Hook::next, 0));
    ASSERT_NE(Hook::next, nullptr);

    EXPECT_EQ(target_imported(2, 3), 5 + kReplacementOffset) << "through the import";
    EXPECT_EQ(ExportedAdd("target_imported")(4, 5), 9 + kReplacementOffset) << "through GetProcAddress";
    EXPECT_EQ(Hook::calls, 2);
    // The original must run without the offset, 6 + 7 = 13, and the count must stay at 2: an entry
    // that led back to the patched code would change both.
    EXPECT_EQ(reinterpret_cast<AddFunction>(Hook::next)(6, 7), 13) << "the next-hook entry";
    EXPECT_EQ(Hook::calls, 2) << "the next-hook entry reached the replacement";
}

// A stub is followed to the function it leads to: that function's own callers
// reach the replacement too.
TEST(HookAPI, FollowsJumpStubs) {
    const struct {
        const char* name;
        const char* stub;
        const char* target;
        AnyHook hook;
    } kCases[] = {
        {"jmp rel32", "stub_rel32", "target_via_rel32", HookRef<kStubRel32>()},
        {"jmp rel8", "stub_rel8", "target_via_rel8", HookRef<kStubRel8>()},
        {"jmp [slot]", "stub_indirect", "target_via_slot", HookRef<kStubIndirect>()},
    };
    for (const auto& c : kCases) {
        // Taken before hooking, as the patch belongs at the end of the jump and the stub has to
        // keep its bytes.
        const std::vector<std::uint8_t> stubBefore = BytesAt(Export(c.stub));
        ASSERT_TRUE(HookAPI(kTargets, c.stub, c.hook.replacement, c.hook.next, 0)) << c.name;
        EXPECT_EQ(ExportedAdd(c.target)(20, 3), 23 + kReplacementOffset) << c.name << ": the target itself";
        EXPECT_EQ(ExportedAdd(c.stub)(20, 4), 24 + kReplacementOffset) << c.name << ": through the stub";
        EXPECT_EQ(reinterpret_cast<AddFunction>(*c.hook.next)(20, 5), 25) << c.name << ": the next-hook entry";
        // The target and the stub each add one; the call through the next-hook entry adds none.
        EXPECT_EQ(*c.hook.calls, 2) << c.name;
        EXPECT_EQ(BytesAt(Export(c.stub)), stubBefore) << c.name << ": the stub itself was changed";
    }
}

TEST(HookAPI, RefusesProloguesThatCannotBeMoved) {
    const char* const kFunctions[] = {
        "refuse_call_first",    "refuse_jcc_in_prologue", "refuse_jecxz_first", "refuse_short",
        "refuse_register_jump", "refuse_unknown",         "refuse_stub_to_call",
    };
    using Hook = AddHook<kRefused>;
    for (const char* function : kFunctions) {
        const std::vector<std::uint8_t> before = BytesAt(Export(function));
        EXPECT_FALSE(HookAPI(kTargets, function, reinterpret_cast<PVOID>(&Hook::Replacement), &Hook::next, 0))
            << function;
        EXPECT_EQ(BytesAt(Export(function)), before) << function << ": bytes changed";
        // All functions share this entry, so a hook that went in by mistake would fail this check
        // for the functions after it as well.
        EXPECT_EQ(Hook::next, nullptr) << function << ": next-hook entry set";
    }
}

TEST(HookAPI, RefusesBadArgumentsAndMissingNames) {
    using Hook = AddHook<kRefused>;
    const PVOID replacement = reinterpret_cast<PVOID>(&Hook::Replacement);
    // Each row spoils one argument of an otherwise valid call, so a refusal can be put down to
    // that argument.
    const struct {
        const char* name;
        const char* module;
        const char* function;
        PVOID replacement;
        PVOID* next;
        DWORD flags;
    } kCases[] = {
        {"null module", nullptr, "target_looped_aligned", replacement, &Hook::next, 0},
        {"null function", kTargets, nullptr, replacement, &Hook::next, 0},
        {"null replacement", kTargets, "target_looped_aligned", nullptr, &Hook::next, 0},
        {"null next-hook entry", kTargets, "target_looped_aligned", replacement, nullptr, 0},
        {"flags 1", kTargets, "target_looped_aligned", replacement, &Hook::next, 1},
        {"module not loaded", "madchook_not_loaded.dll", "target_looped_aligned", replacement, &Hook::next, 0},
        {"function not exported", kTargets, "target_missing", replacement, &Hook::next, 0},
    };
    // One snapshot serves all rows, because none of them may change the function; rows that name
    // another module or function are held to it too.
    const std::vector<std::uint8_t> before = BytesAt(Export("target_looped_aligned"));
    for (const auto& c : kCases) {
        EXPECT_FALSE(HookAPI(c.module, c.function, c.replacement, c.next, c.flags)) << c.name;
        EXPECT_EQ(BytesAt(Export("target_looped_aligned")), before) << c.name << ": bytes changed";
        EXPECT_EQ(Hook::next, nullptr) << c.name << ": next-hook entry set";
    }
    // GetModuleHandleA only finds modules that are already loaded, so a null here shows that the
    // lookup did not load one.
    EXPECT_EQ(GetModuleHandleA("madchook_not_loaded.dll"), nullptr) << "HookAPI loaded a module";
}

// Carries the arguments into the thread and the result back. It lives in CallInTime's frame.
struct AddCall {
    AddFunction f;
    int a, b, result;
};

DWORD WINAPI RunAddCall(void* call) {
    auto* c = static_cast<AddCall*>(call);
    c->result = c->f(c->a, c->b);
    return 0;
}

// f(a, b) on a thread of its own: nullopt when it has not returned in time,
// as a function that jumps to itself never does.
std::optional<int> CallInTime(AddFunction f, int a, int b) {
    constexpr DWORD kWaitMs = 10000;
    AddCall call{f, a, b, 0};
    HANDLE thread = CreateThread(nullptr, 0, RunAddCall, &call, 0, nullptr);
    if (thread == nullptr) return std::nullopt;
    // Only a signalled thread counts as returned, and it has stored its result by then; after a
    // timeout the result is not read.
    const bool returned = WaitForSingleObject(thread, kWaitMs) == WAIT_OBJECT_0;
    if (!returned) TerminateThread(thread, 1);
    CloseHandle(thread);
    if (!returned) return std::nullopt;
    return call.result;
}

// A second hook with the same replacement, on the entry or on a stub leading
// to it, is refused and changes nothing: it would otherwise move the
// replacement's own prologue and patch it to jump to itself, and every call
// would spin. The replacement here has a prologue that can be moved.
TEST(HookAPI, RefusesAnEntryThatLeadsToItsReplacementAlready) {
    const PVOID replacement = Export("replacement_add");
    // GetProcAddress gives the address of an exported variable, so this points at the
    // replacement's own next-hook entry inside the DLL.
    auto* next = static_cast<PVOID*>(Export("replacement_next"));
    // Volatile so that each check reads the count afresh; code in the DLL changes it.
    auto* calls = static_cast<volatile LONG*>(Export("replacement_calls"));
    ASSERT_TRUE(HookAPI(kTargets, "target_hooked_twice", replacement, next, 0));
    const PVOID firstNext = *next;
    // These snapshots are taken after the first hook, so the entry already holds its jump. The
    // refused second hook must leave that patched state as it is, not restore the original.
    const std::vector<std::uint8_t> entry = BytesAt(Export("target_hooked_twice"));
    const std::vector<std::uint8_t> stub = BytesAt(Export("stub_to_hooked_twice"));
    const std::vector<std::uint8_t> replacementCode = BytesAt(replacement);
    for (const char* function : {"target_hooked_twice", "stub_to_hooked_twice"}) {
        EXPECT_FALSE(HookAPI(kTargets, function, replacement, next, 0)) << function;
        EXPECT_EQ(*next, firstNext) << function << ": next-hook entry changed";
        EXPECT_EQ(BytesAt(Export("target_hooked_twice")), entry) << function << ": the entry changed";
        EXPECT_EQ(BytesAt(Export("stub_to_hooked_twice")), stub) << function << ": the stub changed";
        EXPECT_EQ(BytesAt(replacement), replacementCode) << function << ": the replacement's code changed";
        const LONG callsBefore = *calls;
        // Runs on a thread with a time limit, so an entry that jumps to itself fails the test and
        // does not hang it. The result must be 8 + 9 + 1000 = 1017: the offset added once, not
        // twice.
        EXPECT_EQ(CallInTime(ExportedAdd(function), 8, 9), std::optional<int>(17 + kReplacementOffset)) << function;
        EXPECT_EQ(*calls, callsBefore + 1) << function << ": calls through the replacement";
    }
}

// A caller running the function in a tight loop while the jump goes in: every
// result is right, and once a call reaches the replacement, every later one does.
TEST(HookAPI, HooksWhileAnotherThreadCallsIt) {
    const struct {
        const char* name;
        const char* function;
        AnyHook hook;
    } kCases[] = {
        {"entry within one aligned qword", "target_looped_aligned", HookRef<kLoopedAligned>()},
        {"entry straddling two qwords", "target_looped_straddling", HookRef<kLoopedStraddling>()},
    };
    constexpr int kCallsAfterTheHook = 20000;
    for (const auto& c : kCases) {
        const AddFunction add = ExportedAdd(c.function);
        std::atomic<bool> stop{false};
        // Written by the caller thread and polled by the test thread. With a single caller the
        // order of its results is known, so an unhooked result after a hooked one is a real step
        // back.
        std::atomic<int> unhooked{0}, hooked{0}, wrong{0}, backToUnhooked{0};
        std::thread caller([&] {
            for (int i = 0; !stop; ++i) {
                // Keeps the operand between 0 and 65535, so adding 7 and the offset cannot
                // overflow.
                const int a = i & 0xFFFF;
                const int result = add(a, 7);
                // With a = 100 the result is 107 from the original and 1107 from the replacement;
                // anything else means that the call ran through half-changed code or lost its
                // arguments.
                if (result == a + 7) {
                    ++unhooked;
                    if (hooked > 0) ++backToUnhooked;
                } else if (result == a + 7 + kReplacementOffset) {
                    ++hooked;
                } else {
                    ++wrong;
                }
            }
        });
        while (unhooked < 1000) SwitchToThread();
        // By now the caller has finished at least 1000 calls and is still looping, so the jump
        // goes in under a running thread.
        const BOOL ok = HookAPI(kTargets, c.function, c.hook.replacement, c.hook.next, 0);
        // Waits for hooked calls only if the hook went in; otherwise the count would stay at 0 and
        // the wait would not end.
        if (ok) {
            while (hooked < kCallsAfterTheHook) SwitchToThread();
        }
        stop = true;
        // Must come before the ASSERT below: a failed ASSERT returns from the test, and destroying
        // a std::thread that is still joinable ends the process.
        caller.join();
        ASSERT_TRUE(ok) << c.name;
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_EQ(backToUnhooked, 0) << c.name << ": unhooked results after hooked ones";
        // The replacement counts before it returns and the caller counts afterwards, so its count
        // cannot be the smaller one.
        EXPECT_GE(*c.hook.calls, hooked.load()) << c.name;
        EXPECT_EQ(add(1, 2), 3 + kReplacementOffset) << c.name;
    }
}

// Sets the flag, then runs user code until it is sent elsewhere: it is never
// caught inside a system call, where its place could not be changed.
DWORD WINAPI SpinInUserCode(void* started) {
    static_cast<std::atomic<bool>*>(started)->store(true);
    // Volatile keeps the compiler from dropping the loop. Nothing sets it to false: the thread
    // leaves when its context is replaced.
    volatile bool spin = true;
    while (spin) {
    }
    return 0;
}

// A thread stopped between two moved instructions is sent on in the
// trampoline: left where it was, it would run the middle of the new jump.
TEST(HookAPI, ThreadsStoppedInsideTheMovedBytesContinueInTheTrampoline) {
    const struct {
        const char* name;
        const char* function;
        // mov edi,edi takes 2 bytes and push ebp 1, hence 2 and 3. Both offsets lie inside the
        // five bytes that the jump overwrites.
        DWORD offset;      // of the next instruction from the entry
        bool ebpPushed;   // whether push ebp has run
        AnyHook hook;
    } kCases[] = {
        {"after mov edi,edi", "target_stopped_after_mov", 2, false, HookRef<kStoppedAfterMov>()},
        {"after push ebp", "target_stopped_after_push", 3, true, HookRef<kStoppedAfterPush>()},
    };
    constexpr int kA = 300, kB = 45;
    constexpr DWORD kFrameGap = 256;  // below the spinning thread's own frame
    constexpr DWORD kWaitMs = 10000;
    for (const auto& c : kCases) {
        std::atomic<bool> spinning{false};
        HANDLE thread = CreateThread(nullptr, 0, SpinInUserCode, &spinning, 0, nullptr);
        ASSERT_NE(thread, nullptr) << c.name;
        while (!spinning) SwitchToThread();
        ASSERT_NE(SuspendThread(thread), static_cast<DWORD>(-1)) << c.name;

        CONTEXT context;
        std::memset(&context, 0, sizeof context);
        // Has to be set before the call, as it selects the registers to fetch. CONTEXT_FULL covers
        // Esp, Ebp and Eip, which are used below.
        context.ContextFlags = CONTEXT_FULL;
        ASSERT_TRUE(GetThreadContext(thread, &context)) << c.name;
        // Steps below the live frame, then rounds down to 16: an Esp of 0x12FF5C gives 0x12FE5C
        // and then 0x12FE50. The frame grows upward from there by at most four words, 16 bytes, so
        // it stays clear of the spinning thread's own data.
        auto* stack = reinterpret_cast<DWORD*>((context.Esp - kFrameGap) & ~DWORD{15});
        std::vector<DWORD> frame;
        // If push ebp has already run, the saved EBP is the lowest word on the stack, below the
        // return address.
        if (c.ebpPushed) frame.push_back(context.Ebp);
        // The stack as a caller would have left it: the return address, then a and b.
        frame.insert(frame.end(), {static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(&exit_thread_with_eax)),
                                   static_cast<DWORD>(kA), static_cast<DWORD>(kB)});
        std::memcpy(stack, frame.data(), frame.size() * sizeof(DWORD));
        context.Esp = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(stack));
        context.Eip = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(Export(c.function))) + c.offset;
        ASSERT_TRUE(SetThreadContext(thread, &context)) << c.name;

        // The thread is suspended with its next instruction inside the bytes about to be replaced,
        // so the hook has to move its Eip as well as patch the entry.
        const BOOL ok = HookAPI(kTargets, c.function, c.hook.replacement, c.hook.next, 0);
        // Undoes this test's own suspension. One left behind by HookAPI would keep the thread
        // stopped and show as a timeout.
        ResumeThread(thread);
        const DWORD waited = WaitForSingleObject(thread, kWaitMs);
        DWORD exitCode = 0;
        GetExitCodeThread(thread, &exitCode);
        // A stuck thread is ended and its handle closed before the assertions, which may leave the
        // test early.
        if (waited != WAIT_OBJECT_0) TerminateThread(thread, 0);
        CloseHandle(thread);
        ASSERT_TRUE(ok) << c.name;
        ASSERT_EQ(waited, WAIT_OBJECT_0) << c.name << ": the thread did not finish";
        EXPECT_EQ(exitCode, static_cast<DWORD>(kA + kB)) << c.name;
        // The thread was placed past the entry, so it must finish the original code, 300 + 45 =
        // 345, without passing through the replacement.
        EXPECT_EQ(*c.hook.calls, 0) << c.name << ": a call already past the entry reached the replacement";
        EXPECT_EQ(ExportedAdd(c.function)(1, 2), 3 + kReplacementOffset) << c.name;
    }
}

// kernel32's CreateFileA, hooked as the voice module does it.
PVOID gNextCreateFileA = nullptr;
std::atomic<int> gCreateFileACalls{0};

// The signature and WINAPI must match CreateFileA exactly: under stdcall the callee removes the
// arguments, so a mismatch would leave the caller's stack wrong.
HANDLE WINAPI CountingCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE templateFile) {
    ++gCreateFileACalls;
    // Calling CreateFileA by name here would enter this function again without end.
    return reinterpret_cast<decltype(&CreateFileA)>(gNextCreateFileA)(path, access, share, security, disposition,
                                                                       flags, templateFile);
}

// The first two bytes of the file at path, opened through `open`.
std::string FirstBytes(decltype(&CreateFileA) open, const char* path) {
    HANDLE file = open(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Returns text in place of an assertion, so the caller's comparison with "MZ" fails with a
    // readable reason.
    if (file == INVALID_HANDLE_VALUE) return "not opened";
    char bytes[2] = {};
    DWORD read = 0;
    ReadFile(file, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(file);
    // Uses the count actually read, so a failed or empty read gives an empty string.
    return std::string(bytes, read);
}

TEST(HookAPI, CreateFileAReachesTheReplacementAndFilesStillOpen) {
    char exe[MAX_PATH];
    // The running program is a file sure to exist, and as a Windows executable it begins with
    // "MZ".
    ASSERT_NE(GetModuleFileNameA(nullptr, exe, sizeof exe), 0u);
    ASSERT_TRUE(HookAPI("kernel32.dll", "CreateFileA", reinterpret_cast<PVOID>(&CountingCreateFileA),
                        &gNextCreateFileA, 0));

    // Built after the hook, because the last row copies gNextCreateFileA, which is null until
    // then. The counts are running totals, 1, 2 and again 2, so the order of the rows matters.
    const struct {
        const char* name;
        decltype(&CreateFileA) open;
        int calls;  // the replacement's count after the open
    } kCases[] = {
        {"imported CreateFileA", &CreateFileA, 1},
        {"GetProcAddress(kernel32)",
         reinterpret_cast<decltype(&CreateFileA)>(
             reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateFileA"))),
         2},
        {"next-hook entry", reinterpret_cast<decltype(&CreateFileA)>(gNextCreateFileA), 2},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(FirstBytes(c.open, exe), "MZ") << c.name;
        EXPECT_EQ(gCreateFileACalls, c.calls) << c.name;
    }
}

}  // namespace
