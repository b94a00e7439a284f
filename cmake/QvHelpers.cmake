# qv_add_library(<name> [RECURSE] [LINKS ...] [PCH qt|vtk] [EXCLUDE files...] [EXTRA files...])
# One static library per subsystem folder, from every source in the folder
# (RECURSE: and in its topic subfolders, as gui/ groups its docks).
# A folder without sources gives an INTERFACE library, so dependants link it already.
set(QV_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

function(qv_add_library name)
  cmake_parse_arguments(ARG "RECURSE" "PCH" "LINKS;EXCLUDE;EXTRA" ${ARGN})
  set(glob GLOB)
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  file(${glob} cpp CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    list(REMOVE_ITEM cpp ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT cpp)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${ARG_EXTRA})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  qv_warnings(${name})
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${QV_PCH_DIR}/pch_${ARG_PCH}.h)
  endif()
endfunction()

# Warnings for our own code only; third-party headers come in as SYSTEM.
function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

