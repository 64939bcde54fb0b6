// Writing the exports of a run: each one whole, to its file or to standard output. A file is
// opened on its own channel through the same rules as every file the program writes (the
// name checks, the refusals, the atomic replacement), so that a failure part way leaves the
// earlier file of that name as it was.
#pragma once

#include "logtally/exports/exports.h"
#include "logtally/textio/text_io.h"

#include <string>
#include <string_view>
#include <vector>

namespace logtally {

enum class ExportFormat { CSV, JSON, HTML };

struct ExportRequest {
    ExportFormat format = ExportFormat::CSV;
    std::string fileName; // "-" for standard output
};

// The channel an export is written on; the reports' channels 1 and 2 stay free for the data
// file that follows.
inline constexpr int EXPORT_CHANNEL = 3;
inline constexpr std::string_view STANDARD_OUTPUT_NAME = "-";

// The whole file of one format.
std::string exportText(ExportFormat format, const ExportContents& contents);

// Writes each export in turn; the first failure raises its RunError and writes no more.
void writeExports(TextIo& io, const std::vector<ExportRequest>& requests,
                  const ExportContents& contents);

// Writes the export; raises the RunError of whatever fails, with nothing of it left behind
// under its name.
void writeExport(TextIo& io, const ExportRequest& request, const ExportContents& contents);

// Writes all of bytes to the descriptor, retrying after signals and short writes; a failure
// raises its RunError (61 for a full disk, 57 for an I/O error, else 75) with its errno.
void writeAllToDescriptor(int fd, std::string_view bytes);

} // namespace logtally
