#pragma once
// Which match names the directory accepts: 1..64 bytes of UTF-8 that another player can read as
// it is. Refused: control characters (C0, DEL and C1, U+0080..U+009F), line and paragraph
// separators, bidirectional marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069), and names made only of spaces and invisible characters
// (Unicode spaces, U+00AD, U+034F, U+115F, U+1160, U+17B4, U+17B5, U+180E, U+200B..U+200D,
// U+2060..U+2064, U+3164, U+FEFF, U+FFA0).
#include <string_view>

namespace vk {

// "" when `name` is acceptable, else why not. `name` must already be valid UTF-8.
const char* MatchNameProblem(std::string_view name);

}  // namespace vk
