// dvtrace: shows what dvstream would do under a DESQview that answers as its options say.
#include "dvstream/dv_posix.h"
#include "dvstream/dv_trace.h"

#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    dvstream::TraceOptions options;
    std::string error;
    if (!dvstream::parseTraceArguments(argc, argv, options, error)) {
        const std::string message =
            "dvtrace: " + error + "\nusage: dvtrace [--dv HEX] [--ax110b HEX] [ARG...]\n";
        dvstream::FdOutput{STDERR_FILENO}.write(message.data(), message.size());
        return 2;
    }
    const std::string trace = dvstream::traceDvstream(options);
    return dvstream::FdOutput{STDOUT_FILENO}.write(trace.data(), trace.size()) ? 0 : 1;
}
