# Fuzz target of the bitmap-font file reader (seeds in corpus/fuzz_font/).
zenthar_fuzz(fuzz_font
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzFont.cpp
    DEPS graphics_resources graphics foundation
)
