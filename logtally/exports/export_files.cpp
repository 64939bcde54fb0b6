/*
 * Makes the text of each export in memory and then writes it out. writeExports takes the requests
 * in order; for each, writeExport gets the text from exportText and sends it either straight to
 * standard output or through EXPORT_CHANNEL, which it opens and closes again. Failures travel as
 * exceptions, so exports finished before one stay written.
 */
#include "logtally/exports/export_files.h"

#include "logtally/textio/run_error.h"

#include <cerrno>
#include <unistd.h>

namespace logtally {

std::string exportText(ExportFormat format, const ExportContents& contents) {
    std::string out;
    // A new format needs its case here; without one the text would stay empty.
    switch (format) {
    case ExportFormat::CSV:
        appendCsv(out, contents.table);
        break;
    case ExportFormat::JSON:
        appendJson(out, contents);
        break;
    case ExportFormat::HTML:
        appendHtml(out, contents);
        break;
    }
    return out;
}

void writeAllToDescriptor(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // Interrupted before a byte was taken: the same bytes are tried again.
            if (errno == EINTR)
                continue;
            // Saved at once, because later calls may change errno.
            const int e = errno;
            RunError failure(e == ENOSPC || e == EDQUOT ? err::DISK_FULL
                             : e == EIO                 ? err::DEVICE_IO_ERROR
                                                        : err::PATH_FILE_ACCESS);
            failure.systemError = e;
            throw failure;
        }
        // If 4 of 10 bytes were taken, the next round offers the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void writeExport(TextIo& io, const ExportRequest& request, const ExportContents& contents) {
    // The text is made before anything is opened: a value that cannot be written (error 6)
    // then touches no file.
    const std::string text = exportText(request.format, contents);
    if (request.fileName == STANDARD_OUTPUT_NAME) {
        io.lastFileName = request.fileName; // the name a failure is reported under
        // This goes past the buffers of stdio and std::cout; text still waiting there would come
        // out after it.
        writeAllToDescriptor(STDOUT_FILENO, text);
        return;
    }
    openForWriting(io, EXPORT_CHANNEL, request.fileName);
    try {
        io.channels[EXPORT_CHANNEL].output->write(text.data(), text.size());
    } catch (...) {
        // Discarding frees the channel for the next export before the error goes on to the caller.
        discardChannel(io, EXPORT_CHANNEL);
        throw;
    }
    closeChannel(io, EXPORT_CHANNEL); // commits; a failing commit discards the file itself
}

void writeExports(TextIo& io, const std::vector<ExportRequest>& requests,
                  const ExportContents& contents) {
    for (const ExportRequest& request : requests)
        writeExport(io, request, contents);
}

} // namespace logtally
