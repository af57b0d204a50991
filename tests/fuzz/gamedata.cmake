# Fuzz targets of the game-data files: settings (the whole file, and its payload
# without the LZHUF layer), record files, replay databases, packed replays and
# their playback, the update list and the level-id scan (seeds in
# corpus/<name>/ and from the seed generator).
zenthar_fuzz(fuzz_settings
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzSettings.cpp
    DEPS gamedata
)
zenthar_fuzz(fuzz_settings_payload
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzSettingsPayload.cpp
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
zenthar_fuzz(fuzz_replay_playback
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzReplayPlayback.cpp
    DEPS gamedata world
)
zenthar_fuzz(fuzz_updates
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzUpdates.cpp
    DEPS gamedata
)
zenthar_fuzz(fuzz_level_id
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzLevelId.cpp
    DEPS gamedata
)
