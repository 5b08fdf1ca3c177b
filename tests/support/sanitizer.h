// Whether this is a build with the address sanitizer (which makes every
// program slower and bigger, refuses some requests a plain build makes, and
// reports a crash in its own words).
#pragma once

namespace e2e {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized_build = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitized_build = true;
#else
inline constexpr bool sanitized_build = false;
#endif
#else
inline constexpr bool sanitized_build = false;
#endif

}  // namespace e2e
