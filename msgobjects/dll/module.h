// Module-wide state of the library: object and lock counts (changed only with interlocked
// operations, as objects of several apartments share them), the module's handle and short path,
// and the language resource library.
#pragma once

#include <windows.h>

#include <string>

#include "resource_module.h"

namespace zlmsg {

void ObjectCreated();
void ObjectDestroyed();
LONG ObjectCount();
void LockServer(bool lock);
LONG LockCount();

HMODULE ModuleHandle();
const std::string& ModuleShortPath();
ResourceModule& Resources();

// Every object counts itself for DllCanUnloadNow from construction to destruction.
class CountedObject {
 public:
  CountedObject() { ObjectCreated(); }
  ~CountedObject() { ObjectDestroyed(); }
  CountedObject(const CountedObject&) = delete;
  CountedObject& operator=(const CountedObject&) = delete;
};

}  // namespace zlmsg
