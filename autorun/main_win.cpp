// cdstart.exe: the menu the product disc opens.
#include <windows.h>

#include "launcher_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  cdstart::Launcher launcher(instance);
  return launcher.Run(show_command);
}
