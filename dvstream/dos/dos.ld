/* A .COM image: loaded at offset 100h of its segment, entry at the first byte. Linked as ELF
   so that unused sections can be dropped, then copied out as the flat file by objcopy. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.* .data.rel.ro .data.rel.ro.*) }
    .data : { *(.data .data.*) }
    /* Nothing runs static constructors here, so there must be none. */
    .init_array : { *(.init_array .init_array.*) *(.ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run in the DOS build")
    .bss : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    _end = .;
    ASSERT(_end < 0xF000, "the program and its data leave too little room for the stack")
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.group) }
}
