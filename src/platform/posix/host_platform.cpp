#include "platform/host_platform.h"

#include "platform/posix/console.h"
#include "platform/posix/early_start.h"
#include "platform/posix/file_system.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/process.h"

namespace despacer {
namespace {

class PosixPlatform final : public HostPlatform {
 public:
  PosixPlatform(int argc, const char* const* argv) : process_(argc, argv) {}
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

std::unique_ptr<HostPlatform> make_host_platform(int argc, const char* const* argv) {
  link_early_start();
  return std::make_unique<PosixPlatform>(argc, argv);
}

}  // namespace despacer
