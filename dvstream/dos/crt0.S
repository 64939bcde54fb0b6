// Start-up of a .COM program built from C++: DOS has loaded the image at offset 100h of one
// segment, with CS, DS, ES and SS all on it and SP near the top. The C++ code is 16-bit code
// that addresses through 32-bit registers, so the high halves of ESP and EBP must be zero.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    xorl %eax, %eax
    movw %sp, %ax
    movl %eax, %esp
    xorl %ebp, %ebp
    // Zero-initialised data is not in the file: clear it before any C++ code runs.
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll dosMain
    movb $0x4C, %ah
    int $0x21
