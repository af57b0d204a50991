# Fuzz targets of the game-data files: settings, record files, replay databases,
# packed replays and the update list (seeds in corpus/<name>/).
zenthar_fuzz(fuzz_settings
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzSettings.cpp
    DEPS gamedata
)
zenthar_fuzz(fuzz_record_file
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzRecordFile.cpp
    DEPS gamedata
)
zenthar_fuzz(fuzz_replay_db
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzReplayDB.cpp
    DEPS gamedata
)
zenthar_fuzz(fuzz_packed_replay
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzPackedReplay.cpp
    DEPS gamedata
)
zenthar_fuzz(fuzz_updates
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzUpdates.cpp
    DEPS gamedata
)
