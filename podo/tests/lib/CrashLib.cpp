// A library built like the multi-effect's, with the crash-reporting mix-in
// and functions that fault on purpose, for the crash filter's tests.
#include "podo/QrvnVST.h"

#define CRASHTEST_EXPORT extern "C" __attribute__((visibility("default"), noinline))

// Code bytes in writable data: a jump here faults on fetch.
extern "C" {
__attribute__((visibility("default"))) unsigned char crashtest_data[64] = {0xC3, 0xC3, 0xC3, 0xC3};
__attribute__((visibility("default"))) extern const char crashtest_readOnly[16];
const char crashtest_readOnly[16] = "read only";
}

CRASHTEST_EXPORT void* crashtest_open() {
    return new qrvnVST();
}

CRASHTEST_EXPORT void crashtest_close(void* mixin) {
    delete static_cast<qrvnVST*>(mixin);
}

// A stack local gives it a frame of its own: the compiler sets up none for
// a leaf that needs no stack, whatever the frame-pointer options say.
CRASHTEST_EXPORT int crashtest_readNull() {
    int* volatile address = nullptr;
    return *address;
}

CRASHTEST_EXPORT void crashtest_writeReadOnly() {
    char* volatile target = const_cast<char*>(crashtest_readOnly);
    target[3] = 'X';
}

CRASHTEST_EXPORT int crashtest_divide(int divisor) {
    int quotient;
    __asm__ volatile("cltd\n\tidivl %1" : "=a"(quotient) : "r"(divisor), "a"(7) : "edx");
    return quotient;
}

CRASHTEST_EXPORT void crashtest_jumpIntoData() {
    void (*volatile code)() = reinterpret_cast<void (*)()>(crashtest_data);
    code();
}

CRASHTEST_EXPORT void crashtest_illegal() {
    __asm__ volatile("ud2");
}

// depth frames of its own, then a read of address 0.
CRASHTEST_EXPORT int crashtest_chain(int depth) {
    if (depth == 0) return crashtest_readNull();
    volatile int r = crashtest_chain(depth - 1);  // kept after the call: no tail call
    return r + 1;
}

// A read through a pointer the caller gives (a mapping past its file's end).
CRASHTEST_EXPORT int crashtest_readAt(const volatile char* address) {
    return *address;
}
