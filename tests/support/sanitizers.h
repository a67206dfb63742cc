// Whether the tests run under AddressSanitizer, with g++ or clang: the
// tests that hold the address space tight, or replace the allocator,
// cannot run beside it.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DESPACER_TESTS_SANITIZED 1
#endif
#endif
#if !defined(DESPACER_TESTS_SANITIZED) && defined(__SANITIZE_ADDRESS__)
#define DESPACER_TESTS_SANITIZED 1
#endif
#if !defined(DESPACER_TESTS_SANITIZED)
#define DESPACER_TESTS_SANITIZED 0
#endif
