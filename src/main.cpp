// despacer: copies a DOS text file without its blanks.
#include "platform/platform.h"
#include "services/runtime.h"
#include "stripper/despacer.h"

int main(int argc, char** argv) {
  using namespace despacer;
  RunEnds::refuse_memory_until_started(write_standard_output);
  Runtime runtime(host_platform(argc, argv));
  runtime.ends.start();
  Despacer(runtime).run();
}
