# qor_fuzz_target(NAME SOURCES ... [LIBS ...] [INCLUDES ...] LABEL deliverable
#                 INPUTS folder...)
#
# A fuzz target's LLVMFuzzerTestOneInput is built twice. A clang build makes
# NAME, a libFuzzer program that scripts/fuzz-*.sh run by hand, and writes
# its INPUTS folders, one a line, to fuzz-inputs/NAME.txt in the build. Every build
# makes NAME_replay, the same function under tests/fuzz/replay_main.cpp,
# which runs it once over each file of the INPUTS folders (its seed corpus
# and its crash-regression folder), isolated as every test process is
# (tests/support); that is one CTest test, so a target that stops
# compiling or a fixed crash that comes back fails the suite.
include_guard(GLOBAL)

function(qor_fuzz_target name)
  cmake_parse_arguments(F "" "LABEL" "SOURCES;LIBS;INCLUDES;INPUTS" ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_include_directories(${name} PRIVATE ${F_INCLUDES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    # The fuzz scripts find each target's seed and crash folders here,
    # whatever its name.
    string(REPLACE ";" "\n" inputs "${F_INPUTS}")
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-inputs/${name}.txt "${inputs}\n")
  endif()
  if(NOT QOR_BUILD_TESTS)
    return()
  endif()
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
  target_include_directories(${name}_replay PRIVATE ${F_INCLUDES})
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS} qortest_isolation)
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_INPUTS})
  set_tests_properties(${name}_replay PROPERTIES LABELS "Fuzz;${F_LABEL}" TIMEOUT 300)
  # A report of any sanitizer fails the replay, UBSan's too (in a build
  # where its checks would print and go on).
  set_property(TEST ${name}_replay APPEND PROPERTY ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
