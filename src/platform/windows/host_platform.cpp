#include "platform/host_platform.h"

#include "platform/windows/console.h"
#include "platform/windows/file_system.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/process.h"

namespace despacer {
namespace {

class WindowsPlatform final : public HostPlatform {
 public:
  Platform& platform() override { return platform_; }

 private:
  // The process first: it sets up what the other pieces rely on.
  HostProcess process_;
  HostConsole console_;
  HostKeyboard keyboard_;
  HostFileSystem files_;
  Platform platform_{files_, console_, keyboard_, process_};
};

}  // namespace

// Windows hands the raw command line to the process itself: the
// arguments the C run-time made of it are not needed.
std::unique_ptr<HostPlatform> make_host_platform(int, const char* const*) {
  return std::make_unique<WindowsPlatform>();
}

}  // namespace despacer
