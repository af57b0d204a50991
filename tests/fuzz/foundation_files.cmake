# Fuzz target of the pack reader (seeds in corpus/fuzz_pack/).
zenthar_fuzz(fuzz_pack
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzPack.cpp
    DEPS foundation
)
