#pragma once
// The networked class table as a Markdown document: what a peer written elsewhere must register to
// speak to this build (`vornik --net-classes`, committed as docs/protocol-classes.md).
#include <string>

namespace vk {

// Every registered networked class in table order with its variables (name, type, dirty bit, hook)
// and its calls (name, kind, id, channel, argument types), headed by the class-table hash.
std::string NetClassTableText();

}  // namespace vk
