// DVSTREAM.COM: dvstream's main flow on the real-mode platform, the number taken from the
// command tail in the program segment prefix. crt0 calls dosMain and ends the program through
// function 4Ch with the status it returns.
#include "dvstream/dos/dos_runtime.h"
#include "dvstream/dos/dv_dos_platform.h"
#include "dvstream/dv_layer.h"
#include "dvstream/dv_main_flow.h"

// Named for crt0: a freestanding build gives main no special linkage.
extern "C" int dosMain() {
    dvstream::dos::DosPlatform platform;
    dvstream::DvLayer layer{platform};
    dvstream::dos::DosOutput out;
    const dvstream::dos::CommandTail tail = dvstream::dos::commandTail();
    return dvstream::runDvstream(layer, out, dvstream::DvText{tail.bytes, tail.size});
}
