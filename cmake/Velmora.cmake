# Build helpers shared by every folder.

# The MinGW run-time DLLs that our binaries load, copied beside them as the deliverables
# go: without debug information (kept in ${CMAKE_BINARY_DIR}/debug/, found through the
# debug link) and with page-aligned sections, so that Wine maps them instead of reading
# them whole at each start (the distribution's libstdc++ is 23 MB with its debug
# information, 512-byte aligned).
function(velmora_copy_runtime_dlls)
  set(copied)
  set(debug_dir ${CMAKE_BINARY_DIR}/debug)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "MinGW run-time ${dll} not found (got '${path}')")
    endif()
    set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${dll})
    add_custom_command(OUTPUT ${out}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${debug_dir}
                       COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${path} ${debug_dir}/${dll}.debug
                       COMMAND ${CMAKE_OBJCOPY} --strip-debug --file-alignment 0x1000
                               --add-gnu-debuglink=${debug_dir}/${dll}.debug ${path} ${out}
                       DEPENDS ${path} VERBATIM)
    list(APPEND copied ${out})
  endforeach()
  add_custom_target(velmora_runtime_dlls ALL DEPENDS ${copied})
endfunction()

# velmora_delay_import(<name> <dll> <function>...): an import library target <name> for
# the listed functions of <dll> that loads the DLL at the first call of one of them instead
# of at the program's start (a delay-import library made by dlltool; the loader helper
# comes with the MinGW run-time). Linked in place of the plain import library, which
# follows it on the link line: a function not listed still resolves through the plain one
# (and the DLL is then loaded at start again).
function(velmora_delay_import name dll)
  set(def ${CMAKE_BINARY_DIR}/delayimp/${name}.def)
  set(lib ${CMAKE_BINARY_DIR}/delayimp/lib${name}.a)
  string(REPLACE ";" "\n" exports "${ARGN}")
  file(WRITE ${def}.new "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
  configure_file(${def}.new ${def} COPYONLY)  # touched only when the list changes
  add_custom_command(OUTPUT ${lib}
                     COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${dll} --output-delaylib ${lib}
                     DEPENDS ${def} VERBATIM)
  add_custom_target(${name}_delaylib DEPENDS ${lib})
  add_library(${name} STATIC IMPORTED GLOBAL)
  get_filename_component(plain ${dll} NAME_WE)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${lib} INTERFACE_LINK_LIBRARIES ${plain})
  add_dependencies(${name} ${name}_delaylib)
endfunction()

# velmora_add_gtest(<name> SOURCES ... [LIBS ...] [TIMEOUT <s>] [DESKTOP <WxH>]
#                   [SHARDS <n>] [ENVIRONMENT k=v ...] [LABELS ...])
# One test executable, run by CTest under Wine in a prefix and display of its own
# (tests/wine-run). Tests of different executables run in parallel. With SHARDS, CTest runs
# the executable as n tests (<name>_0 ...), each with a share of its cases (GoogleTest's
# sharding), side by side; TIMEOUT is then each share's.
function(velmora_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT;DESKTOP;SHARDS" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE gmock gtest_main ${T_LIBS})
  add_dependencies(${name} velmora_runtime_dlls)
  set(env VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR} VELMORA_TEST_TIMEOUT=${T_TIMEOUT} ${T_ENVIRONMENT})
  if(T_DESKTOP)
    list(APPEND env VELMORA_DESKTOP=${T_DESKTOP})
  endif()
  # CTest's own limit sits above the wrapper's, so the wrapper can clean up first.
  math(EXPR ctest_timeout "${T_TIMEOUT} + 30")
  set(tests ${name})
  if(T_SHARDS AND T_SHARDS GREATER 1)
    set(tests)
    math(EXPR last "${T_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_${i} COMMAND ${name} --gtest_color=no)
      set_tests_properties(${name}_${i} PROPERTIES TIMEOUT ${ctest_timeout} ENVIRONMENT
                           "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}")
      list(APPEND tests ${name}_${i})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ctest_timeout} ENVIRONMENT "${env}")
  endif()
  if(T_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# velmora_ship(<target>): a deliverable goes out without debug information. After each link
# the debug information moves to ${CMAKE_BINARY_DIR}/debug/<file>.debug (kept for debuggers,
# which find it through the binary's debug link) and the binary in bin/ is stripped of it.
function(velmora_ship target)
  set(debug_dir ${CMAKE_BINARY_DIR}/debug)
  set(debug_file ${debug_dir}/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debug_dir}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
    COMMENT "Moving the debug information of ${target} to debug/"
    VERBATIM)
endfunction()
