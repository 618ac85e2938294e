# JUCE is compiled once, into one static library that every framework layer links, so the
# modules' sources are not built again for each program.
find_package(JUCE CONFIG REQUIRED)

add_library(lumvey_juce STATIC)
target_link_libraries(lumvey_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags
        # Debian's graphics module uses the system's PNG and JPEG libraries without declaring them.
        png16
        jpeg)
target_compile_definitions(lumvey_juce
    PUBLIC
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_WEB_BROWSER=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_JACK=1
        JUCE_MODAL_LOOPS_PERMITTED=1)
# A JACK server lists each client under the name it opened with. The modules are compiled once
# for both apps, without the product's name, so the JACK code reads the name at run time from the
# app: the standalone wrapper's application answers with its product name, "Lumvey" or
# "Lumvey MIDI". A program without an application object keeps JUCE's own default. Set on the one
# source that uses it, so that no other compile line carries the expression.
set_property(SOURCE ${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp
    TARGET_DIRECTORY lumvey_juce
    APPEND PROPERTY COMPILE_DEFINITIONS
        "JUCE_JACK_CLIENT_NAME=(juce::JUCEApplicationBase::getInstance() != nullptr ? juce::JUCEApplicationBase::getInstance()->getApplicationName() : juce::String (\"JUCEJack\")).toRawUTF8()")
# Consumers see the modules' headers and settings, not their sources.
target_include_directories(lumvey_juce INTERFACE $<TARGET_PROPERTY:lumvey_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(lumvey_juce INTERFACE $<TARGET_PROPERTY:lumvey_juce,COMPILE_DEFINITIONS>)
set_target_properties(lumvey_juce PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
# JUCE 7.0.5 calls curl functions that Debian's curl marks deprecated; not ours to change.
target_compile_options(lumvey_juce PRIVATE -Wno-deprecated-declarations)
