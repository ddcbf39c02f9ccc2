// Linked into every Windows test program: the import of NinexActive makes the loader bring in the
// 9x personality library before the program's first line runs (it turns itself on only when the
// system reports Windows 9x).
extern "C" __declspec(dllimport) int NinexActive();

namespace {
const int ninex_active = NinexActive();
}  // namespace
