# qor_proto_library(<target> ROOT <dir> PROTOS <files...> [FULL])
#
# Compiles .proto files with Debian's protoc at build time into a static
# library. Imports resolve against ROOT, and generated headers keep the
# folder layout below ROOT ("login/UserAuth.pb.h"). Lite runtime unless
# FULL is given.
function(qor_proto_library target)
  cmake_parse_arguments(ARG "FULL" "ROOT" "PROTOS" ${ARGN})
  if(NOT ARG_ROOT OR NOT ARG_PROTOS)
    message(FATAL_ERROR "qor_proto_library: ROOT and PROTOS are required")
  endif()
  get_filename_component(root "${ARG_ROOT}" ABSOLUTE)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_gen")
  set(srcs)
  set(hdrs)
  foreach(proto IN LISTS ARG_PROTOS)
    get_filename_component(abs "${proto}" ABSOLUTE)
    file(RELATIVE_PATH rel "${root}" "${abs}")
    string(REGEX REPLACE "\\.proto$" "" stem "${rel}")
    set(cc "${out_dir}/${stem}.pb.cc")
    set(h "${out_dir}/${stem}.pb.h")
    add_custom_command(
      OUTPUT "${cc}" "${h}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
      COMMAND protobuf::protoc --cpp_out "${out_dir}" -I "${root}" "${abs}"
      DEPENDS "${abs}" protobuf::protoc
      COMMENT "protoc ${rel}"
      VERBATIM)
    list(APPEND srcs "${cc}")
    list(APPEND hdrs "${h}")
  endforeach()
  add_library(${target} STATIC ${srcs} ${hdrs})
  target_include_directories(${target} PUBLIC "${out_dir}")
  # Generated code trips warnings we do not own.
  target_compile_options(${target} PRIVATE -w)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(ARG_FULL)
    target_link_libraries(${target} PUBLIC protobuf::libprotobuf)
  else()
    target_link_libraries(${target} PUBLIC protobuf::libprotobuf-lite)
  endif()
  set_property(TARGET ${target} PROPERTY QOR_PROTO_ROOT "${root}")
endfunction()
