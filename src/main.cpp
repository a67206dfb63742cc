// despacer: copies a DOS text file without its blanks.
#include <string>

#include "platform/host_platform.h"
#include "services/runtime.h"
#include "stripper/despacer.h"
#ifdef _WIN32
#include "platform/windows/process.h"
#endif

int main(int argc, char** argv) {
  using namespace despacer;
  // The command tail the way DOS hands it over: the arguments joined
  // with single blanks.
  std::string tail;
#ifdef _WIN32
  // Windows hands over the raw command line: it is taken as it is.
  static_cast<void>(argc);
  static_cast<void>(argv);
  tail = HostProcess::system_command_tail();
#else
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
#endif

  const auto host = make_host_platform();
  Runtime runtime(host->platform());
  runtime.ends.start();
  Despacer(runtime, tail).run();
}
