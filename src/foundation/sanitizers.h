#pragma once

// Which sanitizer this build runs under, for the few places that manage memory themselves:
// QOR_UNDER_ASAN with the address sanitizer, QOR_UNDER_TSAN with the thread sanitizer.

#if defined(__SANITIZE_ADDRESS__)
#define QOR_UNDER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define QOR_UNDER_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(QOR_UNDER_ASAN)
#define QOR_UNDER_ASAN 1
#endif
#if __has_feature(thread_sanitizer) && !defined(QOR_UNDER_TSAN)
#define QOR_UNDER_TSAN 1
#endif
#endif
