# Fuzz target of the sound-file readers (WAVE, and Ogg Vorbis through the mixer's sample load).
zenthar_fuzz(fuzz_audio_wav
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzAudioWav.cpp
    DEPS platform_audio
)
