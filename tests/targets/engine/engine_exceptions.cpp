// Exceptions handled and unhandled, chosen by the first argument:
//   av-handled, av-statement, av-unhandled, div0-handled, div0-unhandled, raise-handled, raise-unhandled,
//   cxx-handled, cxx-unhandled, msvc-throw, msvc-throw-long, int3-loop, call-null, stack-overflow.
// Handled cases exit with 0; int3-loop exits with the number of breakpoints passed (3).
#include <stdexcept>
#include <string.h>
#include <windows.h>

extern "C" void av_site();
extern "C" void div0_site();

static LONG CALLBACK handle_expected(EXCEPTION_POINTERS* info) {
    DWORD code = info->ExceptionRecord->ExceptionCode;
    DWORD64 rip = info->ContextRecord->Rip;
    if ((code == EXCEPTION_ACCESS_VIOLATION && rip == (DWORD64)&av_site) ||
        (code == EXCEPTION_INT_DIVIDE_BY_ZERO && rip == (DWORD64)&div0_site)) {
        info->ContextRecord->Rip += 2; // both faulting instructions are two bytes long
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (code == 0xE0001234 || code == 0xE06D7363) return EXCEPTION_CONTINUE_EXECUTION;
    return EXCEPTION_CONTINUE_SEARCH;
}

static int read_null() {
    int value;
    __asm__ volatile("xor %%ecx, %%ecx\n"
                     ".globl av_site\n"
                     "av_site:\n"
                     "movl (%%rcx), %0\n" // 8B 01
                     : "=a"(value)
                     :
                     : "rcx", "memory");
    return value;
}

// The call is the last instruction of its line, so the return address lies on the next line.
static __attribute__((noinline)) void read_null_statement() {
    read_null();
}

static int divide_by_zero() {
    int result;
    __asm__ volatile("mov $10, %%eax\n"
                     "cdq\n"
                     "xor %%ecx, %%ecx\n"
                     ".globl div0_site\n"
                     "div0_site:\n"
                     "idivl %%ecx\n" // F7 F9
                     : "=a"(result)
                     :
                     : "rcx", "rdx");
    return result;
}

// Hand-made records laid out as a throw of the other runtime: throw info, catchable-type array,
// catchable type and type descriptor, each found by its offset from the base.
static unsigned char g_fake_image[0x1000];
static int g_thrown_object = 99;

static int recurse(volatile int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    return recurse(depth + 1) + pad[0];
}

static void raise_msvc_throw(const char* decorated_name) {
    unsigned char* base = g_fake_image;
    unsigned offset;
    offset = 0x200;
    memcpy(base + 0x100 + 12, &offset, 4); // throw info -> catchable-type array
    offset = 0x300;
    memcpy(base + 0x200 + 4, &offset, 4);  // array -> first catchable type
    offset = 0x400;
    memcpy(base + 0x300 + 4, &offset, 4);  // catchable type -> type descriptor
    size_t n = strlen(decorated_name);
    if (n > sizeof(g_fake_image) - 0x410 - 1) n = sizeof(g_fake_image) - 0x410 - 1;
    memcpy(base + 0x410, decorated_name, n);
    base[0x410 + n] = 0;
    ULONG_PTR args[4] = {0x19930520, (ULONG_PTR)&g_thrown_object, (ULONG_PTR)(base + 0x100), (ULONG_PTR)base};
    RaiseException(0xE06D7363, 0, 4, args);
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (!strcmp(mode, "cxx-handled")) {
        try {
            throw std::runtime_error("caught");
        } catch (const std::exception&) {
            return 0;
        }
    }
    void* handler = AddVectoredExceptionHandler(1, handle_expected);
    if (!strcmp(mode, "av-handled")) return read_null() * 0;
    if (!strcmp(mode, "av-statement")) {
        read_null_statement();
        return 0;
    }
    if (!strcmp(mode, "av-unhandled")) {
        RemoveVectoredExceptionHandler(handler);
        *(volatile int*)0 = 1;
        return 1;
    }
    if (!strcmp(mode, "div0-handled")) return divide_by_zero() * 0;
    if (!strcmp(mode, "div0-unhandled")) {
        RemoveVectoredExceptionHandler(handler);
        return divide_by_zero();
    }
    if (!strcmp(mode, "raise-handled")) {
        RaiseException(0xE0001234, 0, 0, nullptr);
        return 0;
    }
    if (!strcmp(mode, "raise-unhandled")) {
        RemoveVectoredExceptionHandler(handler);
        RaiseException(0xE0001234, 0, 0, nullptr);
        return 1;
    }
    if (!strcmp(mode, "cxx-handled")) {
        try {
            throw std::runtime_error("caught");
        } catch (const std::exception&) {
            return 0;
        }
    }
    if (!strcmp(mode, "cxx-unhandled")) throw std::runtime_error("not caught");
    if (!strcmp(mode, "msvc-throw")) {
        raise_msvc_throw(".?AVfake_error@@");
        return 0;
    }
    if (!strcmp(mode, "msvc-throw-long")) {
        static char name[1100];
        memset(name, 'L', sizeof(name) - 1);
        name[0] = '.';
        raise_msvc_throw(name);
        OutputDebugStringA("after long throw\n");
        return 0;
    }
    if (!strcmp(mode, "stack-overflow")) {
        RemoveVectoredExceptionHandler(handler);
        return recurse(0);
    }
    if (!strcmp(mode, "call-null")) {
        void (*volatile target)() = nullptr;
        target(); // CALL_NULL_SITE
        return 1;
    }
    if (!strcmp(mode, "int3-loop")) {
        int passed = 0;
        for (int i = 0; i < 3; i++) {
            __debugbreak();
            passed++;
        }
        return passed;
    }
    return 100;
}
