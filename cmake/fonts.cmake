# The stroked fonts: each Hershey font file in data/fonts/ is turned at build
# time into a C++ source holding its font block, by a small host program.
# Nothing is read from disk at run time.

if(NOT CMAKE_CROSSCOMPILING)
  add_executable(make_font_block ${CMAKE_SOURCE_DIR}/tools/make_font_block.cpp)
  target_include_directories(make_font_block PRIVATE ${CMAKE_SOURCE_DIR})
else()
  # Cross-compiled (the site), the tool still runs on the build machine: it is
  # built with the machine's own compiler when the build is configured.
  set(host_tool ${CMAKE_BINARY_DIR}/host/make_font_block)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host)
  find_program(KALMIR_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  execute_process(
    COMMAND ${KALMIR_HOST_CXX} -std=c++20 -O1 -I${CMAKE_SOURCE_DIR}
            ${CMAKE_SOURCE_DIR}/tools/make_font_block.cpp -o ${host_tool}
    RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "cannot build the host tool make_font_block")
  endif()
  add_executable(make_font_block IMPORTED)
  set_target_properties(make_font_block PROPERTIES IMPORTED_LOCATION ${host_tool})
endif()

# font number, file, and the function that hands out its block
set(KALMIR_FONTS
  "1 rowmant TriplexFontBlock"
  "2 rowmans SmallFontBlock"
  "3 futural SansSerifFontBlock"
  "4 gothiceng GothicFontBlock")

file(MAKE_DIRECTORY ${KALMIR_GENERATED_DIR}/fonts)
foreach(entry ${KALMIR_FONTS})
  separate_arguments(parts UNIX_COMMAND "${entry}")
  list(GET parts 0 number)
  list(GET parts 1 name)
  list(GET parts 2 function)
  set(source ${CMAKE_SOURCE_DIR}/data/fonts/${name}.jhf)
  set(output ${KALMIR_GENERATED_DIR}/fonts/${name}_font_block.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND make_font_block ${source} ${number} ${function} ${output}
    DEPENDS make_font_block ${source}
    COMMENT "Converting font ${name}.jhf"
    VERBATIM)
  list(APPEND KALMIR_FONT_SOURCES ${output})
endforeach()
