/*
 * Switches the C runtime's stdout to binary mode for later writes.
 */
#include <fcntl.h>
#include <io.h>
#include <cstdio>

#include "stdout_binary.h"

void SetStdoutBinary() { _setmode(_fileno(stdout), _O_BINARY); }
