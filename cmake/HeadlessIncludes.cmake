# cmake -DROOT=<source folder> -DFOLDERS=<folder;...> -P HeadlessIncludes.cmake
# Fails when a source file of those folders (not their subfolders) includes a
# header of the graphics, the world's drawing, the GUI, the device, window,
# input or audio layer, SDL or GL. The link check at configure time catches
# calls; this one catches headers used for their inline code or types alone.
set(forbidden "^[ \t]*#[ \t]*include[ \t]*[<\"](graphics/|scene/|gui/|input/|sound/|platform/(d3d8|window|input|audio)/|SDL|GL/|EGL/)")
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
    message(FATAL_ERROR "headless folders include display or device headers:\n${text}")
endif()
