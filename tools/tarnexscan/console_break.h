// Ctrl-C (and Ctrl-Break on Windows) during a console scan.
//
//   ConsoleBreak handler;                      // installed for the object's life
//   ... ConsoleBreak::Requested() ...          // polled by the scan: stop when true
//
// The first break is only recorded, so the scan can stop where it stands and print its summary;
// a second one ends the program the system's usual way.
#pragma once

namespace tarnex {

class ConsoleBreak {
 public:
  ConsoleBreak();
  ~ConsoleBreak();
  ConsoleBreak(const ConsoleBreak&) = delete;
  ConsoleBreak& operator=(const ConsoleBreak&) = delete;

  static bool Requested();
};

}  // namespace tarnex
