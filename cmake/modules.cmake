# qm_framework_settings(<object library>): what every compile of framework code takes.
function(qm_framework_settings target)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC qm_jpeg Threads::Threads)
  target_compile_definitions(${target} PUBLIC QM_BUILDING_MODULE=1)
  # Only the entry point (and, natively, the headless dialog log) is exported.
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  if(QM_WINDOWS)
    target_link_libraries(${target} PUBLIC user32 gdi32 comctl32 comdlg32 ole32
                          oleaut32 shell32 windowscodecs uuid)
  else()
    target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS})
  endif()
endfunction()

# qm_hooked_variants(<prefix> <object library> <sources...>): <prefix>_shipped and
# <prefix>_hooked, the sources compiled with every setting of the object library's, once as
# they ship and once with QM_TEST_HOOKS.
function(qm_hooked_variants prefix base)
  foreach(variant shipped hooked)
    add_library(${prefix}_${variant} OBJECT ${ARGN})
    target_link_libraries(${prefix}_${variant} PUBLIC ${base})
    target_compile_options(${prefix}_${variant} PRIVATE $<TARGET_PROPERTY:${base},COMPILE_OPTIONS>)
    set_target_properties(${prefix}_${variant} PROPERTIES CXX_VISIBILITY_PRESET hidden
                          VISIBILITY_INLINES_HIDDEN ON)
  endforeach()
  target_compile_definitions(${prefix}_hooked PUBLIC QM_TEST_HOOKS=1)
endfunction()

# qm_add_framework_common(): qm_common_objs, the framework files that read nothing of a filter's
# (QM_COMMON_SOURCES), and, where some of them hold the tests' hooks, qm_common_shipped and
# qm_common_hooked; built once per tree.
function(qm_add_framework_common)
  set(sources ${QM_COMMON_SOURCES})
  set(hooked ${QM_COMMON_SOURCES})
  list(REMOVE_ITEM sources ${QM_HOOKED_SOURCES})
  list(REMOVE_ITEM hooked ${sources})
  add_library(qm_common_objs OBJECT ${sources})
  qm_framework_settings(qm_common_objs)
  if(hooked)
    qm_hooked_variants(qm_common qm_common_objs ${hooked})
  endif()
endfunction()

