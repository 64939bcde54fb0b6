// The POSIX file system behind the analyser's channels: errno to error numbers and atomic
// replacement of files written (a temporary file beside the target, renamed over it on
// commit, with the old file's owner, group and permissions). The printer is in
// printer_ports.h.
#pragma once

#include "logtally/textio/io/devices.h"

#include <memory>
#include <string>

namespace logtally {

// How files being written are held until they replace their target: as unnamed files
// (O_TMPFILE) where the system has them, else, or when asked, as named temporary files beside
// the target, entered in the table of live temporary files.
enum class TemporaryFiles { UNNAMED_WHERE_POSSIBLE, NAMED };

// A failure that a disk reported names its drive in the RunError's deviceName.
std::unique_ptr<FileSystem>
makePosixFileSystem(TemporaryFiles temporaryFiles = TemporaryFiles::UNNAMED_WHERE_POSSIBLE);

// Standard input as a file to read (batch mode's "-"), on a descriptor of its own.
std::unique_ptr<InputFile> openStandardInput();

// Raises the RunError that opening name for writing would raise where that can be known
// without creating anything (batch mode checks its outputs before reading any input): an
// empty name or one the file-name rule refuses, a missing directory, one that takes no new
// file, a directory or a read-only file as the target.
void checkOutputCanBeWritten(const std::string& name);

} // namespace logtally
