# qor_link_no_undefined(target): the shared library is linked with
# --no-undefined, so a missing symbol shows when it is built. Clang links its
# sanitizer runtimes (and the fuzzer's coverage hooks) into programs only:
# under clang sanitizers (the fuzz builds) a library leaves those symbols to
# the program, whose link then checks every symbol instead.
include_guard(GLOBAL)

function(qor_link_no_undefined target)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND
     "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}" MATCHES "-fsanitize=")
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()
