// The stack-protector runtime of every program of the build: the canary that Botan's objects
// (compiled with -fstack-protector) check, and the function they call when it was overwritten.
//
// GCC's libssp provides both, but it seeds the canary through the CryptoAPI: its constructor
// loads rsaenh.dll, crypt32.dll and bcrypt.dll and reads their registry settings before the
// program's entry point, which cost the launcher about 9 ms of every start under Wine. Defining
// the two symbols here keeps libssp's object out of the link; the canary comes from RtlGenRandom,
// which advapi32.dll (imported anyway) answers from the system's random source.
#include <windows.h>

#include <ntsecapi.h>

#include <cstdint>

extern "C" {

// Only a program whose random source failed keeps this value; it is never zero, so a canary
// is always in place.
void* __stack_chk_guard = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5e1f0c2a7d93b648ull));

// A corrupted stack may hold corrupted return addresses and handlers: end the process at once,
// with the status Windows itself reports for a failed stack-cookie check.
[[noreturn]] void __stack_chk_fail()
{
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_STACK_BUFFER_OVERRUN));
    __builtin_trap();
}

} // extern "C"

namespace {

// The highest constructor priority: the canary is fixed before any protected function runs, so
// no protected frame outlives a change of it.
__attribute__((constructor(101))) void SeedStackGuard()
{
    void* seed = nullptr;
    if (RtlGenRandom(&seed, sizeof(seed)) && seed != nullptr) {
        __stack_chk_guard = seed;
    }
}

} // namespace
