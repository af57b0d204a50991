# Shared build rules: warnings, floating-point determinism, sanitizers and the
# helpers every folder uses to declare its library, tests, fuzz targets and benchmarks.

set(ZENTHAR_COMMON_FLAGS -Wall -Wextra -ffp-contract=off -fno-strict-aliasing)
# Determinism: no fused multiply-add, no fast-math, SSE2 scalar floats (the x86-64 default).
set(ZENTHAR_SAN_FLAGS)
if(ZENTHAR_SANITIZE)
    set(ZENTHAR_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()
if(ZENTHAR_FUZZ)
    set(ZENTHAR_SAN_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()
add_compile_options(${ZENTHAR_COMMON_FLAGS} ${ZENTHAR_SAN_FLAGS})
add_link_options(${ZENTHAR_SAN_FLAGS})

find_package(Threads REQUIRED)

# zenthar_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per folder; headers are included from the repository root.
function(zenthar_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS})
    set_property(GLOBAL APPEND PROPERTY ZENTHAR_ALL_LIBS ${name})
endfunction()

# zenthar_test(NAME SOURCES ... [DEPS ...]): a GoogleTest program run by ctest.
function(zenthar_test name)
    if(NOT ZENTHAR_TESTS OR ZENTHAR_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    if(ZENTHAR_SANITIZE)
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/KeepModulesLoaded.cpp)
    endif()
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "ZENTHAR_SOURCE_DIR=${CMAKE_SOURCE_DIR};SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ZENTHAR_REPORT_MODE=file;LIBGL_ALWAYS_SOFTWARE=1;GALLIUM_DRIVER=llvmpipe"
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        TIMEOUT 600)
endfunction()

# zenthar_fuzz(NAME SOURCES ... [DEPS ...]): a fuzz target (FuzzOneInput) behind
# the shared entry point tests/fuzz/FuzzEntry.cpp. Under ZENTHAR_FUZZ it links
# libFuzzer; otherwise it links a small driver that feeds it every file under
# tests/fuzz/corpus/NAME and the generated seeds, and ctest runs that replay so
# the seeds stay covered in every configuration.
function(zenthar_fuzz name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    list(APPEND ARG_SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/FuzzEntry.cpp)
    list(APPEND ARG_DEPS foundation)
    if(ZENTHAR_FUZZ)
        add_executable(${name} ${ARG_SOURCES})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set_property(GLOBAL APPEND PROPERTY ZENTHAR_FUZZ_TARGETS ${name})
    elseif(ZENTHAR_TESTS)
        add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/FuzzReplayMain.cpp)
        add_test(NAME ${name} COMMAND ${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name}
            ${ZENTHAR_FUZZ_SEEDS_DIR}/${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "ZENTHAR_REPORT_MODE=file" TIMEOUT 300
            FIXTURES_REQUIRED fuzz_seeds)
    else()
        return()
    endif()
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} Threads::Threads)
endfunction()

# zenthar_bench(NAME SOURCES ... [DEPS ...]): a Google Benchmark program (not run by ctest).
function(zenthar_bench name)
    if(NOT ZENTHAR_BENCH OR ZENTHAR_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt, in name order.
function(zenthar_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# zenthar_link_closure(TARGET OUT_VAR): every library TARGET links, directly or
# through the libraries it links, as the names given to target_link_libraries.
function(zenthar_link_closure target out_var)
    set(queue ${target})
    set(seen)
    while(queue)
        list(POP_FRONT queue current)
        if(NOT TARGET ${current})
            continue()
        endif()
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            set(current ${aliased})
        endif()
        set(links)
        get_target_property(imported ${current} IMPORTED)
        if(NOT imported)
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(NOT link IN_LIST seen)
                list(APPEND seen ${link})
                list(APPEND queue ${link})
            endif()
        endforeach()
    endwhile()
    set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# zenthar_require_headless(TARGET ...): stops the configuration when one of these
# libraries links the graphics, the world's drawing, a device, window, input or
# audio layer, SDL or GL, however indirectly. The physics and the stored-data
# code must build and run on a machine without any of them.
function(zenthar_require_headless)
    foreach(target IN LISTS ARGN)
        if(NOT TARGET ${target})
            continue()
        endif()
        zenthar_link_closure(${target} closure)
        foreach(link IN LISTS closure)
            if(link MATCHES "^(graphics|graphics_resources|scene|gui|input|sound|platform_d3d8|platform_window|platform_input|platform_audio)$"
               OR link MATCHES "SDL|OpenGL|EGL|GLX|(^|[^A-Za-z])(lib)?GL([^A-Za-z]|$)")
                message(FATAL_ERROR "${target} must stay headless but links ${link} (closure: ${closure})")
            endif()
        endforeach()
    endforeach()
endfunction()
