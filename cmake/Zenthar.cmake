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

# zenthar_fuzz(NAME SOURCES ... [DEPS ...]): a libFuzzer entry point
# (LLVMFuzzerTestOneInput). Under ZENTHAR_FUZZ it links libFuzzer; otherwise it
# links a small driver that feeds it every file under tests/fuzz/corpus/NAME, and
# ctest runs that replay so the seeds stay covered in every configuration.
function(zenthar_fuzz name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(ZENTHAR_FUZZ)
        add_executable(${name} ${ARG_SOURCES})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set_property(GLOBAL APPEND PROPERTY ZENTHAR_FUZZ_TARGETS ${name})
    elseif(ZENTHAR_TESTS)
        add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/FuzzReplayMain.cpp)
        add_test(NAME ${name} COMMAND ${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "ZENTHAR_REPORT_MODE=file" TIMEOUT 300)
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
