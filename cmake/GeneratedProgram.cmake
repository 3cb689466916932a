# Generated C programs of many compilands (bench/pdb/gen_program.py): the PDB benchmark's program and
# the symbol tests' smaller one.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Sets out_var to the sources gen_program.py writes into dir for `files` files of `funcs` functions
# each (gen_main.c first), and adds the command that writes them; further arguments (--types) go to
# the generator.
function(kestrune_generated_program_sources out_var dir files funcs)
  set(sources ${dir}/gen_main.c)
  math(EXPR last "${files} - 1")
  foreach(i RANGE ${last})
    string(LENGTH "${i}" length)
    math(EXPR padding "4 - ${length}")
    string(REPEAT "0" ${padding} zeros)
    list(APPEND sources ${dir}/gen_${zeros}${i}.c)
  endforeach()
  add_custom_command(OUTPUT ${sources}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/bench/pdb/gen_program.py ${dir} ${files} ${funcs} ${ARGN}
    DEPENDS ${CMAKE_SOURCE_DIR}/bench/pdb/gen_program.py
    COMMENT "Generating a program of ${files} files of ${funcs} functions")
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
