// ParseOptions (placeholder until the command line lands).
#include "platform/dos/options.h"

namespace platform {

std::variant<LaunchOptions, OptionsExit> ParseOptions(const std::vector<std::string>&, const ProgramInfo&) {
  return LaunchOptions{};
}

}  // namespace platform
