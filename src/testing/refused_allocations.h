// Memory refused on purpose, for tests of what a run does when its
// address space has run full. From refuse_from(n) on, the nth allocation
// and every one after it fail, as they do while the space stays full:
// operator new calls the new handler and, without one, throws
// std::bad_alloc. What the in-memory platform allocates for its own
// records (inside an OwnRecords scope) stands for what a host keeps
// outside the program: it is never refused, nor counted.
//
// Under a sanitizer, whose runtime keeps operator new its own, nothing
// is refused or counted, and available() is false.
#pragma once

#ifndef DESPACER_TESTING_LAYER
#error "the in-memory platform is for tests only"
#endif

namespace despacer::refused_allocations {

bool available();
// Counts allocations from now on; the nth of them (1 for the next) and
// every later one are refused. 0 refuses none and only counts.
void refuse_from(long nth);
// Neither refuses nor counts any more.
void refuse_none();
// Allocations counted since refuse_from, the refused ones included.
long counted();

// The in-memory platform's own records while it lives.
class OwnRecords {
 public:
  OwnRecords();
  ~OwnRecords();
  OwnRecords(const OwnRecords&) = delete;
  OwnRecords& operator=(const OwnRecords&) = delete;
};

}  // namespace despacer::refused_allocations
