// FAKEDV.COM: a stand-in for DESQview inside a PC emulator, for testing DVSTREAM.COM there.
// `FAKEDV hhhh [aaaa]` makes it resident (or, when it already is, tells the resident copy)
// to answer detection with version hhhh and the first call of function 110Bh with AX=aaaa
// (0 when not given). It records every call as the dvtrace tool prints it; `FAKEDV /DUMP FILE`
// has the resident copy write that record to FILE and start a new one.
//
// Messages behave as DESQview's do for the caller: the handle and the arguments are removed
// from the caller's stack and the replies the trace tool plays are left there, 00C80010h for
// 0001h, 00D00020h for 0109h, zeros for the other messages that take replies, none otherwise.
#include "dvstream/dos/dos_runtime.h"

#include <stddef.h>
#include <stdint.h>

using dvstream::dos::farPeek;
using dvstream::dos::farPeekWord;
using dvstream::dos::farPokeWord;

// Shared with fakedv_isr.S, which addresses them by name and fixed offsets.
extern "C" {
struct FakeDvRegisters {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es, ss;
};
FakeDvRegisters fakeDvRegs;
uint32_t fakeDvCallerEsp;
uint8_t fakeDvVector;
uint32_t fakeDvOld10, fakeDvOld15, fakeDvOld21, fakeDvOld2F;
uint8_t fakeDvStack[1024];
extern char _end[];
void fakeDvHook10();
void fakeDvHook15();
void fakeDvHook21();
void fakeDvHook2F();
void fakeDvInterrupt();
}

static_assert(offsetof(FakeDvRegisters, ss) == 18);

namespace {

constexpr uint8_t MULTIPLEX_ID = 0xDE;
constexpr uint8_t MUX_INSTALLED = 0x00; // AL=FFh and BX=SIGNATURE when resident
constexpr uint8_t MUX_DUMP = 0x01;      // DS:DX the file name; AX=0 when written
constexpr uint8_t MUX_PLAY = 0x02;      // BX the version, CX the first 110Bh reply
constexpr uint16_t SIGNATURE = 0x4644;  // "DF"

// The resident state.
uint16_t version;
uint16_t first110BReply;
bool first110BPending;
constexpr uint16_t RECORD_CAPACITY = 8192;
char record[RECORD_CAPACITY];
uint16_t recordSize;
bool recordFull;
// Longest line: the INT line with the most pushes, or STREAM with the most bytes kept.
constexpr uint16_t MAX_PUSHES = 8;
constexpr uint16_t MAX_STREAM = 256;
constexpr uint16_t LINE_RESERVE = 60 + 9 * MAX_PUSHES + 7 + 3 * MAX_STREAM + 2;

// How many 32-bit values each message has pushed and how many it leaves. DESQview knows this
// by the message; where the interface sends one message number in several shapes, the shape
// dvstream itself sends is taken (0500h: address, count and handle). An unlisted message with
// selector 00h has only its handle pushed, any other nothing, and neither leaves a reply.
struct MessageShape {
    uint16_t bx;
    uint8_t pushes;
    uint8_t replies;
};
constexpr MessageShape MESSAGES[] = {
    {0x0000, 1, 1}, {0x0001, 0, 1}, {0x0002, 1, 1}, {0x0003, 0, 1}, {0x0004, 1, 1}, {0x0005, 0, 1},
    {0x0108, 8, 1}, {0x0109, 0, 1}, {0x010A, 0, 1}, {0x010B, 0, 1}, {0x010F, 0, 1}, {0x0110, 0, 1},
    {0x0200, 1, 0}, {0x0201, 0, 0}, {0x0300, 1, 2}, {0x0400, 1, 2}, {0x0403, 0, 2}, {0x0407, 0, 1},
    {0x0500, 3, 0}, {0x0501, 2, 0}, {0x0600, 2, 0}, {0x0700, 1, 1}, {0x0800, 1, 1}, {0x0807, 0, 1},
    {0x0900, 1, 1}, {0x0A00, 2, 0}, {0x0B00, 2, 0}, {0x0B02, 4, 0}, {0x0B07, 1, 0}, {0x0C00, 1, 0},
    {0x0C07, 0, 0}, {0x0D00, 1, 0}, {0x0D07, 0, 0}, {0x0E00, 1, 0}, {0x0E07, 0, 0}, {0x0F00, 1, 1},
    {0x0F07, 0, 1}, {0x1000, 1, 1}, {0x1100, 3, 0}, {0x1200, 1, 2}, {0x1300, 1, 0}, {0x1400, 1, 0},
    {0x1500, 2, 0}, {0x1600, 1, 1},
};

MessageShape shapeOf(uint16_t bx) {
    for (const MessageShape& m : MESSAGES) {
        if (m.bx == bx) {
            return m;
        }
    }
    return {bx, static_cast<uint8_t>((bx & 0xFFu) == 0 ? 1 : 0), 0};
}

uint32_t replyOf(uint16_t bx) {
    if (bx == 0x0001) {
        return 0x00C80010u;
    }
    if (bx == 0x0109) {
        return 0x00D00020u;
    }
    return 0;
}

void append(char c) {
    if (recordSize < RECORD_CAPACITY) {
        record[recordSize++] = c;
    }
}
void append(const char* text) {
    while (*text != '\0') {
        append(*text++);
    }
}
void appendHex(uint32_t value, int digits) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        append(HEX[(value >> shift) & 0xFu]);
    }
}

