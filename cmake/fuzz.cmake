# Fuzz targets and the files their findings leave behind.

# qm_add_fuzz_target(<name> <filter library> <sources...>): a libFuzzer program in
# <build>/fuzz/<name>, built only in a tree configured with QM_FUZZ (scripts/build fuzz).
# scripts/fuzz runs it over tests/fuzz/corpus/<name> and tests/fuzz/regressions/<name>.
function(qm_add_fuzz_target name library)
  if(NOT QM_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${library})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_targets ${name})
endfunction()

# qm_embed_files(<target> <folder>): compiles every file of the folder into the target as
# kEmbeddedFiles (tests/fuzz/embeddedfiles.h), in name order.
function(qm_embed_files target folder)
  file(GLOB files CONFIGURE_DEPENDS ${folder}/*)
  list(SORT files)
  set(arrays "")
  set(entries "")
  set(index 0)
  foreach(path ${files})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(READ ${path} hex HEX)
    string(REGEX REPLACE "(..)" "0x\\1," hex "${hex}")
    file(SIZE ${path} size)
    get_filename_component(name ${path} NAME)
    string(APPEND arrays "const unsigned char kBytes${index}[] = {${hex}0};\n")
    string(APPEND entries "    {\"${name}\", kBytes${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  if(index EQUAL 0)
    set(entries "    {\"\", nullptr, 0},\n")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT
"// Generated from ${folder} by qm_embed_files.
#include \"embeddedfiles.h\"
namespace {
${arrays}}  // namespace
const EmbeddedFile kEmbeddedFiles[] = {
${entries}};
const size_t kEmbeddedFileCount = ${index};
" @ONLY)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz)
endfunction()
