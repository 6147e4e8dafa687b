# Settings every JUCE-based target of the project shares, and a small static
# library of the DSP-side JUCE modules for code that must build without the
# plug-in (the engine's tests and tools).

set(JITTERLOOM_JUCE_DEFINITIONS
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# A static library that owns the compiled code of the given JUCE modules and
# exports their include paths and definitions, so several executables can
# share one copy of the module code.
function(jitterloom_add_juce_library name)
  add_library(${name} STATIC)
  target_link_libraries(${name}
    PRIVATE ${ARGN}
    PUBLIC juce::juce_recommended_config_flags)
  target_compile_definitions(${name} PUBLIC ${JITTERLOOM_JUCE_DEFINITIONS})
  target_compile_definitions(${name} INTERFACE
    $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  target_include_directories(${name} INTERFACE
    $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

jitterloom_add_juce_library(jitterloom_juce_dsp
  juce::juce_audio_basics juce::juce_dsp)

# The framework's recommended warnings for the project's own code (not the
# framework's), as errors when JITTERLOOM_WERROR is on (scripts/test turns it on).
option(JITTERLOOM_WERROR "Treat warnings in the project's own code as errors" OFF)
set(JITTERLOOM_WARNING_FLAGS
  $<TARGET_PROPERTY:juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>
  $<$<BOOL:${JITTERLOOM_WERROR}>:-Werror>)

function(jitterloom_warnings target)
  target_compile_options(${target} PRIVATE ${JITTERLOOM_WARNING_FLAGS})
endfunction()

# The same for some sources of a target that also compiles framework code.
function(jitterloom_source_warnings target)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
    PROPERTIES COMPILE_OPTIONS "${JITTERLOOM_WARNING_FLAGS}")
endfunction()