// Room for one more call; a record that ran out says so when it is written.
bool roomForCall() {
    if (recordFull || recordSize + LINE_RESERVE > RECORD_CAPACITY) {
        recordFull = true;
        return false;
    }
    return true;
}

void appendRegisters(uint8_t vector) {
    const FakeDvRegisters& r = fakeDvRegs;
    append("INT ");
    appendHex(vector, 2);
    append(" AX=");
    appendHex(r.ax, 4);
    append(" BX=");
    appendHex(r.bx, 4);
    append(" CX=");
    appendHex(r.cx, 4);
    append(" DX=");
    appendHex(r.dx, 4);
    append(" ES=");
    appendHex(r.es, 4);
}

void recordDirect(uint8_t vector) {
    if (roomForCall()) {
        appendRegisters(vector);
        append('\n');
    }
}

// The caller's stack at the interrupt: IP, CS and the flags, then the last value pushed, low
// word first, and so on up to the first.
void message() {
    const uint16_t ss = fakeDvRegs.ss;
    const auto sp = static_cast<uint16_t>(fakeDvCallerEsp & 0xFFFFu);
    const uint16_t ip = farPeekWord(ss, sp);
    const uint16_t cs = farPeekWord(ss, static_cast<uint16_t>(sp + 2));
    const uint16_t flags = farPeekWord(ss, static_cast<uint16_t>(sp + 4));
    const MessageShape shape = shapeOf(fakeDvRegs.bx);

    uint32_t pushed[MAX_PUSHES] = {};
    for (uint16_t k = 0; k < shape.pushes; ++k) {
        const auto at = static_cast<uint16_t>(sp + 6 + 4 * (shape.pushes - 1 - k));
        pushed[k] = farPeekWord(ss, at) |
                    (static_cast<uint32_t>(farPeekWord(ss, static_cast<uint16_t>(at + 2))) << 16);
    }
    if (roomForCall()) {
        appendRegisters(0x15);
        append(" PUSHED=");
        for (uint16_t k = 0; k < shape.pushes; ++k) {
            if (k != 0) {
                append(',');
            }
            appendHex(pushed[k], 8);
        }
        append('\n');
        if ((fakeDvRegs.bx == 0x0500 || fakeDvRegs.bx == 0x0501) && shape.pushes >= 2) {
            const auto segment = static_cast<uint16_t>(pushed[0] >> 16);
            const auto offset = static_cast<uint16_t>(pushed[0] & 0xFFFFu);
            uint16_t count = static_cast<uint16_t>(pushed[1] & 0xFFFFu);
            if (count > MAX_STREAM) {
                count = MAX_STREAM;
                recordFull = true; // the record would not show the whole stream
            }
            append("STREAM");
            for (uint16_t i = 0; i < count; ++i) {
                append(' ');
                appendHex(farPeek(segment, static_cast<uint16_t>(offset + i)), 2);
            }
            append('\n');
        }
    }

    // Move the return frame up over the arguments, keeping room below it for the replies,
    // the first reply (taken back first) lowest.
    const auto frame = static_cast<uint16_t>(sp + 4 * shape.pushes - 4 * shape.replies);
    for (uint16_t j = 0; j < shape.replies; ++j) {
        const uint32_t reply = replyOf(fakeDvRegs.bx);
        const auto at = static_cast<uint16_t>(frame + 6 + 4 * j);
        farPokeWord(ss, at, static_cast<uint16_t>(reply & 0xFFFFu));
        farPokeWord(ss, static_cast<uint16_t>(at + 2), static_cast<uint16_t>(reply >> 16));
    }
    farPokeWord(ss, frame, ip);
    farPokeWord(ss, static_cast<uint16_t>(frame + 2), cs);
    farPokeWord(ss, static_cast<uint16_t>(frame + 4), flags);
    fakeDvCallerEsp = (fakeDvCallerEsp & 0xFFFF0000u) | frame;
}

