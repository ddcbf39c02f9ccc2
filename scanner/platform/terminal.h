// Whether the console tools write to an interactive terminal (for their progress line).
#pragma once

namespace platform {

bool StderrIsTerminal();

}  // namespace platform
