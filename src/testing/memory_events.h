// The order in which the in-memory platform's pieces were used, for
// tests that check the order of a run's end.
#pragma once

#ifndef DESPACER_TESTING_LAYER
#error "the in-memory platform is for tests only"
#endif

#include <string>
#include <string_view>
#include <vector>

#include "testing/refused_allocations.h"

namespace despacer {

struct MemoryEvents {
  std::vector<std::string> entries;
  void add(std::string_view entry) {
    const refused_allocations::OwnRecords own;
    entries.emplace_back(entry);
  }
};

}  // namespace despacer