void resetRecord() {
    recordSize = 0;
    recordFull = false;
    first110BPending = true;
}

// DOS functions 3Ch (create) and 3Eh (close); writing is writeHandle.
bool createFile(const char* name, uint16_t& handle) {
    uint16_t ax;
    uint8_t failed;
    asm volatile("movb $0x3C, %%ah\n\tint $0x21\n\tsetc %1"
                 : "=a"(ax), "=q"(failed)
                 : "c"(0), "d"(dvstream::dos::offsetOf(name))
                 : "memory", "cc");
    handle = ax;
    return failed == 0;
}
bool closeFile(uint16_t handle) {
    uint8_t failed;
    uint16_t ax;
    asm volatile("movb $0x3E, %%ah\n\tint $0x21\n\tsetc %1"
                 : "=a"(ax), "=q"(failed)
                 : "b"(handle)
                 : "memory", "cc");
    return failed == 0;
}

bool dump(const char* name) {
    uint16_t handle;
    if (!createFile(name, handle)) {
        return false;
    }
    bool ok = dvstream::dos::writeHandle(handle, record, recordSize);
    if (recordFull) {
        static constexpr char FULL[] = "RECORD FULL\n";
        ok = dvstream::dos::writeHandle(handle, FULL, sizeof FULL - 1) && ok;
    }
    return closeFile(handle) && ok;
}

void multiplex() {
    FakeDvRegisters& r = fakeDvRegs;
    switch (static_cast<uint8_t>(r.ax & 0xFFu)) {
    case MUX_INSTALLED:
        r.ax = static_cast<uint16_t>((r.ax & 0xFF00u) | 0xFFu);
        r.bx = SIGNATURE;
        return;
    case MUX_DUMP: {
        char name[128];
        uint16_t n = 0;
        for (; n + 1 < sizeof name; ++n) {
            name[n] = static_cast<char>(farPeek(r.ds, static_cast<uint16_t>(r.dx + n)));
            if (name[n] == '\0') {
                break;
            }
        }
        name[n] = '\0';
        r.ax = dump(name) ? 0 : 1;
        if (r.ax == 0) {
            resetRecord();
        }
        return;
    }
    case MUX_PLAY:
        version = r.bx;
        first110BReply = r.cx;
        resetRecord();
        r.ax = 0;
        return;
    default:
        return;
    }
}

// ---- The transient part: command line, installation, talking to the resident copy -------

void say(const char* text) {
    uint16_t n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    dvstream::dos::writeHandle(2, text, n);
}

struct MuxResult {
    uint16_t ax, bx;
};
MuxResult callMultiplex(uint8_t function, uint16_t bx, uint16_t cx, uint16_t dx) {
    MuxResult out;
    asm volatile("int $0x2F"
                 : "=a"(out.ax), "=b"(out.bx), "+c"(cx), "+d"(dx)
                 : "a"(static_cast<uint16_t>((MULTIPLEX_ID << 8) | function)), "b"(bx)
                 : "memory", "cc");
    return out;
}

bool resident() {
    const MuxResult r = callMultiplex(MUX_INSTALLED, 0, 0, 0);
    return (r.ax & 0xFFu) == 0xFFu && r.bx == SIGNATURE;
}

uint32_t getVector(uint8_t vector) {
    uint16_t segment;
    uint16_t offset;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
                 : "=a"(segment), "=b"(offset)
                 : "a"(static_cast<uint16_t>(0x3500 | vector))
                 : "memory");
    return (static_cast<uint32_t>(segment) << 16) | offset;
}

void setVector(uint8_t vector, void (*handler)()) {
    const auto offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler) & 0xFFFFu);
    uint16_t ax = static_cast<uint16_t>(0x2500 | vector);
    asm volatile("int $0x21" : "+a"(ax) : "d"(offset) : "memory");
}

