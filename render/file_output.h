#pragma once

// The few file calls a snapshot needs, behind one interface with one small
// implementation for each kind of system. Every call that fails leaves errno
// saying why, in the C library's codes on both.

#include <cstddef>
#include <cstdint>

// An open file: a descriptor, or on Windows the C runtime's descriptor over
// the file's handle. NO_OUTPUT when none.
using OutputFile = int;
inline constexpr OutputFile NO_OUTPUT = -1;

// Creates name as a new file for writing, in binary mode, not inherited by
// programs this one starts; fails with EEXIST when the name is taken. Its
// permissions are those any new file of this user gets.
OutputFile CreateNewFile(const char* name);

// Writes every byte, going on after partial writes and interruptions.
bool WriteAll(OutputFile file, const uint8_t* data, size_t size);

// Puts what was written on the disk, so that a rename after it cannot leave
// an empty or short file under the new name after a crash. A file system
// that cannot sync a file is no failure.
bool FlushToDisk(OutputFile file);

bool CloseFile(OutputFile file);

// Renames from over to, replacing a file of that name in one step; to keeps
// its old content whenever this fails.
bool RenameOver(const char* from, const char* to);

void RemoveFile(const char* name);

// This process's id, for names no other running process makes.
long CurrentProcessId();

// Under a limit on file sizes a write past it fails (EFBIG) instead of
// ending the process, where the system would otherwise end it.
void FailWritesPastSizeLimit();
