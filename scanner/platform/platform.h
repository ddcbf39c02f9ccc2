// The operating system as the scanner's portable code sees it. Each area has its own header
// (declared here as it is added) with a POSIX and a Win32 implementation in parallel files.
//   files.h    temporary files, attributes, last-write times, replacing files
//   collate.h  locale-aware text comparison
#pragma once
