// dvstream on Linux: the main flow on the DESQview-absent platform, writing to standard output.
#include "dvstream/dv_layer.h"
#include "dvstream/dv_main_flow.h"
#include "dvstream/dv_posix.h"

#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    dvstream::AbsentPlatform platform;
    dvstream::DvLayer layer{platform};
    dvstream::FdOutput out{STDOUT_FILENO};
    const std::string tail = dvstream::commandTailOf(argc, argv);
    return dvstream::runDvstream(layer, out, dvstream::DvText{tail.data(), tail.size()});
}
