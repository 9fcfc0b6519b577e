#pragma once

// Whether this test program is built with AddressSanitizer. Time and memory
// bounds are checked by the normal build: instrumented code runs several times
// slower and ASan keeps freed memory in quarantine, so a sanitized run widens
// the time bound and leaves the memory bound to the normal run.
namespace TestSanitized {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool active = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool active = true;
#else
constexpr bool active = false;
#endif
#else
constexpr bool active = false;
#endif

// A time bound in milliseconds, widened under the sanitizer.
constexpr long long milliseconds(long long normal)
{
    return active ? normal * 6 : normal;
}

} // namespace TestSanitized
