// despacer: copies a DOS text file without its blanks.
#include <string>

#include "platform/host_platform.h"
#include "services/runtime.h"
#include "stripper/despacer.h"

int main(int argc, char** argv) {
  using namespace despacer;
  // The command tail the way DOS hands it over: the arguments joined
  // with single blanks.
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }

  const auto host = make_host_platform();
  Runtime runtime(host->platform());
  runtime.ends.start();
  Despacer(runtime, tail).run();
}
