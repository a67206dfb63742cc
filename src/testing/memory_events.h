// The order in which the in-memory platform's pieces were used, for
// tests that check the order of a run's end.
#pragma once

#ifndef DESPACER_TESTING_LAYER
#error "the in-memory platform is for tests only"
#endif

#include <string>
#include <vector>

namespace despacer {

struct MemoryEvents {
  std::vector<std::string> entries;
  void add(std::string entry) { entries.push_back(std::move(entry)); }
};

}  // namespace despacer
