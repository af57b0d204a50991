# Fuzz targets of the chunk reader and the LZHUF decoder (seeds in corpus/<name>/).
zenthar_fuzz(fuzz_chunk_reader
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzChunkReader.cpp
    DEPS foundation
)
zenthar_fuzz(fuzz_lzhuf
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzLzhuf.cpp
    DEPS foundation
)
