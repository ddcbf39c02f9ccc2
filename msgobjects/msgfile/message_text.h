// Plain-text layout of a message: paragraphs reflowed to a fixed width, as saved and printed.
#pragma once

#include <string>

#include "message_content.h"

namespace zlmsg {

inline constexpr size_t kReflowWidth = 65;

// Joins single line breaks with a space, turns runs of breaks into paragraph breaks and wraps at
// the last space within `width` bytes (a word longer than that is cut). Every line ends in CR LF.
std::string ReflowText(const std::string& text, size_t width = kReflowWidth);

// The text SaveAsText writes: subject, a blank line, the body, then each link's title and URL.
std::string MessageAsText(const MessageContent& message);

}  // namespace zlmsg
