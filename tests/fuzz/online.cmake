# Fuzz target of the reply processing of the online tasks (seeds in corpus/fuzz_online_reply/).
zenthar_fuzz(fuzz_online_reply
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzOnlineReply.cpp
    DEPS online gamedata
)
