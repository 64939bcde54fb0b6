// The Linux edge of dvstream: standard output as a file descriptor, the command tail built
// from argv, and the platform the shipped program runs on, which answers like MS-DOS without
// DESQview. Nothing here is shared with the real-mode build.
#pragma once

#include "dvstream/dv_main_flow.h"
#include "dvstream/dv_platform.h"

#include <string>

namespace dvstream {

// Writes to a file descriptor, retrying short and interrupted writes.
class FdOutput final : public DvOutput {
public:
    explicit FdOutput(int fd) : fd_{fd} {}
    bool write(const char* bytes, std::size_t count) override;

private:
    int fd_;
};

// Detection gets DOS's answer to an invalid date (AL=FFh, BX untouched); nothing else answers.
class AbsentPlatform final : public DvPlatform {
public:
    void raiseInterrupt(std::uint8_t vector, DvRegisters& registers, DvStack& stack) override;
    std::uint8_t readByte(DvFarAddress) override { return 0; }
    DvFarAddress farAddressOf(const void*, std::uint16_t) override { return {}; }
    DvFarAddress entryAddress(DvEntry) override { return {}; }
    std::uint16_t dataContext() override { return 0; }
    void callRoutine(DvFarAddress, std::uint16_t) override {}
};

// The arguments after the program name joined by single blanks, as DOS hands a command tail.
std::string commandTailOf(int argc, char** argv, int first = 1);

} // namespace dvstream
