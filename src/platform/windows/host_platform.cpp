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

std::unique_ptr<HostPlatform> make_host_platform() { return std::make_unique<WindowsPlatform>(); }

}  // namespace despacer
