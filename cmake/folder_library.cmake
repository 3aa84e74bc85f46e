# kalmir_library(<name> <folder> [EXCLUDE file...] [USES lib...]
#                [PRIVATE_USES lib...] [SOURCES file...])
#
# Makes the library of one folder: its .cpp files (less EXCLUDE) and SOURCES.
# The folder's headers are not reached through the source tree but through a
# view of their own under the build tree, include/<name>/<folder>/x.h, a link
# to each header. A library's include path holds only its own view and those
# of the libraries it links, so including a header of a folder it may not use
# fails to compile instead of working by accident.
function(kalmir_library name folder)
  cmake_parse_arguments(K "" "" "EXCLUDE;USES;PRIVATE_USES;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(excluded ${K_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${folder}/${excluded})
  endforeach()
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  set(view ${CMAKE_BINARY_DIR}/include/${name})
  # Made afresh each time, so a header removed from the folder leaves no link.
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view}/${folder})
  foreach(header ${headers})
    get_filename_component(file ${header} NAME)
    file(CREATE_LINK ${header} ${view}/${folder}/${file} SYMBOLIC)
  endforeach()
  if(sources OR K_SOURCES)
    add_library(${name} STATIC ${sources} ${K_SOURCES})
    target_include_directories(${name} PUBLIC ${view})
    target_link_libraries(${name} PUBLIC ${K_USES} PRIVATE ${K_PRIVATE_USES})
  else()
    # A folder of headers alone.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${view})
    target_link_libraries(${name} INTERFACE ${K_USES} ${K_PRIVATE_USES})
  endif()
endfunction()
