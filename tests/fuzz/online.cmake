# Fuzz targets of the online client: the reply processing, the HTTP reply
# header and the part file of a resumable download (seeds in corpus/<name>/
# and from the seed generator).
zenthar_fuzz(fuzz_online_reply
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzOnlineReply.cpp
    DEPS online gamedata
)
zenthar_fuzz(fuzz_http_header
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzHttpHeader.cpp
    DEPS online_http
)
zenthar_fuzz(fuzz_download_file
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzDownloadFile.cpp
    DEPS online
)
