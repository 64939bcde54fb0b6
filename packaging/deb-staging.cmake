# Run by cpack after the installation into the package's staging tree and before the .deb is
# made of it: what only the Debian package holds. `cmake --install` leaves plain manual pages;
# Debian wants them compressed with gzip -9n (no name or time stamp, so the same sources give
# the same package), a compressed changelog and the lintian override of the static logtally.
set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
find_program(GZIP gzip REQUIRED)

file(GLOB pages "${usr}/share/man/man1/*.1")
if(NOT pages)
    message(FATAL_ERROR "no manual pages in ${usr}/share/man/man1")
endif()
foreach(page IN LISTS pages)
    execute_process(COMMAND ${GZIP} -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# cpack has stripped the programs; like Debian's own packaging, also drop the compilers'
# version notes, which the programs never read.
file(GLOB programs "${usr}/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_LOGTALLY_OBJCOPY} --remove-section=.comment "${program}"
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(doc "${usr}/share/doc/logtally")
execute_process(COMMAND ${GZIP} -9nc "${CPACK_LOGTALLY_PACKAGING_DIR}/changelog"
    OUTPUT_FILE "${doc}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${doc}/changelog.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(MAKE_DIRECTORY "${usr}/share/lintian/overrides")
file(COPY_FILE "${CPACK_LOGTALLY_PACKAGING_DIR}/lintian-overrides"
    "${usr}/share/lintian/overrides/logtally")
file(CHMOD "${usr}/share/lintian/overrides/logtally"
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
