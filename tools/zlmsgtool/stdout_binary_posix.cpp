#include "stdout_binary.h"

void SetStdoutBinary() {}  // no translation to undo
