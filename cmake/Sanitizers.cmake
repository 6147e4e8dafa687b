# JITTERLOOM_SANITIZE=address,undefined or thread instruments every target.
if(JITTERLOOM_SANITIZE)
  set(_flags -fsanitize=${JITTERLOOM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_flags})
  add_link_options(${_flags})
endif()
