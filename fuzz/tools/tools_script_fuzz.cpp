// Fuzz target: the headless host's script parser: a one-line message without control
// characters, or a forward timeline within its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "hosts/script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = hosts::Script::Parse(text, "t.script");
  if (const auto* message = std::get_if<std::string>(&parsed)) {
    // One line: "t.script:LINE: message", the script's text in it escaped.
    if (message->empty()) std::abort();
    for (char c : *message)
      if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) std::abort();
    return 0;
  }
  const hosts::Script& script = std::get<hosts::Script>(parsed);
  uint64_t last = 0;
  for (const auto& c : script.commands()) {
    if (c.at_ns < last) std::abort();  // the timeline runs forward
    last = c.at_ns;
  }
  if (script.end_ns() < last || script.end_ns() > hosts::Script::kMaxTimelineNs) std::abort();
  return 0;
}