[[noreturn]] void stayResident() {
    const auto paragraphs = static_cast<uint16_t>((dvstream::dos::offsetOf(_end) + 15u) / 16u);
    asm volatile("int $0x21" : : "a"(0x3100), "d"(paragraphs) : "memory");
    for (;;) {
    }
}

struct Words {
    const char* at;
    const char* end;
};

// The next run of bytes above 20h.
bool nextWord(Words& w, const char*& start, uint16_t& size) {
    while (w.at < w.end && static_cast<unsigned char>(*w.at) <= 0x20) {
        ++w.at;
    }
    start = w.at;
    while (w.at<w.end&& static_cast<unsigned char>(*w.at)> 0x20) {
        ++w.at;
    }
    size = static_cast<uint16_t>(w.at - start);
    return size > 0;
}

bool parseHex(const char* text, uint16_t size, uint16_t& value) {
    if (size == 0 || size > 4) {
        return false;
    }
    uint16_t v = 0;
    for (uint16_t i = 0; i < size; ++i) {
        const char c = text[i];
        uint16_t d;
        if (c >= '0' && c <= '9') {
            d = static_cast<uint16_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<uint16_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<uint16_t>(c - 'a' + 10);
        } else {
            return false;
        }
        v = static_cast<uint16_t>(v * 16 + d);
    }
    value = v;
    return true;
}

bool isDumpSwitch(const char* text, uint16_t size) {
    static constexpr char DUMP[] = "/DUMP";
    if (size != sizeof DUMP - 1) {
        return false;
    }
    for (uint16_t i = 0; i < size; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != DUMP[i]) {
            return false;
        }
    }
    return true;
}

int usage() {
    say("usage: FAKEDV version [first-110Bh-AX]   (hexadecimal words)\r\n"
        "       FAKEDV /DUMP file\r\n");
    return 1;
}

} // namespace

extern "C" void fakeDvInterrupt() {
    switch (fakeDvVector) {
    case 0x21:
        recordDirect(0x21);
        fakeDvRegs.bx = version;
        return;
    case 0x10:
        recordDirect(0x10);
        return;
    case 0x15:
        if ((fakeDvRegs.ax >> 8) == 0x12) {
            message();
            return;
        }
        recordDirect(0x15);
        if (fakeDvRegs.ax == 0x110B && first110BPending) {
            first110BPending = false;
            fakeDvRegs.ax = first110BReply;
        }
        return;
    case 0x2F:
        multiplex();
        return;
    default:
        return;
    }
}

extern "C" int dosMain() {
    const dvstream::dos::CommandTail tail = dvstream::dos::commandTail();
    Words words{tail.bytes, tail.bytes + tail.size};
    const char* first;
    uint16_t firstSize;
    if (!nextWord(words, first, firstSize)) {
        return usage();
    }
    if (isDumpSwitch(first, firstSize)) {
        const char* name;
        uint16_t nameSize;
        if (!nextWord(words, name, nameSize) || nameSize > 127) {
            return usage();
        }
        if (!resident()) {
            say("FAKEDV: not resident\r\n");
            return 1;
        }
        char path[128];
        for (uint16_t i = 0; i < nameSize; ++i) {
            path[i] = name[i];
        }
        path[nameSize] = '\0';
        if (callMultiplex(MUX_DUMP, 0, 0, dvstream::dos::offsetOf(path)).ax != 0) {
            say("FAKEDV: cannot write the record\r\n");
            return 1;
        }
        return 0;
    }

    uint16_t playVersion;
    uint16_t reply = 0;
    if (!parseHex(first, firstSize, playVersion)) {
        return usage();
    }
    const char* second;
    uint16_t secondSize;
    if (nextWord(words, second, secondSize) && !parseHex(second, secondSize, reply)) {
        return usage();
    }
    if (resident()) {
        callMultiplex(MUX_PLAY, playVersion, reply, 0);
        return 0;
    }
    version = playVersion;
    first110BReply = reply;
    resetRecord();
    fakeDvOld10 = getVector(0x10);
    fakeDvOld15 = getVector(0x15);
    fakeDvOld21 = getVector(0x21);
    fakeDvOld2F = getVector(0x2F);
    setVector(0x10, fakeDvHook10);
    setVector(0x15, fakeDvHook15);
    setVector(0x21, fakeDvHook21);
    setVector(0x2F, fakeDvHook2F);
    stayResident();
}
