// The custom actions ksvmsi.dll exports (ksvmsi.def gives each its decorated name). Each takes
// the installer session and answers the installer.
#pragma once

#include <windows.h>
// windows.h first: the installer headers need its types.
#include <msi.h>

extern "C" {
BOOL __stdcall DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

UINT __stdcall DumpProperties(MSIHANDLE install);
UINT __stdcall LoadProperties(MSIHANDLE install);

// An existing service entry is reconfigured instead of created again.
UINT __stdcall KSVInstallQUELLDRV(MSIHANDLE install);
// A driver service that is not installed gives a failure code here.
UINT __stdcall KSVUninstallQUELLDRV(MSIHANDLE install);
UINT __stdcall KSVCreateQUELLDRVDependencies(MSIHANDLE install);
UINT __stdcall KSVDeleteQUELLDRVDependencies(MSIHANDLE install);
// A filter that is not installed also counts as not removed and brings up the message box.
UINT __stdcall KSVDeleteFilters(MSIHANDLE install);

UINT __stdcall KSVDetectMsTCPIP(MSIHANDLE install);
UINT __stdcall KSVDetectGWK(MSIHANDLE install);
UINT __stdcall KSVPrevVerCheck(MSIHANDLE install);
UINT __stdcall KSVNeedWintdist(MSIHANDLE install);
UINT __stdcall KSVCheckInstallPath(MSIHANDLE install);
UINT __stdcall KSVCheckNameAndPassword(MSIHANDLE install);
UINT __stdcall KSVIsInstallRunning(MSIHANDLE install);
UINT __stdcall KSVRemoveBackslashFromInstallDir(MSIHANDLE install);
UINT __stdcall KSVRemoveBackslashFromCommonFilesDir(MSIHANDLE install);
UINT __stdcall KSVRemoveBackslashFromCommonAppDataDir(MSIHANDLE install);

// Each matching window has ten seconds to answer; one that does not is passed over without failing
// the action.
UINT __stdcall KSVShutdown(MSIHANDLE install);
UINT __stdcall KSVCloseIntegrator(MSIHANDLE install);
UINT __stdcall CleanRegistry(MSIHANDLE install);
// Has to run before CleanRegistry: the folders come from values under the HKEY_LOCAL_MACHINE key
// that action deletes, and without them no file is removed.
UINT __stdcall CleanUpFiles(MSIHANDLE install);

UINT __stdcall KSVInstallSF(MSIHANDLE install);
UINT __stdcall KSVUninstallSF(MSIHANDLE install);
UINT __stdcall KSVFixupSF(MSIHANDLE install);
UINT __stdcall KSVDetectUserType(MSIHANDLE install);
}
