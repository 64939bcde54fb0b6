// The POSIX file system and printer behind the analyser's channels: errno to error numbers,
// atomic replacement of files written (a temporary file beside the target, renamed over it on
// commit), and the printer LPT1 as a path fixed at build time, opened for appending with
// O_NONBLOCK so that it may be a file, a FIFO to a spooler or a character device.
#pragma once

#include "logtally/textio/io/devices.h"

#include <memory>
#include <string>

namespace logtally {

// Both record the device name of failures in *lastDeviceName.
std::unique_ptr<FileSystem> makePosixFileSystem(std::string* lastDeviceName);
std::unique_ptr<PrinterPort> makePosixPrinter(std::string path, std::string* lastDeviceName);
// stallMilliseconds: how long a printer that takes no more bytes is waited for before it
// counts as not ready (error 24); the default is two seconds.
std::unique_ptr<PrinterPort> makePosixPrinter(std::string path, std::string* lastDeviceName,
                                              int stallMilliseconds);
std::string defaultPrinterPath(); // the build-time LOGTALLY_PRINTER

} // namespace logtally
