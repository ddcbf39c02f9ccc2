// The interface of "unace.dll" as the ACE reader uses it: initialisation with four callbacks,
// listing and extracting by archive name. All functions and callbacks are __stdcall; structures
// are byte-packed.
//
//   ACEInitDll(&init)                      0 on success; keeps the callbacks for later calls
//   ACEList(name, &list)                   a state callback "start file" per member
//   ACEExtract(name, &extract)             writes the members of Files.FileList (names
//                                          separated by CR) to DestinationDir; with ExcludePath
//                                          under their base names; state callbacks "start
//                                          file", "progress" (bytes so far) and "end file";
//                                          an encrypted member asks for its password through
//                                          the request callback
// A callback returns kAceReturnOk to go on or kAceReturnCancel to stop the operation (or, for
// a password request, to skip the member).
#pragma once

#include <windows.h>

namespace tarnex {
namespace archive {

#pragma pack(push, 1)

struct AceFileData {
  LPSTR SourceFileName;       // member name as stored
  LPSTR DestinationFileName;  // where it is written (extraction)
  ULONG Flags;                // kAceFileEncrypted ...
  ULONG CRC32;
  ULONG Method;
  ULONG Dictionary;
  ULONGLONG CompressedSize;
  ULONGLONG Size;
  ULONG Time;
  ULONG Attributes;
  CHAR Reserved[64];
};

struct AceProgressData {
  ULONGLONG Addressed;  // bytes of the member done so far
  ULONGLONG Total;
  CHAR Reserved[64];
};

struct AceCallbackStruc {
  ULONG StructureSize;
  ULONG Code;        // kAceState... / kAceRequest...
  ULONG Operation;   // kAceOperationList / kAceOperationExtract
  LPSTR ArchiveName;
  AceFileData* FileData;
  AceProgressData* ProgressData;
  CHAR Reserved[64];
};

using AceCallback = INT(__stdcall*)(AceCallbackStruc* data);

struct AceGlobalData {
  HWND hWndParent;
  ULONG MaxArchiveTestBytes;
  ULONG MaxFileBufSize;
  ULONG CommentBufSize;
  LPSTR CommentBuf;
  LPSTR TempDir;
  AceCallback InfoCallbackProc;
  AceCallback ErrorCallbackProc;
  AceCallback RequestCallbackProc;
  AceCallback StateCallbackProc;
  CHAR Reserved[64];
};

struct AceInitDllStruc {
  AceGlobalData GlobalData;
  CHAR Reserved[64];
};

struct AceFilesStruc {
  LPSTR SourceDir;
  LPSTR FileList;
  LPSTR ExcludeList;
  BOOL FullMatch;
  BOOL RecurseSubDirs;
  CHAR Reserved[60];
};

struct AceListStruc {
  AceFilesStruc Files;
  CHAR Reserved[64];
};

struct AceExtractStruc {
  AceFilesStruc Files;
  LPSTR DestinationDir;
  BOOL ExcludePath;
  LPSTR DecryptPassword;
  CHAR Reserved[64];
};

#pragma pack(pop)

constexpr ULONG kAceFileEncrypted = 0x4000;
constexpr ULONG kAceFileDirectory = 0x0010;
constexpr ULONG kAceOperationList = 0;
constexpr ULONG kAceOperationExtract = 2;
constexpr ULONG kAceStateStartFile = 0;
constexpr ULONG kAceStateEndFile = 1;
constexpr ULONG kAceStateProgress = 2;
constexpr ULONG kAceRequestPassword = 0x100;
constexpr INT kAceReturnOk = 0;
constexpr INT kAceReturnCancel = 4;

using AceInitDllFn = INT(__stdcall*)(AceInitDllStruc*);
using AceListFn = INT(__stdcall*)(LPSTR, AceListStruc*);
using AceExtractFn = INT(__stdcall*)(LPSTR, AceExtractStruc*);

}  // namespace archive
}  // namespace tarnex
