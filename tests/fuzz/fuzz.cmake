# The fuzz targets of targets.list, built two ways: as libFuzzer executables in a
# clang build with QV_FUZZ (scripts/fuzz), and, in every test build, linked into
# one replay test that runs each committed corpus file through its target.
include_guard(GLOBAL)
set(QV_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

file(STRINGS ${QV_FUZZ_DIR}/targets.list qv_fuzz_rows REGEX "^[a-z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_FUZZ_DIR}/targets.list)
set(qv_fuzz_names "")
foreach(row ${qv_fuzz_rows})
  separate_arguments(fields UNIX_COMMAND "${row}")
  list(POP_FRONT fields name)
  list(APPEND qv_fuzz_names ${name})
  set(qv_fuzz_links_${name} ${fields})
endforeach()

add_library(qv_fuzz_support STATIC ${QV_FUZZ_DIR}/fuzzsupport.cpp ${QV_FUZZ_DIR}/fuzzsupport.h)
target_include_directories(qv_fuzz_support PUBLIC ${PROJECT_SOURCE_DIR} ${QV_FUZZ_DIR})
target_link_libraries(qv_fuzz_support PUBLIC qv_data)
qv_warnings(qv_fuzz_support)

if(QV_FUZZ)
  foreach(name ${qv_fuzz_names})
    add_executable(${name} ${QV_FUZZ_DIR}/${name}.cpp ${QV_FUZZ_DIR}/fuzznoexec.cpp)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_link_libraries(${name} PRIVATE qv_fuzz_support ${qv_fuzz_links_${name}})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    qv_warnings(${name})
    vtk_module_autoinit(TARGETS ${name} MODULES ${VTK_LIBRARIES})
  endforeach()
  # Writes the committed seed corpora (scripts/fuzz --seeds).
  add_executable(qv_fuzz_seeds ${QV_FUZZ_DIR}/make_seeds.cpp)
  target_link_libraries(qv_fuzz_seeds PRIVATE qv_fuzz_support qv_data qv_markups)
  target_include_directories(qv_fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  qv_warnings(qv_fuzz_seeds)
  vtk_module_autoinit(TARGETS qv_fuzz_seeds MODULES ${VTK_LIBRARIES})
endif()

if(QV_BUILD_TESTS AND COMMAND qv_add_gtest)
  # Each target's entry point under its own name, and a table of them.
  set(declarations "")
  set(rows "")
  set(objects "")
  foreach(name ${qv_fuzz_names})
    add_library(qv_replay_${name} OBJECT ${QV_FUZZ_DIR}/${name}.cpp)
    target_compile_definitions(qv_replay_${name} PRIVATE LLVMFuzzerTestOneInput=qvFuzzEntry_${name})
    target_link_libraries(qv_replay_${name} PUBLIC qv_fuzz_support ${qv_fuzz_links_${name}})
    qv_warnings(qv_replay_${name})
    list(APPEND objects qv_replay_${name})
    string(APPEND declarations "extern \"C\" int qvFuzzEntry_${name}(const std::uint8_t *, std::size_t);\n")
    string(APPEND rows "    {\"${name}\", qvFuzzEntry_${name}},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fuzz/fuzztargets.h CONTENT
"#pragma once
// Generated from tests/fuzz/targets.list.
#include <cstddef>
#include <cstdint>

${declarations}
struct FuzzTarget
{
    const char *name;
    int (*entry)(const std::uint8_t *, std::size_t);
};

inline constexpr FuzzTarget kFuzzTargets[] = {
${rows}};
" @ONLY)
  # Under the sanitizer build the corpus replays the library leaks the fuzz runs know.
  qv_add_gtest(test_fuzz_replay SOURCES ${QV_FUZZ_DIR}/replay_test.cpp LINKS ${objects} qv_data TIMEOUT 300
               ENV "LSAN_OPTIONS=suppressions=${QV_FUZZ_DIR}/lsan.supp:print_suppressions=0")
  target_include_directories(test_fuzz_replay PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
endif()
