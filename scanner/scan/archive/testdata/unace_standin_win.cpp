// Test stand-in for "unace.dll": no ACE library or tool exists here, so this exports the same
// interface over a made-up member layout behind a real ACE main header (written by
// make_fixtures.py): per member, name length (2), name, flags (1; 1 = encrypted), size (4), data.
// Like a careless library it writes names as it is given them, ignoring ExcludePath, so a test
// sees any unsafe name the reader lets through.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scan/archive/ace_interface.h"

using namespace tarnex::archive;

namespace {

// Copy of the callbacks handed to ACEInitDll. ACEList and ACEExtract take no callbacks of their
// own and read them from here, so ACEInitDll has to run before either; a second call replaces the
// set for both.
AceGlobalData g_data;

struct Member {
  std::string name;
  bool encrypted;
  std::string data;
};

// Loads the whole file, then cuts members out of it. False means the file could not be opened or
// has no main header; a member that runs past the end only ends the loop, so those before it are
// kept and the result is still true.
bool ReadArchive(const char* path, std::vector<Member>* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::string bytes;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  if (bytes.size() < 38 || bytes.compare(7, 7, "**ACE**") != 0) return false;
  size_t at = 38;
  // Going through unsigned char keeps bytes of 0x80 and up from sign-extending and spoiling the
  // shifted sums below.
  auto u8 = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
  while (at + 2 <= bytes.size()) {
    const size_t len = u8(at) | (u8(at + 1) << 8);
    // The 5 covers the flags byte and the four size bytes, so the reads after the name stay inside
    // the buffer.
    if (at + 2 + len + 5 > bytes.size()) break;
    Member m;
    m.name = bytes.substr(at + 2, len);
    at += 2 + len;
    m.encrypted = bytes[at] == 1;
    const size_t size = u8(at + 1) | (u8(at + 2) << 8) | (u8(at + 3) << 16) | (u8(at + 4) << 24);
    at += 5;
    if (at + size > bytes.size()) break;
    m.data = bytes.substr(at, size);
    at += size;
    out->push_back(m);
  }
  return true;
}

// A callback that was not set counts as consent, so work goes on without it. The struct lives on
// this stack frame and is valid only during the call.
INT Call(AceCallback cb, ULONG code, ULONG operation, LPSTR archive, AceFileData* file,
         AceProgressData* progress = nullptr) {
  if (!cb) return kAceReturnOk;
  AceCallbackStruc s = {};
  s.StructureSize = sizeof s;
  s.Code = code;
  s.Operation = operation;
  s.ArchiveName = archive;
  s.FileData = file;
  s.ProgressData = progress;
  return cb(&s);
}

}  // namespace

extern "C" {

__declspec(dllexport) INT __stdcall ACEInitDll(AceInitDllStruc* init) {
  if (!init) return 1;
  g_data = init->GlobalData;
  return 0;
}

__declspec(dllexport) INT __stdcall ACEList(LPSTR archive, AceListStruc*) {
  std::vector<Member> members;
  if (!ReadArchive(archive, &members)) return 2;
  for (Member& m : members) {
    AceFileData file = {};
    file.SourceFileName = &m.name[0];
    file.Flags = m.encrypted ? kAceFileEncrypted : 0;
    file.Size = m.data.size();
    if (Call(g_data.StateCallbackProc, kAceStateStartFile, kAceOperationList, archive, &file) !=
        kAceReturnOk)
      return 3;
  }
  return 0;
}

__declspec(dllexport) INT __stdcall ACEExtract(LPSTR archive, AceExtractStruc* extract) {
  std::vector<Member> members;
  if (!ReadArchive(archive, &members)) return 2;
  // Carriage returns on both sides make the search match whole names: "\ra.txt\r" is not found in
  // "\rdata.txt\r".
  const std::string list = std::string("\r") + extract->Files.FileList + "\r";
  for (Member& m : members) {
    if (list.find("\r" + m.name + "\r") == std::string::npos) continue;
    std::string dest = std::string(extract->DestinationDir) + "\\" + m.name;
    AceFileData file = {};
    file.SourceFileName = &m.name[0];
    file.DestinationFileName = &dest[0];
    file.Flags = m.encrypted ? kAceFileEncrypted : 0;
    file.Size = m.data.size();
    if (Call(g_data.StateCallbackProc, kAceStateStartFile, kAceOperationExtract, archive, &file) !=
        kAceReturnOk)
      return 3;
    // A refused password skips just this member, while a refusal at the start, progress or end of
    // a file ends the whole call with 3.
    if (m.encrypted &&
        Call(g_data.RequestCallbackProc, kAceRequestPassword, kAceOperationExtract, archive,
             &file) != kAceReturnOk)
      continue;
    FILE* f = std::fopen(dest.c_str(), "wb");
    if (!f) continue;
    bool stopped = false;
    // Progress carries the running total after each piece: 10000 bytes report 4096, 8192 and
    // 10000. An empty member reports none, but its end is still announced.
    for (size_t done = 0; done < m.data.size() && !stopped;) {
      const size_t part = std::min<size_t>(4096, m.data.size() - done);
      std::fwrite(m.data.data() + done, 1, part, f);
      done += part;
      AceProgressData progress = {};
      progress.Addressed = done;
      progress.Total = m.data.size();
      stopped = Call(g_data.StateCallbackProc, kAceStateProgress, kAceOperationExtract, archive,
                     &file, &progress) != kAceReturnOk;
    }
    // The file is closed before the stop is acted on, so the handle is released on both paths;
    // what was written so far stays on disk.
    std::fclose(f);
    if (stopped) return 3;
    if (Call(g_data.StateCallbackProc, kAceStateEndFile, kAceOperationExtract, archive, &file) !=
        kAceReturnOk)
      return 3;
  }
  return 0;
}

}  // extern "C"
