# JITTERLOOM_SANITIZE=address,undefined or thread instruments every target.
# Every finding aborts the program, except the checks named in
# JITTERLOOM_SANITIZE_RECOVER: those only report, so a run-time suppression
# file can silence a known finding inside the framework; runs that use this
# set halt_on_error=1, which keeps every other report fatal.
set(JITTERLOOM_SANITIZE_RECOVER "" CACHE STRING "Sanitizer checks that report instead of aborting (for suppressions)")

if(JITTERLOOM_SANITIZE)
  set(_flags -fsanitize=${JITTERLOOM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  if(JITTERLOOM_SANITIZE_RECOVER)
    list(APPEND _flags -fsanitize-recover=${JITTERLOOM_SANITIZE_RECOVER})
  endif()
  add_compile_options(${_flags})
  add_link_options(${_flags})
endif()
