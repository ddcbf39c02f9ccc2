// Module-wide state of the library: object and lock counts (changed only with interlocked
// operations, as objects of several apartments share them), the module's handle and short path,
// and the language resource library.
#pragma once

#include <windows.h>

#include <new>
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

// The one boundary of every exported entry and interface method: nothing unwinds into the host's
// frames. Running out of memory anywhere inside becomes E_OUTOFMEMORY, any other failure E_FAIL.
template <typename Body>
HRESULT Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// Every object counts itself for DllCanUnloadNow from construction to destruction.
class CountedObject {
 public:
  CountedObject() { ObjectCreated(); }
  ~CountedObject() { ObjectDestroyed(); }
  CountedObject(const CountedObject&) = delete;
  CountedObject& operator=(const CountedObject&) = delete;
};

}  // namespace zlmsg
