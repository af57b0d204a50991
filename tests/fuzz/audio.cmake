# Fuzz targets of the sound files: WAVE, and Ogg Vorbis through the mixer's
# sample load; music through the streaming path.
zenthar_fuzz(fuzz_audio_wav
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzAudioWav.cpp
    DEPS platform_audio
)
zenthar_fuzz(fuzz_music_stream
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzMusicStream.cpp
    DEPS sound platform_audio
)
