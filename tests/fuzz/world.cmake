# The level text parser, followed by a few physics ticks on what it built.
zenthar_fuzz(fuzz_level SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzLevel.cpp DEPS world)
