# Fuzz targets of the picture readers (seeds in corpus/<name>/).
foreach(picture_target fuzz_tga fuzz_bmp fuzz_dds fuzz_ps2t fuzz_jpeg)
    zenthar_fuzz(${picture_target}
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzPictures.cpp
        DEPS graphics graphics_resources foundation
    )
endforeach()
target_compile_definitions(fuzz_tga PRIVATE ZENTHAR_FUZZ_TGA)
target_compile_definitions(fuzz_bmp PRIVATE ZENTHAR_FUZZ_BMP)
target_compile_definitions(fuzz_dds PRIVATE ZENTHAR_FUZZ_DDS)
target_compile_definitions(fuzz_ps2t PRIVATE ZENTHAR_FUZZ_PS2T)
target_compile_definitions(fuzz_jpeg PRIVATE ZENTHAR_FUZZ_JPEG)
