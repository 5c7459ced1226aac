#pragma once
// The board's 32-bit build runs its tests here under qemu user-mode
// emulation, which cannot start the test program a second time (death tests
// fork without exec there) and answers an ioctl it does not know with
// ENOSYS where the kernel says ENOTTY.
#ifdef HFAMP_TESTS_UNDER_EMULATION
inline constexpr bool kUnderEmulation = true;
#else
inline constexpr bool kUnderEmulation = false;
#endif
inline constexpr const char* kDeathTestStyle = kUnderEmulation ? "fast" : "threadsafe";
