#pragma once
// The manual page (man 1 tarvo-render) is made from the --help text itself, so the two can
// never disagree: every option, spelling, default and unit a user reads in one is in the
// other. The help text's shape is its grammar: a heading is a line at the margin, an option
// starts two spaces in with a '-', its description stands at the description column, and a
// line indented further is an example kept as written.

#include <string>
#include <string_view>

namespace tarvo_render {

// The page in man(7) roff, for the tool of `version`.
std::string man_page(std::string_view usage, std::string_view version);

}  // namespace tarvo_render
