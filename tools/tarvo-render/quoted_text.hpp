#pragma once
// Text from outside, in quotes for a message. A message must stay readable whatever it
// quotes, a binary file's bytes or a line of thousands of characters.

#include <string>
#include <string_view>

namespace tarvo_render {

// What does not print is escaped ("\t", "\x00"; UTF-8 letters print), and a text longer
// than 60 characters is cut there and ends in "...".
std::string quoted_text(std::string_view text);

}  // namespace tarvo_render
