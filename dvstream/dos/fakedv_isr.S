// FAKEDV's interrupt entries. Each takes only the calls a DESQview would answer and passes the
// rest on to the handler it replaced. For its own calls it saves the caller's registers and
// stack pointer in fakeDvRegs and fakeDvCallerEsp, moves to a stack of its own in its own
// segment (the C++ code needs SS = DS), calls fakeDvInterrupt, and returns with the registers
// and the stack pointer as fakeDvInterrupt left them in those two places: that is how a
// message's arguments are removed and its replies left on the caller's stack.
    .code16
    .text

    .globl fakeDvHook10
fakeDvHook10:
    cmpb $0xFE, %ah
    je 1f
    cmpb $0xFF, %ah
    je 1f
    ljmp *%cs:fakeDvOld10
1:  movb $0x10, %cs:fakeDvVector
    jmp fakeDvEnter

    .globl fakeDvHook15
fakeDvHook15:
    cmpb $0x10, %ah
    je 1f
    cmpb $0x11, %ah
    je 1f
    cmpb $0x12, %ah
    je 1f
    ljmp *%cs:fakeDvOld15
1:  movb $0x15, %cs:fakeDvVector
    jmp fakeDvEnter

    // Only the detection call, with the letters D E S Q in CX and DX; every other date call
    // goes to DOS.
    .globl fakeDvHook21
fakeDvHook21:
    cmpw $0x2B01, %ax
    jne 2f
    cmpw $0x4445, %cx
    jne 2f
    cmpw $0x5351, %dx
    jne 2f
    movb $0x21, %cs:fakeDvVector
    jmp fakeDvEnter
2:  ljmp *%cs:fakeDvOld21

    // The private multiplex number through which a second FAKEDV finds the resident one.
    .globl fakeDvHook2F
fakeDvHook2F:
    cmpb $0xDE, %ah
    je 1f
    ljmp *%cs:fakeDvOld2F
1:  movb $0x2F, %cs:fakeDvVector
    jmp fakeDvEnter

fakeDvEnter:
    cli
    movw %ax, %cs:fakeDvRegs+0
    movw %bx, %cs:fakeDvRegs+2
    movw %cx, %cs:fakeDvRegs+4
    movw %dx, %cs:fakeDvRegs+6
    movw %si, %cs:fakeDvRegs+8
    movw %di, %cs:fakeDvRegs+10
    movw %bp, %cs:fakeDvRegs+12
    movw %ds, %cs:fakeDvRegs+14
    movw %es, %cs:fakeDvRegs+16
    movw %ss, %cs:fakeDvRegs+18
    movl %esp, %cs:fakeDvCallerEsp
    movw %cs, %ax
    movw %ax, %ss
    movl $fakeDvStack+1024, %esp
    pushal
    movw %ax, %ds
    movw %ax, %es
    cld
    sti
    calll fakeDvInterrupt
    cli
    popal
    movw %cs:fakeDvRegs+0, %ax
    movw %cs:fakeDvRegs+2, %bx
    movw %cs:fakeDvRegs+4, %cx
    movw %cs:fakeDvRegs+6, %dx
    movw %cs:fakeDvRegs+8, %si
    movw %cs:fakeDvRegs+10, %di
    movw %cs:fakeDvRegs+12, %bp
    movw %cs:fakeDvRegs+16, %es
    movw %cs:fakeDvRegs+18, %ss
    movl %cs:fakeDvCallerEsp, %esp
    movw %cs:fakeDvRegs+14, %ds
    iret
