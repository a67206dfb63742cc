// despacer: copies a DOS text file without its blanks.
#include "platform/host_platform.h"
#include "services/runtime.h"
#include "stripper/despacer.h"

int main(int argc, char** argv) {
  using namespace despacer;
  const auto host = make_host_platform(argc, argv);
  Runtime runtime(host->platform());
  runtime.ends.start();
  Despacer(runtime).run();
}
