// despacer: copies a DOS text file without its blanks.
#include <string>

#include "platform/host_console.h"
#include "platform/host_file_system.h"
#include "platform/host_keyboard.h"
#include "platform/host_process.h"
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

  HostProcess process;
  HostConsole console;
  HostKeyboard keyboard;
  HostFileSystem files;
  Platform platform{files, console, keyboard, process};
  Runtime runtime(platform);
  runtime.ends.start();
  Despacer(runtime, tail).run();
}
