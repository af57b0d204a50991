# cmake -DROOT=<source folder> -DFOLDERS=<folder;...> [-DFORBIDDEN=<prefix|...>] -P LayerIncludes.cmake
# Fails when a source file of those folders (not their subfolders) includes a
# header whose path starts with one of the forbidden prefixes; by default those
# of the graphics, the world's drawing, the GUI, the device, window, input or
# audio layer, SDL and GL. The link check at configure time catches calls; this
# one catches headers used for their inline code or types alone.
if(NOT DEFINED FORBIDDEN)
    set(FORBIDDEN "graphics/|scene/|gui/|input/|sound/|platform/(d3d8|window|input|audio)/|SDL|GL/|EGL/")
endif()
set(forbidden "^[ \t]*#[ \t]*include[ \t]*[<\"](${FORBIDDEN})")
set(failures)
foreach(folder IN LISTS FOLDERS)
    file(GLOB sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} lines REGEX "${forbidden}")
        foreach(line IN LISTS lines)
            file(RELATIVE_PATH name ${ROOT} ${source})
            list(APPEND failures "${name}: ${line}")
        endforeach()
    endforeach()
endforeach()
if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "these folders include headers of a floor above them:\n${text}")
endif()
