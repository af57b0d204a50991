# Generates the content twice, from the data folder and from a copy of it made
# in reverse file order, into differently named folders, from another working
# folder and time zone, and packs both: the packs, the loose files and the
# pack the build made must be byte for byte the same.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/elsewhere)

# The copy: every file written in reverse order of its name, so that a
# generator that followed the directory's own order would see another one.
file(GLOB_RECURSE sources RELATIVE ${DATA} ${DATA}/*)
list(SORT sources)
list(REVERSE sources)
foreach(source IN LISTS sources)
    get_filename_component(folder ${WORK}/data-copy/${source} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${DATA}/${source} ${WORK}/data-copy/${source})
endforeach()

# Runs one command of the generation (its arguments may name its working
# folder); a failure stops the test with what failed and its error output.
function(step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}): ${err}")
    endif()
endfunction()

function(generate data out)
    step("contentgen ${data}" ${CMAKE_COMMAND} -E env TZ=${ARGN} ${CONTENTGEN} ${data} ${FONTS} ${out}
         WORKING_DIRECTORY ${WORK}/elsewhere)
    step("levelbot tutorials ${data}" ${LEVELBOT} tutorials ${data} ${out}/pack/Levels/tutorials.replayDB
         WORKING_DIRECTORY ${WORK}/elsewhere)
    step("zpack ${out}/pack" ${ZPACK} ${out}/pack ${out}.dat)
    # The level icons are drawn from the first pack and packed with the rest.
    step("icongen ${out}.dat" ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
                              ${ICONGEN} ${out}.dat ${out}/icon-work ${out}/pack
         WORKING_DIRECTORY ${WORK}/elsewhere)
    step("zpack ${out}/pack" ${ZPACK} ${out}/pack ${out}.dat)
endfunction()

generate(${DATA} ${WORK}/first UTC)
generate(${WORK}/data-copy ${WORK}/second-with-a-longer-name Pacific/Kiritimati)

function(expect_same a b)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} RESULT_VARIABLE same)
    if(NOT same EQUAL 0)
        message(FATAL_ERROR "generation is not deterministic: ${a} and ${b} differ")
    endif()
endfunction()

expect_same(${WORK}/first.dat ${WORK}/second-with-a-longer-name.dat)
expect_same(${WORK}/first.dat ${BUILT})
file(GLOB_RECURSE loose RELATIVE ${WORK}/first/loose ${WORK}/first/loose/*)
file(GLOB_RECURSE loose2 RELATIVE ${WORK}/second-with-a-longer-name/loose ${WORK}/second-with-a-longer-name/loose/*)
if(NOT loose STREQUAL loose2 OR loose STREQUAL "")
    message(FATAL_ERROR "the loose files differ: [${loose}] and [${loose2}]")
endif()
foreach(file IN LISTS loose)
    expect_same(${WORK}/first/loose/${file} ${WORK}/second-with-a-longer-name/loose/${file})
endforeach()
file(REMOVE_RECURSE ${WORK})