# qm_add_filter_module(NAME <name> DIR <filter folder> [RESOURCES <.rc files>] [SOURCES ...]
#                      [COMPILE_OPTIONS ...])
# Every .rc file in the filter folder is compiled into the Windows module as well.
# Builds the framework together with one filter: an object library, a static
# library of the same objects for the tests, and the module itself
# (<name>.8bf on Windows, <name>.so natively). The framework's files that read nothing of the
# filter's (QM_COMMON_SOURCES) come from qm_common_objs, built once for all filters, unless the
# filter names COMPILE_OPTIONS of its own: those apply to all its framework code, which it then
# compiles itself. The few files holding the tests' hooks (QM_HOOKED_SOURCES) are compiled
# twice: plainly for the module, with QM_TEST_HOOKS for the tests' library, so that no hook ships.
function(qm_add_filter_module)
  cmake_parse_arguments(M "" "NAME;DIR;RESOURCE_SPEC;DIALOG_CAPTION"
                        "RESOURCES;SOURCES;DIALOG_DEFINITIONS;COMPILE_OPTIONS" ${ARGN})
  file(GLOB filter_sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  set(framework_sources ${QM_FRAMEWORK_SOURCES} ${QM_PLATFORM_SOURCES})
  set(hooked_sources ${QM_HOOKED_SOURCES})
  if(NOT M_COMPILE_OPTIONS)
    list(REMOVE_ITEM framework_sources ${QM_COMMON_SOURCES})
    list(REMOVE_ITEM hooked_sources ${QM_COMMON_SOURCES})
  endif()
  list(REMOVE_ITEM framework_sources ${QM_HOOKED_SOURCES})
  add_library(${M_NAME}_objs OBJECT ${framework_sources} ${filter_sources} ${M_SOURCES})
  qm_framework_settings(${M_NAME}_objs)
  target_include_directories(${M_NAME}_objs PUBLIC ${M_DIR})
  target_compile_options(${M_NAME}_objs PRIVATE ${M_COMPILE_OPTIONS})

  # Both variants take every setting of the framework's objects, options a filter adds later too.
  qm_hooked_variants(${M_NAME} ${M_NAME}_objs ${hooked_sources})

  set(fw_objects $<TARGET_OBJECTS:${M_NAME}_objs> $<TARGET_OBJECTS:${M_NAME}_hooked>)
  set(module_sources $<TARGET_OBJECTS:${M_NAME}_objs> $<TARGET_OBJECTS:${M_NAME}_shipped>)
  set(fw_links ${M_NAME}_objs ${M_NAME}_hooked)
  set(module_links ${M_NAME}_objs ${M_NAME}_shipped)
  if(NOT M_COMPILE_OPTIONS)
    list(APPEND fw_objects $<TARGET_OBJECTS:qm_common_objs>)
    list(APPEND module_sources $<TARGET_OBJECTS:qm_common_objs>)
    list(APPEND fw_links qm_common_objs)
    list(APPEND module_links qm_common_objs)
    if(TARGET qm_common_hooked)
      list(APPEND fw_objects $<TARGET_OBJECTS:qm_common_hooked>)
      list(APPEND module_sources $<TARGET_OBJECTS:qm_common_shipped>)
      list(APPEND fw_links qm_common_hooked)
      list(APPEND module_links qm_common_shipped)
    endif()
  endif()
  add_library(${M_NAME}_fw STATIC ${fw_objects})
  target_link_libraries(${M_NAME}_fw PUBLIC ${fw_links})

  if(QM_WINDOWS)
    # Undecorated cdecl export on both architectures, and the module's own file name.
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${M_NAME}.def)
    file(WRITE ${def} "LIBRARY \"${M_NAME}.8bf\"\nEXPORTS\n    PluginMain\n")
    # The filter's own resource scripts (dialogs, artwork) name files of the checkout by paths
    # relative to its root; windres finds them through the include path.
    file(GLOB filter_rc CONFIGURE_DEPENDS ${M_DIR}/*.rc)
    file(GLOB_RECURSE art_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/art/*)
    set_source_files_properties(${filter_rc} PROPERTIES OBJECT_DEPENDS "${art_files}")
    # The PSD size dialog (only the 64-bit variant opens it), the message dialogs and the About
    # and Info boxes are carried by every module.
    list(APPEND module_sources ${def} ${M_RESOURCES} ${filter_rc} ${CMAKE_SOURCE_DIR}/dialog/win32/psdsize.rc
         ${CMAKE_SOURCE_DIR}/dialog/win32/messages.rc ${CMAKE_SOURCE_DIR}/dialog/win32/aboutinfo.rc)
    if(M_RESOURCE_SPEC)
      set(res ${CMAKE_CURRENT_BINARY_DIR}/${M_NAME}_res)
      add_custom_command(OUTPUT ${res}/pipl.bin ${res}/aete.bin ${res}/module.rc
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/mkresources.py ${M_RESOURCE_SPEC} ${res}
        DEPENDS ${M_RESOURCE_SPEC} ${CMAKE_SOURCE_DIR}/tools/mkresources.py
                ${CMAKE_SOURCE_DIR}/resources/glty_enum.json
        COMMENT "Generating the PiPL and AETE resources of ${M_NAME}")
      list(APPEND module_sources ${res}/module.rc)
    endif()
  endif()
  add_library(${M_NAME} MODULE ${module_sources})
  target_link_libraries(${M_NAME} PRIVATE ${module_links})
  set_target_properties(${M_NAME} PROPERTIES PREFIX ""
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(QM_WINDOWS)
    set_target_properties(${M_NAME} PROPERTIES SUFFIX ".8bf")
    # the module file name that the .def file's LIBRARY line names
    target_link_options(${M_NAME} PRIVATE -Wl,--enable-stdcall-fixup)
  else()
    set_target_properties(${M_NAME} PROPERTIES SUFFIX ".so")
  endif()

  add_test(NAME ${M_NAME}_ships_no_test_hooks
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/no-test-hooks ${CMAKE_NM}
                   $<TARGET_FILE:${M_NAME}>)

  # The main-dialog template is made from the filter's tables by a native tool and kept beside
  # them as maindialog.rc; a test keeps the two in step (scripts/dialog-templates rewrites it).
  if(M_DIALOG_CAPTION AND NOT QM_WINDOWS)
    add_executable(${M_NAME}_dialogrc ${CMAKE_SOURCE_DIR}/tools/dialogrc/dialogrc.cpp)
    target_link_libraries(${M_NAME}_dialogrc PRIVATE ${M_NAME}_fw)
    target_compile_definitions(${M_NAME}_dialogrc PRIVATE
                               "QM_DIALOG_CAPTION=\"${M_DIALOG_CAPTION}\"" ${M_DIALOG_DEFINITIONS})
    set_target_properties(${M_NAME}_dialogrc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    add_test(NAME ${M_NAME}_dialog_template
             COMMAND ${M_NAME}_dialogrc --check ${M_DIR}/maindialog.rc ${M_DIR}/artwork.rc)
  endif()
endfunction()


# qm_add_filter_checks(NAME <name> [TEST_SOURCES ...] [BENCH_IN_PROCESS] [COMPARE vips magick])
# A filter's unit tests, tests/<name>/*.cpp with the shared host blocks and the settings fuzz
# harness, replaying the settings files the fuzz target found faults with; and its benchmarks,
# bench/<name>/*.cpp with the shared set-up, whole renders through the stand-in host (linked with
# the filter's framework too when parts run in process), beside the comparison libraries named
# under COMPARE when their development files are installed.
function(qm_add_filter_checks)
  cmake_parse_arguments(C "BENCH_IN_PROCESS" "NAME" "TEST_SOURCES;COMPARE" ${ARGN})
  set(n ${C_NAME})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${n}/*.cpp)
  add_executable(${n}_tests ${test_sources} ${C_TEST_SOURCES}
                 ${CMAKE_SOURCE_DIR}/tests/fuzz/settingsharness.cpp
                 ${CMAKE_SOURCE_DIR}/tests/common/filterblocks.cpp
                 ${CMAKE_SOURCE_DIR}/tests/unit/psd_test_util.cpp)
  qm_embed_files(${n}_tests ${CMAKE_SOURCE_DIR}/tests/fuzz/regressions/settings_${n})
  # The export tests run the filter in process against the stand-in host.
  target_link_libraries(${n}_tests PRIVATE ${n}_fw qhostlib gtest_main)
  # The refresh tests mix the four filters' settings files of the fuzz corpora.
  target_compile_definitions(${n}_tests PRIVATE QM_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests")
  set_target_properties(${n}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_test(NAME ${n}_tests COMMAND ${n}_tests)

  if(TARGET e2e_tests)
    add_dependencies(e2e_tests ${n})
  endif()

  if(NOT QM_BENCH)
    return()
  endif()
  find_package(benchmark QUIET)
  file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/${n}/*.cpp)
  if(NOT benchmark_FOUND OR NOT bench_sources OR NOT TARGET qhostlib)
    return()
  endif()
  add_executable(bench_${n} ${bench_sources} ${CMAKE_SOURCE_DIR}/bench/common/filterbench.cpp
                             ${CMAKE_SOURCE_DIR}/bench/common/tiledsample.cpp)
  target_link_libraries(bench_${n} PRIVATE qhostlib benchmark::benchmark)
  if(C_BENCH_IN_PROCESS)
    target_link_libraries(bench_${n} PRIVATE ${n}_fw)
  endif()
  add_dependencies(bench_${n} ${n})
  if(C_COMPARE)
    find_package(PkgConfig QUIET)
  endif()
  foreach(library IN LISTS C_COMPARE)
    if(library STREQUAL "vips")
      set(package vips)
      set(definition QM_HAVE_VIPS=1)
    elseif(library STREQUAL "magick")
      set(package MagickWand)
      set(definition QM_HAVE_MAGICK=1)
    else()
      message(FATAL_ERROR "qm_add_filter_checks: no comparison library ${library}")
    endif()
    if(PkgConfig_FOUND)
      pkg_check_modules(${n}_${library} QUIET IMPORTED_TARGET ${package})
    endif()
    if(${n}_${library}_FOUND)
      target_link_libraries(bench_${n} PRIVATE PkgConfig::${n}_${library})
      target_compile_definitions(bench_${n} PRIVATE ${definition})
    endif()
  endforeach()
  set_target_properties(bench_${n} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()
