// The operating system as the scanner's portable code sees it. Each area has its own header
// (declared here as it is added) with a POSIX and a Win32 implementation in parallel files.
#pragma once
