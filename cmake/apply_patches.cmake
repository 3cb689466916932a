# Copies a pristine source folder and applies the given patch files to the copy, in name order.
# cmake -DSOURCE=dir -DDEST=dir -DPATCHES="a.patch;b.patch" -DSTAMP=file -P apply_patches.cmake
file(REMOVE_RECURSE ${DEST})
file(COPY ${SOURCE}/ DESTINATION ${DEST} PATTERN ".unpacked" EXCLUDE)
list(SORT PATCHES)
foreach(p ${PATCHES})
  execute_process(COMMAND patch -p1 --batch --forward --no-backup-if-mismatch -d ${DEST} -i ${p}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "patch ${p} does not apply to ${SOURCE}:\n${out}")
  endif()
endforeach()
# The copy keeps the sources' times; touch it so that the build sees it newer than the patches.
file(GLOB_RECURSE copied ${DEST}/*)
file(TOUCH ${copied} ${STAMP})
